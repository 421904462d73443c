#pragma once
// Operating-system files for both engines: positioned reads and writes, size,
// truncate, sync, and one-byte-range locks. Every I/O call passes through the
// fault hook first, so tests can fail the n-th write, sync, rename or lock and
// simulate a full disk underneath a whole conversion.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ByteIO.h"
#include "platform/Exception.h"

namespace traxel {

enum class IoOp { Open, Read, Write, Sync, Truncate, Rename, Remove, Lock, Create };

// Installed by tests. Called before each operation; it may throw (for example
// EInOutError with ENOSPC) to make the operation fail as the disk would.
using IoFaultHook = std::function<void(IoOp op, const std::string& path)>;
void SetIoFaultHook(IoFaultHook hook);
void CheckIoFault(IoOp op, const std::string& path);

// Windows sharing modes, emulated with whole-file flock() locks (owned by
// the open file description, independent of the byte-range locks): every
// open holds a shared lock, an exclusive open an exclusive one. An open that
// conflicts fails with EBUSY, the "sharing violation" of the classic platform.
enum class ShareMode { DenyNone, Exclusive };
constexpr int kSharingViolation = EBUSY;

enum class OpenMode {
    ReadOnly,   // existing file, reads only
    ReadWrite,  // existing file
    Create,     // create or truncate, read-write
    CreateNew   // create, fail when it exists
};

// One piece of a scattered read or gathered write: Size bytes at Data.
struct IoSlice {
    void* Data = nullptr;
    size_t Size = 0;
};

class OsFile {
public:
    OsFile() = default;
    OsFile(const std::string& path, OpenMode mode, ShareMode share = ShareMode::DenyNone) {
        Open(path, mode, share);
    }
    ~OsFile();
    OsFile(const OsFile&) = delete;
    OsFile& operator=(const OsFile&) = delete;
    OsFile(OsFile&& other) noexcept;
    OsFile& operator=(OsFile&& other) noexcept;

    // Throws EInOutError (errno in ErrorCode) when the file cannot be opened.
    void Open(const std::string& path, OpenMode mode, ShareMode share = ShareMode::DenyNone);
    // A new file without a name in `folder`, for scratch data that must not
    // outlive the process: the system removes it when it is closed, also
    // after a crash. Path() then names the folder. Throws EInOutError.
    void OpenScratch(const std::string& folder);
    // Like Open, but returns false instead of throwing.
    bool TryOpen(const std::string& path, OpenMode mode, int* error = nullptr,
                 ShareMode share = ShareMode::DenyNone);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    bool IsReadOnly() const { return readOnly_; }
    const std::string& Path() const { return path_; }
    int Handle() const { return fd_; }

    // Reads up to n bytes at offset; returns the count (short at end of file).
    size_t ReadAt(uint64_t offset, void* dst, size_t n) const;
    // Reads the bytes from offset on into the slices, one after the other,
    // with as few system calls as the kernel allows (a run of cache buffers
    // is filled without a copy through one large buffer); returns the count
    // read, short at the end of the file.
    size_t ReadAtV(uint64_t offset, const IoSlice* slices, size_t count) const;
    // Reads exactly n bytes or throws EInOutError.
    void ReadExact(uint64_t offset, void* dst, size_t n) const;
    // Writes all n bytes at offset or throws EInOutError (ENOSPC on full disk).
    void WriteAt(uint64_t offset, const void* src, size_t n);
    // Writes the slices one after the other from offset on, like WriteAt of
    // their bytes laid end to end, without copying them together first.
    void WriteAtV(uint64_t offset, const IoSlice* slices, size_t count);
    uint64_t Size() const;
    void Truncate(uint64_t size);
    void Sync();
    // Tells the system that this process will not read the file's cached
    // pages again, so they need not crowd out others. Only a hint: it
    // changes no byte and cannot fail.
    void DropCachedPages() const;
    // The same for the bytes from offset on, length of them.
    void DropCachedPages(uint64_t offset, uint64_t length) const;

    // Exclusive, non-blocking byte-range lock owned by this handle (open file
    // description): two handles conflict whether they are in one process or
    // in two, as the engines' protocols expect. Returns false when held.
    bool LockRange(uint64_t offset, uint64_t length);
    // The same lock, telling a range held by another handle apart from a
    // lock call that failed for another reason (a file system without
    // byte-range locks, a lost handle, an I/O error).
    enum class LockOutcome { Granted, HeldByOther, Failed };
    LockOutcome TryLockRange(uint64_t offset, uint64_t length);
    bool UnlockRange(uint64_t offset, uint64_t length);
    // True when another handle holds a lock that overlaps the range.
    bool IsRangeLocked(uint64_t offset, uint64_t length) const;

    Bytes ReadAll() const;

private:
    int fd_ = -1;
    bool readOnly_ = false;
    std::string path_;
};

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Renames without ever replacing an existing file (fails with EEXIST then).
bool RenameNoReplace(const std::string& from, const std::string& to, int* error = nullptr);
// Atomically puts a freshly written file in place of an existing one (the
// crash-safe save: write beside the target, sync, then replace).
bool RenameReplace(const std::string& from, const std::string& to, int* error = nullptr);
bool RemoveFile(const std::string& path, int* error = nullptr);
// Makes a finished file durable: its data (fdatasync), then its folder's
// entry for it, so that a power loss afterwards keeps file and name. Raises
// EInOutError when either cannot be flushed.
void SyncFileAndFolder(const std::string& path);
bool CreateDirectories(const std::string& path);
// Returns the exact name when it exists; otherwise the unique entry of the
// folder whose name differs only in letter case; otherwise the name itself.
std::string ResolveCaseInsensitive(const std::string& path);
std::string CanonicalPath(const std::string& path);
std::string ExtractFileDir(const std::string& path);
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);
std::string ChangeFileExt(const std::string& path, const std::string& ext);
// Turns "\" into "/" so paths written the Windows way work here.
std::string NormalizeSlashes(const std::string& path);
std::string IncludeTrailingSlash(const std::string& path);
// How a copy ends: a copy that is the result the user keeps is flushed to
// the disk; a scratch copy (removed again by the run that made it, replaced
// by the next run after a crash) is not, since waiting for the disk would
// buy nothing for a file no crash leaves anybody relying on.
enum class CopyDurability { Flushed, Scratch };
// Copies a file byte for byte, with the fault hook on every write.
void CopyFileBytes(const std::string& from, const std::string& to,
                   CopyDurability durability = CopyDurability::Flushed);
std::string SystemErrorText(int error);

}  // namespace traxel
