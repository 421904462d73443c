/*
 * Creates the index files of an existing table one after another, working through a table opened
 * for this purpose. BuildTableIndexes opens the table, wraps it in an owner and calls BuildOne for
 * each spec; the first failure closes the table and goes on to the caller. Index files finished
 * before that failure are not removed here.
 */
#include "tsr/index/TsrIndexBuilder.h"

#include "platform/OsFile.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/index/TTsrIndexFile.h"
#include "tsr/index/TsrSystemIndexes.h"

namespace traxel {

std::string IndexTableNameOf(const std::string& dataFileName) {
    std::string name = NormalizeSlashes(dataFileName);
    size_t slash = name.rfind('/');
    size_t dot = name.rfind('.');
    // Only a dot after the last slash starts an extension: "a.b/Kunden" stays whole,
    // "a.b/Kunden.dat" becomes "a.b/Kunden".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    return name;
}

namespace {

void BuildOne(TTsrTableFilesIndexOwner& owner, const std::string& tableName, const TTsrIndexSpec& spec) {
    const TTsrTableHeader& header = owner.IndexTableHeader();
    TTsrIndexFile index;
    index.Attach(&owner, tableName, spec.Name, header.TableLevel, false);
    TTsrIndexDescription d;
    int r;
    if (!spec.RawParts.empty()) {
        d.Parts = spec.RawParts;
        d.Unique = spec.Unique;
        // Raw parts come without a key size, so it is computed from them before the file is
        // created.
        d.KeySize = uint16_t(d.ComputedKeySize());
        r = index.Create(d);
    } else {
        if (!DescriptionForColumns(header, spec.Columns, spec.Unique, d))
            throw ETsrEngine(tsr_reason::DataFieldNotFound, spec.Columns);
        r = index.Rebuild(false, &d);
    }
    if (r != 0) {
        // The index's own reason is read before Close; without one, the negative result is turned
        // into a positive reason.
        int reason = index.LastReason() != 0 ? index.LastReason() : -r;
        index.Close();
        throw ETsrEngine(int16_t(reason), spec.Name);
    }
    if (index.Close() != 0) throw ETsrEngine(tsr_reason::CloseFileError, spec.Name);
}

}  // namespace

void BuildTableIndexes(TfsFileSystem* fileSystem, const std::string& dataFileName,
                       const std::vector<TTsrIndexSpec>& indexes, const std::string& password) {
    TTsrTableFiles files(fileSystem, dataFileName);
    files.Open(false, false, password);
    TTsrTableFilesIndexOwner owner(fileSystem, files);
    const std::string tableName = IndexTableNameOf(dataFileName);
    try {
        for (const auto& spec : indexes) BuildOne(owner, tableName, spec);
    } catch (...) {
        files.Close();
        throw;
    }
    files.Close();
}

}  // namespace traxel
