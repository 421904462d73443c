#pragma once
// The operating-system file under a database: positioned reads and writes,
// size, flush, and one-byte exclusive locks. All I/O goes through OsFile so
// tests can inject failures.
//
// Byte-range locks behave like the classic platform's: a handle that holds
// a lock on a byte cannot lock it again, and a byte it holds counts as
// locked when it is tested. The operating system's open-file-description
// locks would silently merge a second lock of the same handle, so the file
// keeps the ranges it holds itself and answers from them first. Several
// sessions of one process share one handle and must exclude each other
// through these bytes exactly as two processes do.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/OsFile.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

class TQdrDatabaseFile {
public:
    enum AccessMode { amRead = 0, amReadWrite = 1 };
    enum ShareModeKind { smExclusive = 0, smShareReadWrite = 1, smShareRead = 2 };

    TQdrDatabaseFile() = default;
    ~TQdrDatabaseFile();
    TQdrDatabaseFile(const TQdrDatabaseFile&) = delete;
    TQdrDatabaseFile& operator=(const TQdrDatabaseFile&) = delete;

    // Deletes an existing file of that name first (also a read-only one) and
    // creates a new one for reading and writing, shared with nobody.
    void CreateFile(const std::string& fileName);
    // accessMode: amRead / amReadWrite; shareMode: smExclusive,
    // smShareReadWrite, smShareRead.
    void OpenFile(const std::string& fileName, int accessMode, int shareMode);
    void CloseFile();
    bool IsOpen() const { return file_.IsOpen(); }
    bool IsReadOnly() const { return accessMode_ == amRead; }
    const std::string& FileName() const { return fileName_; }

    uint64_t GetSize();
    void SetSize(uint64_t size);
    // Reads exactly count bytes; returns false on a short read (end of file).
    bool ReadBuffer(void* buffer, uint64_t offset, uint32_t count);
    void WriteBuffer(const void* buffer, uint64_t offset, uint32_t count);
    // Writes the slices end to end from offset on, as one WriteBuffer of
    // their bytes would.
    void WriteBuffers(const IoSlice* slices, size_t count, uint64_t offset);
    void FlushFileBuffers();

    // Non-blocking exclusive lock of `count` bytes; false when another
    // handle, or this one, already holds any of them.
    bool LockByte(uint32_t count, uint64_t offset);
    // Releases a range locked earlier by this handle with the same bounds.
    bool UnlockByte(uint32_t count, uint64_t offset);
    bool IsByteLocked(uint64_t offset) { return IsRegionLocked(1, offset); }
    // True when any byte of the range is held, by this handle or another.
    bool IsRegionLocked(uint32_t count, uint64_t offset);
    // The same test, except that single-byte locks this handle holds on the
    // bytes `ownBytes` (sorted file offsets) do not count: one session's own
    // bytes inside a region that holds the bytes of every session.
    bool IsRegionLockedExcept(uint32_t count, uint64_t offset, const std::vector<uint64_t>& ownBytes);

private:
    void CheckOpen(const char* operation) const;
    void CheckClosed(const char* operation) const;
    [[noreturn]] void RaiseIo(const qdrerr::TQdrError& failure, uint64_t offset, uint32_t count, int error);
    bool OwnOverlaps(uint64_t offset, uint64_t count) const;

    OsFile file_;
    std::string fileName_;
    int accessMode_ = amReadWrite;
    int shareMode_ = smShareReadWrite;
    std::map<uint64_t, uint64_t> ownLocks_;  // offset -> length, held by this handle
    mutable std::mutex lockMutex_;
};

}  // namespace traxel
