#include "platform/OsFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <atomic>
#include <mutex>

#include "platform/CodePage.h"

namespace traxel {

namespace {
std::mutex gHookMutex;
IoFaultHook gHook;
// Every read and write asks for the hook; without one (always outside the
// tests) that question must not cost a lock.
std::atomic<bool> gHookSet{false};

[[noreturn]] void ThrowIo(const std::string& what, const std::string& path, int err) {
    throw EInOutError(what + " '" + path + "': " + SystemErrorText(err), err);
}
}  // namespace

std::string SystemErrorText(int error) { return std::strerror(error); }

void SetIoFaultHook(IoFaultHook hook) {
    std::lock_guard<std::mutex> g(gHookMutex);
    gHook = std::move(hook);
    gHookSet.store(bool(gHook), std::memory_order_release);
}

void CheckIoFault(IoOp op, const std::string& path) {
    if (!gHookSet.load(std::memory_order_acquire)) return;
    IoFaultHook hook;
    {
        std::lock_guard<std::mutex> g(gHookMutex);
        if (!gHook) return;
        hook = gHook;
    }
    hook(op, path);
}

OsFile::~OsFile() { Close(); }

OsFile::OsFile(OsFile&& o) noexcept : fd_(o.fd_), readOnly_(o.readOnly_), path_(std::move(o.path_)) {
    o.fd_ = -1;
}

OsFile& OsFile::operator=(OsFile&& o) noexcept {
    if (this != &o) {
        Close();
        fd_ = o.fd_;
        readOnly_ = o.readOnly_;
        path_ = std::move(o.path_);
        o.fd_ = -1;
    }
    return *this;
}

bool OsFile::TryOpen(const std::string& path, OpenMode mode, int* error, ShareMode share) {
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::ReadOnly: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        // No O_TRUNC: the file is emptied only once its sharing lock is
        // held, so a file that another handle holds exclusively keeps its
        // contents when the open is refused.
        case OpenMode::Create: flags |= O_RDWR | O_CREAT; break;
        case OpenMode::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    try {
        CheckIoFault(mode == OpenMode::Create || mode == OpenMode::CreateNew ? IoOp::Create : IoOp::Open, path);
    } catch (const EInOutError& e) {
        if (error) *error = e.ErrorCode;
        return false;
    }
    int fd = ::open(path.c_str(), flags, 0644);
    if (fd < 0) {
        if (error) *error = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        if (error) *error = EISDIR;
        return false;
    }
    if (::flock(fd, (share == ShareMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        ::close(fd);
        if (error) *error = kSharingViolation;
        return false;
    }
    if (mode == OpenMode::Create && ::ftruncate(fd, 0) != 0) {
        int err = errno;
        ::close(fd);
        if (error) *error = err;
        return false;
    }
    fd_ = fd;
    readOnly_ = mode == OpenMode::ReadOnly;
    path_ = path;
    return true;
}

void OsFile::Open(const std::string& path, OpenMode mode, ShareMode share) {
    int err = 0;
    if (!TryOpen(path, mode, &err, share)) ThrowIo("Cannot open file", path, err);
}

void OsFile::OpenScratch(const std::string& folder) {
    Close();
    const std::string dir = folder.empty() ? std::string(".") : folder;
    CheckIoFault(IoOp::Create, dir);
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // A file system without unnamed files gets a named one, unlinked at once.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        std::string name = IncludeTrailingSlash(dir) + ".~scratchXXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0) ::unlink(name.c_str());
    }
    if (fd < 0) ThrowIo("Cannot create a scratch file in", dir, errno);
    fd_ = fd;
    readOnly_ = false;
    path_ = dir;
}

void OsFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

size_t OsFile::ReadAt(uint64_t offset, void* dst, size_t n) const {
    CheckIoFault(IoOp::Read, path_);
    size_t done = 0;
    auto* p = static_cast<uint8_t*>(dst);
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowIo("Read error on", path_, errno);
        }
        if (r == 0) break;
        done += size_t(r);
    }
    return done;
}

namespace {

// Hands the slices to the kernel in batches, from offset on, one after the
// other; a short transfer resumes in the slice where it stopped, and empty
// slices are passed over, so every call has bytes to move. `transfer` makes
// one positioned vector call and returns what it returned; a call that
// moves nothing ends the loop (the end of the file for a read).
template <class Transfer>
size_t TransferSlices(uint64_t offset, const IoSlice* slices, size_t count, Transfer&& transfer) {
    constexpr size_t kBatch = 64;
    size_t done = 0;
    size_t first = 0;  // the slice being transferred
    size_t skip = 0;   // bytes of it already transferred
    for (;;) {
        while (first < count && slices[first].Size == skip) {
            ++first;
            skip = 0;
        }
        if (first == count) break;
        iovec v[kBatch];
        size_t k = 0;
        for (size_t i = first; i < count && k < kBatch; ++i, ++k) {
            const size_t from = i == first ? skip : 0;
            v[k].iov_base = static_cast<uint8_t*>(slices[i].Data) + from;
            v[k].iov_len = slices[i].Size - from;
        }
        const ssize_t r = transfer(v, int(k), off_t(offset + done));
        if (r == 0) break;
        done += size_t(r);
        size_t left = size_t(r);
        while (first < count && left >= slices[first].Size - skip) {
            left -= slices[first].Size - skip;
            ++first;
            skip = 0;
        }
        skip += left;
    }
    return done;
}

}  // namespace

size_t OsFile::ReadAtV(uint64_t offset, const IoSlice* slices, size_t count) const {
    CheckIoFault(IoOp::Read, path_);
    return TransferSlices(offset, slices, count, [this](const iovec* v, int k, off_t at) -> ssize_t {
        for (;;) {
            const ssize_t r = ::preadv(fd_, v, k, at);
            if (r >= 0) return r;
            if (errno != EINTR) ThrowIo("Read error on", path_, errno);
        }
    });
}

void OsFile::WriteAtV(uint64_t offset, const IoSlice* slices, size_t count) {
    CheckIoFault(IoOp::Write, path_);
    TransferSlices(offset, slices, count, [this](const iovec* v, int k, off_t at) -> ssize_t {
        for (;;) {
            const ssize_t r = ::pwritev(fd_, v, k, at);
            if (r > 0) return r;
            // Nothing written without an error is a full disk, as for WriteAt.
            if (r == 0) ThrowIo("Write error on", path_, ENOSPC);
            if (errno != EINTR) ThrowIo("Write error on", path_, errno);
        }
    });
}

void OsFile::ReadExact(uint64_t offset, void* dst, size_t n) const {
    if (ReadAt(offset, dst, n) != n) throw EInOutError("Read beyond end of file '" + path_ + "'", EIO);
}

void OsFile::WriteAt(uint64_t offset, const void* src, size_t n) {
    CheckIoFault(IoOp::Write, path_);
    size_t done = 0;
    auto* p = static_cast<const uint8_t*>(src);
    while (done < n) {
        ssize_t r = ::pwrite(fd_, p + done, n - done, off_t(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            ThrowIo("Write error on", path_, errno);
        }
        if (r == 0) ThrowIo("Write error on", path_, ENOSPC);
        done += size_t(r);
    }
}

uint64_t OsFile::Size() const {
    struct stat st;
    if (fstat(fd_, &st) != 0) ThrowIo("Cannot get size of", path_, errno);
    return uint64_t(st.st_size);
}

void OsFile::Truncate(uint64_t size) {
    CheckIoFault(IoOp::Truncate, path_);
    if (::ftruncate(fd_, off_t(size)) != 0) ThrowIo("Cannot set size of", path_, errno);
}

void OsFile::DropCachedPages() const { DropCachedPages(0, 0); }

void OsFile::DropCachedPages(uint64_t offset, uint64_t length) const {
    // A length of 0 means up to the end of the file.
    if (fd_ >= 0) (void)::posix_fadvise(fd_, off_t(offset), off_t(length), POSIX_FADV_DONTNEED);
}

void OsFile::Sync() {
    CheckIoFault(IoOp::Sync, path_);
    if (::fdatasync(fd_) != 0) ThrowIo("Cannot flush", path_, errno);
}

bool OsFile::LockRange(uint64_t offset, uint64_t length) { return TryLockRange(offset, length) == LockOutcome::Granted; }

OsFile::LockOutcome OsFile::TryLockRange(uint64_t offset, uint64_t length) {
    try {
        CheckIoFault(IoOp::Lock, path_);
    } catch (const EInOutError&) {
        return LockOutcome::Failed;
    }
    struct flock fl {};
    // A read-only descriptor cannot take a write lock; a shared lock there
    // still excludes every exclusive lock of another handle.
    fl.l_type = readOnly_ ? F_RDLCK : F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return LockOutcome::Granted;
    return errno == EAGAIN || errno == EACCES ? LockOutcome::HeldByOther : LockOutcome::Failed;
}

bool OsFile::UnlockRange(uint64_t offset, uint64_t length) {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    return ::fcntl(fd_, F_OFD_SETLK, &fl) == 0;
}

bool OsFile::IsRangeLocked(uint64_t offset, uint64_t length) const {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = off_t(offset);
    fl.l_len = off_t(length);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return false;
    return fl.l_type != F_UNLCK;
}

Bytes OsFile::ReadAll() const {
    Bytes b(static_cast<size_t>(Size()));
    b.resize(ReadAt(0, b.data(), b.size()));
    return b;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void SyncFileAndFolder(const std::string& path) {
    {
        OsFile file(path, OpenMode::ReadOnly);
        file.Sync();
    }
    CheckIoFault(IoOp::Sync, path);
    std::string folder = ExtractFileDir(path);
    if (folder.empty()) folder = ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) ThrowIo("Cannot flush", folder, errno);
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0) ThrowIo("Cannot flush", folder, err);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenameNoReplace(const std::string& from, const std::string& to, int* error) {
    try {
        CheckIoFault(IoOp::Rename, from);
    } catch (const EInOutError& e) {
        if (error) *error = e.ErrorCode;
        return false;
    }
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1 /*RENAME_NOREPLACE*/) == 0)
        return true;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // File systems without renameat2: a hard link fails when the target
        // exists, which gives the same never-replace guarantee.
        if (::link(from.c_str(), to.c_str()) == 0) {
            ::unlink(from.c_str());
            return true;
        }
        err = errno;
    }
    if (error) *error = err;
    return false;
}

bool RenameReplace(const std::string& from, const std::string& to, int* error) {
    try {
        CheckIoFault(IoOp::Rename, from);
    } catch (const EInOutError& e) {
        if (error) *error = e.ErrorCode;
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (error) *error = errno;
    return false;
}

bool RemoveFile(const std::string& path, int* error) {
    try {
        CheckIoFault(IoOp::Remove, path);
    } catch (const EInOutError& e) {
        if (error) *error = e.ErrorCode;
        return false;
    }
    if (::unlink(path.c_str()) == 0) return true;
    if (error) *error = errno;
    return false;
}

bool CreateDirectories(const std::string& path) {
    if (path.empty() || DirectoryExists(path)) return true;
    std::string parent = ExtractFileDir(path);
    if (!parent.empty() && parent != path && !CreateDirectories(parent)) return false;
    return ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string NormalizeSlashes(const std::string& path) {
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

std::string ExtractFileDir(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return "";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string ExtractFileName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    std::string name = ExtractFileName(path);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? "" : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string IncludeTrailingSlash(const std::string& path) {
    if (!path.empty() && path.back() == '/') return path;
    return path + "/";
}

std::string ResolveCaseInsensitive(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return path;
    std::string dir = ExtractFileDir(path);
    std::string name = ExtractFileName(path);
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return path;
    std::string found;
    int matches = 0;
    while (dirent* e = ::readdir(d)) {
        if (SameText(e->d_name, name)) {
            found = e->d_name;
            ++matches;
        }
    }
    ::closedir(d);
    if (matches != 1) return path;
    return dir.empty() ? found : IncludeTrailingSlash(dir) + found;
}

std::string CanonicalPath(const std::string& path) {
    char* r = ::realpath(path.c_str(), nullptr);
    if (!r) return path;
    std::string out(r);
    ::free(r);
    return out;
}

namespace {

constexpr size_t kCopyChunk = 1 << 20;
// Source bytes copied between two drops of their cached pages.
constexpr uint64_t kDropBehindRun = 64 << 20;

// Behind a scratch copy, the source's cached pages are dropped a run at a
// time as the copy goes on: a copy of gigabytes then never holds the
// source's pages and the copy's in memory at once (the copy is read in the
// source's place afterwards, so its pages are the ones worth keeping).
class SourceDropBehind {
public:
    SourceDropBehind(const OsFile& src, bool active) : src_(src), active_(active) {}
    void CopiedUpTo(uint64_t end) {
        if (!active_ || end - dropped_ < kDropBehindRun) return;
        src_.DropCachedPages(dropped_, end - dropped_);
        dropped_ = end;
    }
    // The whole file, also what an earlier reader brought into the cache.
    void Finish() {
        if (active_) src_.DropCachedPages();
    }

private:
    const OsFile& src_;
    const bool active_;
    uint64_t dropped_ = 0;
};

// The kernel copies the bytes itself: no trip through a buffer of this
// process, and on a file system that shares extents no copy at all. False
// when it cannot from the start (another file system, an old kernel); the
// caller then copies through a buffer.
bool CopyInKernel(const OsFile& src, const std::string& from, OsFile& dst, const std::string& to,
                  SourceDropBehind& dropBehind) {
    loff_t in = 0, out = 0;
    for (;;) {
        CheckIoFault(IoOp::Read, from);
        CheckIoFault(IoOp::Write, to);
        const ssize_t n = ::copy_file_range(src.Handle(), &in, dst.Handle(), &out, kCopyChunk, 0);
        if (n > 0) {
            dropBehind.CopiedUpTo(uint64_t(in));
            continue;
        }
        if (n == 0) return true;
        const int err = errno;
        if (err == EINTR) continue;
        if (out == 0 && (err == EXDEV || err == ENOSYS || err == EINVAL || err == EOPNOTSUPP || err == EBADF))
            return false;
        if (err == ENOSPC || err == EDQUOT || err == EFBIG) ThrowIo("Write error on", to, err);
        ThrowIo("Read error on", from, err);
    }
}

}  // namespace

void CopyFileBytes(const std::string& from, const std::string& to, CopyDurability durability) {
    OsFile src(from, OpenMode::ReadOnly);
    OsFile dst(to, OpenMode::Create);
    // A scratch copy is read instead of its source from here on (a large
    // source database: gigabytes), so the source's pages in the system's
    // cache would only take room from the copy's and the new file's.
    SourceDropBehind dropBehind(src, durability == CopyDurability::Scratch);
    if (!CopyInKernel(src, from, dst, to, dropBehind)) {
        Bytes buf(kCopyChunk);
        uint64_t off = 0;
        for (;;) {
            size_t n = src.ReadAt(off, buf.data(), buf.size());
            if (n == 0) break;
            dst.WriteAt(off, buf.data(), n);
            off += n;
            dropBehind.CopiedUpTo(off);
        }
    }
    if (durability == CopyDurability::Flushed) dst.Sync();
    dropBehind.Finish();
}

}  // namespace traxel
