/*
 * Serves an ordinary folder through the engine's file interface. Names are resolved against base_
 * before the platform is asked, and each open file sits in a slot of handles_ that its handle
 * number points to. Platform failures arrive as errno values, either returned or carried by
 * EInOutError, and are translated into fs_error numbers for GetLastError. A search takes the whole
 * listing in FindFirst and FindNext walks it, so no directory stays open between the calls.
 */
#include "tsr/fs/TfsOSFileSystem.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/CodePage.h"

namespace traxel {

namespace {
// Several errno values share one number because the interface knows fewer kinds of failure; a
// value not listed comes out as IoError.
int ErrnoToFsError(int err) {
    switch (err) {
        case ENOENT: return fs_error::FileNotFound;
        case ENOTDIR: return fs_error::PathNotFound;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR: return fs_error::AccessDenied;
        case EBUSY:
        case EAGAIN: return fs_error::SharingViolation;
        case ENOSPC:
        case EDQUOT: return fs_error::DiskFull;
        case EEXIST: return fs_error::AlreadyExists;
        case EBADF: return fs_error::InvalidHandle;
        default: return fs_error::IoError;
    }
}

// A drive prefix such as "C:" counts as absolute too, which keeps ResolveName from putting the
// base directory in front of it.
bool IsAbsolute(const std::string& name) {
    return !name.empty() && (name[0] == '/' || (name.size() > 1 && name[1] == ':'));
}

// Modification time as a DOS date-time: date in the high word, time (two
// second steps) in the low word.
uint32_t DosDateTime(time_t t) {
    struct tm tmv;
    localtime_r(&t, &tmv);
    // tm_year counts from 1900 and DOS dates begin in 1980, so an earlier time cannot be expressed
    // and gives 0.
    if (tmv.tm_year < 80) return 0;
    // 15 March 2024 gives 44 << 9 | 3 << 5 | 15 = 0x586F; tm_mon counts from 0, hence the + 1.
    uint32_t date = uint32_t(((tmv.tm_year - 80) << 9) | ((tmv.tm_mon + 1) << 5) | tmv.tm_mday);
    // 13:45:30 gives 13 << 11 | 45 << 5 | 15 = 0x6DAF; an odd second is rounded down.
    uint32_t time = uint32_t((tmv.tm_hour << 11) | (tmv.tm_min << 5) | (tmv.tm_sec / 2));
    return (date << 16) | time;
}
}  // namespace

// Trailing slashes are cut so that GetRootPath has one form, but a lone "/" stays, since it is the
// root itself.
TfsOSFileSystem::TfsOSFileSystem(std::string baseDirectory)
    : base_(NormalizeSlashes(std::move(baseDirectory))) {
    while (base_.size() > 1 && base_.back() == '/') base_.pop_back();
}

TfsOSFileSystem::~TfsOSFileSystem() { Close(); }

// Destroys the OsFile objects with their slots; numbering then starts again at kFsFirstHandle, so
// handles from before must not be used any more.
void TfsOSFileSystem::Close() { handles_.clear(); }

std::string TfsOSFileSystem::ResolveName(const std::string& name) const {
    std::string n = NormalizeSlashes(name);
    if (IsAbsolute(n)) return ResolveCaseInsensitive(n);
    if (n.rfind("./", 0) == 0) n.erase(0, 2);
    std::string base = base_;
    // With base "/data/shop", the name "../old/a.dat" climbs to "/data" and becomes
    // "/data/old/a.dat". Only leading steps are handled here; base_ itself is not changed.
    while (n.rfind("../", 0) == 0) {
        n.erase(0, 3);
        base = ExtractFileDir(base);
        // When no folder is left to climb to, the base stays at the root instead of becoming
        // empty.
        if (base.empty()) base.assign(1, '/');
    }
    return ResolveCaseInsensitive(IncludeTrailingSlash(base) + n);
}

std::string TfsOSFileSystem::ExpandFileName(const std::string& name) { return ResolveName(name); }

// Resolving first lets a relative and an absolute spelling of one file arrive at the same key.
std::string TfsOSFileSystem::FileIdentity(const std::string& name) { return CanonicalPath(ResolveName(name)); }

void TfsOSFileSystem::SetErrorFromErrno(int err) { SetLastError(ErrnoToFsError(err)); }

// Takes ownership and fills the first empty slot, so numbers are reused: with 32, 33 and 34 open,
// closing 33 makes the next file 33 again.
TfsHandle TfsOSFileSystem::AddHandle(std::unique_ptr<OsFile> file) {
    for (size_t i = 0; i < handles_.size(); ++i)
        if (!handles_[i]) {
            handles_[i] = std::move(file);
            return TfsHandle(i) + kFsFirstHandle;
        }
    handles_.push_back(std::move(file));
    return TfsHandle(handles_.size() - 1) + kFsFirstHandle;
}

// The pointer still belongs to handles_ and is good until FileClose or Close. The index is
// computed in 64 bits so that a very negative handle cannot overflow.
OsFile* TfsOSFileSystem::FileOf(TfsHandle handle) {
    int64_t i = int64_t(handle) - kFsFirstHandle;
    if (i < 0 || i >= int64_t(handles_.size()) || !handles_[size_t(i)]) {
        SetLastError(fs_error::InvalidHandle);
        return nullptr;
    }
    return handles_[size_t(i)].get();
}

TfsHandle TfsOSFileSystem::FileCreate(const std::string& name) {
    auto f = std::make_unique<OsFile>();
    int err = 0;
    if (!f->TryOpen(ResolveName(name), OpenMode::Create, &err)) {
        SetErrorFromErrno(err);
        return -1;
    }
    return AddHandle(std::move(f));
}

TfsHandle TfsOSFileSystem::FileOpen(const std::string& name, uint32_t mode) {
    auto f = std::make_unique<OsFile>();
    int err = 0;
    // Any access part other than ReadOnly opens for writing too: mode 0x0012 means ReadWrite with
    // ShareExclusive.
    OpenMode access = (mode & fs_mode::AccessMask) == fs_mode::ReadOnly ? OpenMode::ReadOnly : OpenMode::ReadWrite;
    ShareMode share = (mode & fs_mode::ShareExclusive) ? ShareMode::Exclusive : ShareMode::DenyNone;
    if (!f->TryOpen(ResolveName(name), access, &err, share)) {
        SetErrorFromErrno(err);
        return -1;
    }
    return AddHandle(std::move(f));
}

int32_t TfsOSFileSystem::FileRead(TfsHandle handle, void* buffer, int32_t count, int64_t position) {
    OsFile* f = FileOf(handle);
    if (!f || count < 0 || position < 0) return -1;
    // The interface reports failure by return value, so the platform's exception must end here and
    // leave only its error number behind.
    try {
        return int32_t(f->ReadAt(uint64_t(position), buffer, size_t(count)));
    } catch (const EInOutError& e) {
        SetErrorFromErrno(e.ErrorCode);
        return -1;
    }
}

int32_t TfsOSFileSystem::FileReadScatter(TfsHandle handle, const IoSlice* slices, int count, int64_t position) {
    OsFile* f = FileOf(handle);
    if (!f || count < 0 || position < 0) return -1;
    try {
        return int32_t(f->ReadAtV(uint64_t(position), slices, size_t(count)));
    } catch (const EInOutError& e) {
        SetErrorFromErrno(e.ErrorCode);
        return -1;
    }
}

int32_t TfsOSFileSystem::FileWrite(TfsHandle handle, const void* buffer, int32_t count, int64_t position) {
    OsFile* f = FileOf(handle);
    if (!f || count < 0 || position < 0) return -1;
    try {
        f->WriteAt(uint64_t(position), buffer, size_t(count));
        // WriteAt returns no count and throws on failure, so getting here means the full count was
        // written.
        return count;
    } catch (const EInOutError& e) {
        SetErrorFromErrno(e.ErrorCode);
        return -1;
    }
}

int64_t TfsOSFileSystem::FileSize(TfsHandle handle) {
    OsFile* f = FileOf(handle);
    if (!f) return -1;
    try {
        return int64_t(f->Size());
    } catch (const EInOutError& e) {
        SetErrorFromErrno(e.ErrorCode);
        return -1;
    }
}

void TfsOSFileSystem::SetFileSize(TfsHandle handle, int64_t size) {
    OsFile* f = FileOf(handle);
    // There is no return value to carry a failure, so this method throws, unlike its neighbours;
    // callers must be ready for EInOutError.
    if (!f) throw EInOutError("Cannot set end of of file", EBADF);
    try {
        if (size >= 0 && uint64_t(size) < f->Size()) f->Truncate(uint64_t(size));
    } catch (const EInOutError& e) {
        throw EInOutError("Cannot set end of of file", e.ErrorCode);
    }
}

// With a size of 8192, position 8191 is inside and 8192 is beyond. A failed FileSize gives false,
// with the error left in GetLastError.
bool TfsOSFileSystem::IsBeyondEnd(TfsHandle handle, int64_t position) {
    int64_t size = FileSize(handle);
    return size >= 0 && position >= size;
}

void TfsOSFileSystem::FileClose(TfsHandle handle) {
    // The slot is emptied but not removed, because the other handles are indexes into the same
    // list.
    if (FileOf(handle)) handles_[size_t(handle - kFsFirstHandle)].reset();
}

// Byte-range locks here are always exclusive (the platform's locks are);
// the flag is accepted for the interface's sake.
bool TfsOSFileSystem::LockRange(TfsHandle handle, int64_t offset, int64_t length, bool) {
    OsFile* f = FileOf(handle);
    if (!f) return false;
    try {
        // A plain false means the range could not be had, and it gets its own error number; other
        // failures come as exceptions.
        if (f->LockRange(uint64_t(offset), uint64_t(length))) return true;
        SetLastError(fs_error::SharingViolation);
    } catch (const EInOutError& e) {
        SetErrorFromErrno(e.ErrorCode);
    }
    return false;
}

bool TfsOSFileSystem::UnlockRange(TfsHandle handle, int64_t offset, int64_t length, bool) {
    OsFile* f = FileOf(handle);
    if (!f) return false;
    try {
        return f->UnlockRange(uint64_t(offset), uint64_t(length));
    } catch (const EInOutError& e) {
        SetErrorFromErrno(e.ErrorCode);
        return false;
    }
}

bool TfsOSFileSystem::CreateDir(const std::string& name) {
    if (::mkdir(ResolveName(name).c_str(), 0755) == 0) return true;
    SetErrorFromErrno(errno);
    return false;
}

bool TfsOSFileSystem::RemoveDir(const std::string& name) {
    if (::rmdir(ResolveName(name).c_str()) == 0) return true;
    SetErrorFromErrno(errno);
    return false;
}

bool TfsOSFileSystem::FindFirst(const std::string& pattern, uint16_t attrMask, TfsFindFileRec& rec) {
    std::string full = NormalizeSlashes(pattern);
    std::string folder = ExtractFileDir(full);
    // The record is reset first, so one left over from an earlier search can be passed in again.
    rec = TfsFindFileRec{};
    rec.Pattern = ExtractFileName(full);
    rec.Directory = folder.empty() ? base_ : ResolveName(folder);
    rec.AttrMask = attrMask;
    DIR* d = ::opendir(rec.Directory.c_str());
    if (!d) {
        SetErrorFromErrno(errno);
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        // Only names are collected here; size, time and kind are looked up when FindNext reaches
        // the entry.
        if (n != "." && n != ".." && FsMatchesPattern(n, rec.Pattern)) rec.Listing.push_back(n);
    }
    ::closedir(d);
    // The first hit comes from the same code as the later ones, so an empty listing ends as
    // FileNotFound.
    return FindNext(rec);
}

bool TfsOSFileSystem::FindNext(TfsFindFileRec& rec) {
    while (rec.ListingPos < rec.Listing.size()) {
        const std::string& n = rec.Listing[rec.ListingPos++];
        struct stat st;
        // An entry that vanished after the listing was taken is skipped and does not end the
        // search.
        if (::stat((IncludeTrailingSlash(rec.Directory) + n).c_str(), &st) != 0) continue;
        bool isDir = S_ISDIR(st.st_mode);
        // The mask only decides about directories; plain files are returned whatever it holds.
        if (isDir && !(rec.AttrMask & kFsAttrDirectory)) continue;
        rec.Name = n;
        rec.Size = int64_t(st.st_size);
        rec.Attr = isDir ? kFsAttrDirectory : 0;
        rec.Time = DosDateTime(st.st_mtime);
        return true;
    }
    SetLastError(fs_error::FileNotFound);
    return false;
}

void TfsOSFileSystem::FindClose(TfsFindFileRec& rec) {
    // With the listing gone, a further FindNext on this record returns false.
    rec.Listing.clear();
    rec.ListingPos = 0;
}

bool TfsOSFileSystem::DeleteFile(const std::string& name) {
    int err = 0;
    if (RemoveFile(ResolveName(name), &err)) return true;
    SetErrorFromErrno(err);
    return false;
}

bool TfsOSFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
    int err = 0;
    if (RenameNoReplace(ResolveName(oldName), ResolveName(newName), &err)) return true;
    SetErrorFromErrno(err);
    return false;
}

}  // namespace traxel
