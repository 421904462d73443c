#include "app/core/TWorkingCopy.h"

#include <cerrno>
#include <vector>

#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "util/FileKinds.h"

namespace traxel {

namespace {

// The lock and move files of a single-file database's tables are named
// after the database file without its extension, "!" and the table name.
constexpr const char* kLockFileExts[] = {".net", ".mov", ".rnt", ".rmv"};

bool IsLockFileExt(const std::string& ext) {
    for (const char* e : kLockFileExts)
        if (ext == e) return true;
    return false;
}

}  // namespace

TWorkingCopy::TWorkingCopy(const std::string& source) : source_(source), path_(source + kSuffix) {
    // Only this program makes ".~tmp" files; one that is still there was
    // left by a run that ended before it could remove it. Such a leftover
    // must never stop a run part-way (after the main database was already
    // renamed and partly converted).
    if (FileExists(path_)) {
        RemoveLockFiles();
        int error = 0;
        if (!RemoveFile(path_, &error))
            throw EInOutError("Arbeitskopie kann nicht ersetzt werden: " + path_, error ? error : EACCES);
    }
    try {
        CopyFileBytes(source_, path_, CopyDurability::Scratch);
    } catch (...) {
        RemoveFile(path_);
        throw;
    }
}

TWorkingCopy::~TWorkingCopy() {
    RemoveLockFiles();
    RemoveFile(path_);
}

void TWorkingCopy::RemoveLockFiles() const {
    const std::string folder = ExtractFileDir(path_);
    const std::string stem = ChangeFileExt(ExtractFileName(path_), "");
    std::vector<std::string> found;
    try {
        ListFiles(found, (folder.empty() ? "" : IncludeTrailingSlash(folder)) + stem + "!*");
    } catch (const Exception&) {
        return;
    }
    for (const std::string& f : found)
        if (IsLockFileExt(ExtractFileExt(f))) RemoveFile(f);
}

}  // namespace traxel
