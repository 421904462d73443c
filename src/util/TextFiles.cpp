/*
 * Replaces a file in one step by way of a temporary file and a rename, and reads a file back as
 * UTF-8 from either of two encodings.
 */
#include "util/TextFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/CodePage.h"
#include "platform/OsFile.h"

namespace traxel {

namespace {

const std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Makes the rename itself durable: the folder entry is flushed too.
void SyncFolder(const std::string& folder) {
    // An empty folder means the path had no folder part, so the current folder is flushed. A
    // failed open is ignored because the renamed file is already in place by then.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void WriteFileAtomically(const std::string& path, std::string_view bytes) {
    std::string folder = ExtractFileDir(path);
    if (!folder.empty() && !CreateDirectories(folder)) {
        // errno is copied first, since building the message may change it.
        int err = errno;
        throw EInOutError("Cannot create folder '" + folder + "': " + SystemErrorText(err), err);
    }
    std::string temp = path + ".tmp" + std::to_string(::getpid());
    try {
        OsFile file(temp, OpenMode::Create);
        file.WriteAt(0, bytes.data(), bytes.size());
        file.Sync();
        // Sync and close come before the rename; otherwise a crash could leave the final name on
        // incomplete content.
        file.Close();
        CheckIoFault(IoOp::Rename, temp);
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
            int err = errno;
            throw EInOutError("Cannot replace '" + path + "': " + SystemErrorText(err), err);
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
    SyncFolder(folder);
}

std::string ReadTextFile(const std::string& path, uint64_t maxSize) {
    OsFile file(path, OpenMode::ReadOnly);
    if (file.Size() > maxSize) throw EInOutError("File too large: '" + path + "'", EFBIG);
    Bytes data = file.ReadAll();
    std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    if (raw.substr(0, kUtf8Bom.size()) == kUtf8Bom) raw.remove_prefix(kUtf8Bom.size());
    return IsValidUtf8(raw) ? std::string(raw) : Cp1252ToUtf8(raw);
}

}  // namespace traxel
