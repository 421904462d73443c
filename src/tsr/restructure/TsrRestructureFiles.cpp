/*
 * Treats the data file, its companions and its index files as one group to delete or rename,
 * passing over those that do not exist. A file that exists but resists raises ETsrEngine. In both
 * operations the data file comes last, so a failure on a companion leaves it under its old name.
 */
#include "tsr/restructure/TsrRestructureFiles.h"

#include "platform/OsFile.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/index/TsrIndexNames.h"

namespace traxel {

namespace {

// Companions of a data file: memo, BLOB, and the level-1 list of further indexes.
const char* const kCompanionExts[] = {".mmo", ".blb", ".cin"};

void DeleteIfPresent(TfsFileSystem* fs, const std::string& name) {
    if (!TableFileExists(fs, name)) return;
    if (!fs->DeleteFile(name)) throw ETsrEngine(tsr_reason::FileNotDeleted, name);
}

void RenameIfPresent(TfsFileSystem* fs, const std::string& from, const std::string& to) {
    if (!TableFileExists(fs, from)) return;
    if (!fs->RenameFile(from, to)) throw ETsrEngine(tsr_reason::FileNotDeleted, from);
}

}  // namespace

bool TableFileExists(TfsFileSystem* fs, const std::string& name) {
    // Existence is tested by opening, so a file that cannot be opened counts as absent. The handle
    // is closed again before the callers delete or rename.
    TfsHandle h = fs->FileOpen(name, fs_mode::ReadOnly | fs_mode::ShareDenyNone);
    if (h < 0) return false;
    fs->FileClose(h);
    return true;
}

void DeleteTableFiles(TfsFileSystem* fs, const std::string& dataFileName, const std::vector<std::string>& indexFiles) {
    for (const std::string& f : indexFiles) DeleteIfPresent(fs, f);
    for (const char* ext : kCompanionExts) DeleteIfPresent(fs, ChangeFileExt(dataFileName, ext));
    DeleteIfPresent(fs, dataFileName);
}

void RenameTableFiles(TfsFileSystem* fs, const std::string& fromDataFile, const std::string& toDataFile) {
    for (const char* ext : kCompanionExts)
        RenameIfPresent(fs, ChangeFileExt(fromDataFile, ext), ChangeFileExt(toDataFile, ext));
    // Nothing is rolled back: if this rename fails, the companions already carry the new name.
    RenameIfPresent(fs, fromDataFile, toDataFile);
}

std::vector<std::string> IndexFilesOf(const TTsrTableHeader& header, const std::string& tableBase) {
    std::vector<std::string> out;
    for (const std::string& name : header.Indexes) out.push_back(IndexFileNameOf(tableBase, name, header.TableLevel));
    return out;
}

}  // namespace traxel
