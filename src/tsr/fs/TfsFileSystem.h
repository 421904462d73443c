#pragma once
// The engine's view of files. Every file the engine touches (table data,
// memo, BLOB, index) is reached through one TfsFileSystem, so the page cache
// above does not know whether it serves a folder of operating-system files
// or the files inside one compound container.
//
// Results follow the classic file API: handles and byte counts are negative
// on failure, and GetLastError tells why with a Windows-style error number
// (fs_error below), whatever the implementation.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/OsFile.h"

namespace traxel {

using TfsHandle = int32_t;

// Size of one file-system page; both implementations use it.
constexpr int kFsPageSize = 8192;
// Attribute bit of a directory in TfsFindFileRec::Attr and in search masks.
constexpr uint16_t kFsAttrDirectory = 16;
// Handles are an index into an open-handle list plus this base, so small
// numbers (0, 1, ...) are never valid handles.
constexpr TfsHandle kFsFirstHandle = 32;

namespace fs_error {
constexpr int None = 0;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int SharingViolation = 32;  // a lock could not be had, or the file is open
constexpr int DiskFull = 112;
constexpr int AlreadyExists = 183;
constexpr int IoError = 1117;
}  // namespace fs_error

// Open modes of FileOpen: an access part and a sharing part, or-ed together.
namespace fs_mode {
constexpr uint32_t ReadOnly = 0x0000;
constexpr uint32_t ReadWrite = 0x0002;
constexpr uint32_t AccessMask = 0x000F;
constexpr uint32_t ShareExclusive = 0x0010;
constexpr uint32_t ShareDenyNone = 0x0040;
}  // namespace fs_mode

// The system's text for an fs_error number.
std::string FsErrorText(int error);

// Search record of FindFirst/FindNext.
struct TfsFindFileRec {
    uint32_t Time = 0;  // modification time as a DOS date-time
    int64_t Size = 0;
    uint16_t Attr = 0;  // kFsAttrDirectory for a directory
    std::string Name;   // UTF-8

    // Search state. Compound container: the directory searched (as a path)
    // and the index of the found entry. Operating-system folder: the listing
    // taken at FindFirst and the position in it.
    int EntryIndex = -1;
    std::string Directory;
    std::string Pattern;
    uint16_t AttrMask = 0;
    std::vector<std::string> Listing;
    size_t ListingPos = 0;
};

class TfsFileSystem {
public:
    TfsFileSystem();
    virtual ~TfsFileSystem();
    TfsFileSystem(const TfsFileSystem&) = delete;
    TfsFileSystem& operator=(const TfsFileSystem&) = delete;

    virtual std::string GetRootPath() { return "\\"; }
    virtual int GetPageSize() { return pageSize_; }
    // Only remembered; the implementations keep 8192.
    virtual void SetPageSize(int size) { pageSize_ = size; }
    virtual void SetLastError(int error) { lastError_ = error; }
    virtual void Open() {}
    virtual void Close() {}
    virtual int GetLastError() { return lastError_; }

    virtual TfsHandle FileCreate(const std::string& name) = 0;
    virtual TfsHandle FileOpen(const std::string& name, uint32_t mode) = 0;
    virtual int32_t FileRead(TfsHandle handle, void* buffer, int32_t count, int64_t position) = 0;
    // Reads the bytes from position on into the slices, one after the other:
    // the count read (short at the end of the file) or -1. The page cache
    // fills a run of its buffers this way; file systems that can do it in
    // one call override the slice-by-slice default.
    virtual int32_t FileReadScatter(TfsHandle handle, const IoSlice* slices, int count, int64_t position);
    virtual int32_t FileWrite(TfsHandle handle, const void* buffer, int32_t count, int64_t position) = 0;
    virtual int64_t FileSize(TfsHandle handle) = 0;
    virtual void SetFileSize(TfsHandle handle, int64_t size) = 0;
    virtual bool IsBeyondEnd(TfsHandle handle, int64_t position) = 0;
    virtual void FileClose(TfsHandle handle) = 0;
    // Byte-range lock; true when taken.
    virtual bool LockRange(TfsHandle handle, int64_t offset, int64_t length, bool exclusive) = 0;
    virtual bool UnlockRange(TfsHandle handle, int64_t offset, int64_t length, bool exclusive) = 0;
    virtual bool CreateDir(const std::string& name) = 0;
    virtual bool RemoveDir(const std::string& name) = 0;
    virtual bool FindFirst(const std::string& pattern, uint16_t attrMask, TfsFindFileRec& rec) = 0;
    virtual bool FindNext(TfsFindFileRec& rec) = 0;
    virtual void FindClose(TfsFindFileRec& rec) = 0;
    virtual bool DeleteFile(const std::string& name) = 0;
    virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
    virtual std::string ExpandFileName(const std::string& name) = 0;
    // Whether the file system can be used at all; both implementations say yes.
    virtual bool IsAvailable() { return true; }

    // The key under which the page cache shares one storage between users of
    // the same file: names inside a container compare without regard to
    // case; operating-system files by their canonical path, so two different
    // files never share a storage.
    virtual std::string FileIdentity(const std::string& name) = 0;

protected:
    // Work area of the implementations (65535 bytes, as the engine has always
    // reserved).
    std::vector<uint8_t> scratch_;
    int pageSize_ = kFsPageSize;
    int lastError_ = fs_error::None;
};

// True when a name matches a search pattern with "*" and "?", without regard
// to case.
bool FsMatchesPattern(const std::string& name, const std::string& pattern);

}  // namespace traxel
