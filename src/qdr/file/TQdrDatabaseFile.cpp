/*
 * Wraps one operating-system file for positioned I/O and byte-range locks, turning the I/O errors
 * it catches into EQdrException with the file name, error code and system text. CreateFile or
 * OpenFile must succeed before reads, writes, size, flush or lock calls, which raise kFileClosed
 * otherwise. Locks are answered first from ownLocks_, the ranges this handle holds, and then from
 * the operating system; lockMutex_ guards that map because several threads may share the handle.
 * Closing the file empties the map.
 */
#include "qdr/file/TQdrDatabaseFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

using namespace qdrerr;

TQdrDatabaseFile::~TQdrDatabaseFile() { file_.Close(); }

void TQdrDatabaseFile::CheckOpen(const char* operation) const {
    if (!file_.IsOpen()) throw EQdrException(qdrerr::kFileClosed, {operation});
}

void TQdrDatabaseFile::CheckClosed(const char* operation) const {
    if (file_.IsOpen()) throw EQdrException(qdrerr::kFileOpened, {operation});
}

// The closed check comes before the removal, so an object that already has a file open raises
// without deleting anything on disk.
void TQdrDatabaseFile::CreateFile(const std::string& fileName) {
    CheckClosed("CreateFile");
    if (fileName.empty()) throw EQdrException(qdrerr::kFileBlankName);
    struct stat st;
    if (::stat(fileName.c_str(), &st) == 0) {
        // A read-only file is made writable first so it can be replaced.
        ::chmod(fileName.c_str(), st.st_mode | S_IWUSR);
        int err = 0;
        if (!RemoveFile(fileName, &err))
            throw EQdrException(qdrerr::kFileCreate, {fileName, err, SystemErrorText(err)});
    }
    int err = 0;
    if (!file_.TryOpen(fileName, OpenMode::CreateNew, &err, ShareMode::Exclusive))
        throw EQdrException(qdrerr::kFileCreate, {fileName, err, SystemErrorText(err)});
    // The fields are set only once the open has succeeded, so a failed attempt leaves the earlier
    // name and modes in place.
    fileName_ = fileName;
    accessMode_ = amReadWrite;
    shareMode_ = smExclusive;
}

void TQdrDatabaseFile::OpenFile(const std::string& fileName, int accessMode, int shareMode) {
    CheckClosed("OpenFile");
    if (accessMode != amRead && accessMode != amReadWrite)
        throw EQdrException(qdrerr::kFileUnknownAccessMode, {accessMode});
    if (shareMode < smExclusive || shareMode > smShareRead)
        throw EQdrException(qdrerr::kFileUnknownShareMode, {shareMode});
    int err = 0;
    OpenMode mode = accessMode == amRead ? OpenMode::ReadOnly : OpenMode::ReadWrite;
    ShareMode share = shareMode == smExclusive ? ShareMode::Exclusive : ShareMode::DenyNone;
    if (!file_.TryOpen(fileName, mode, &err, share))
        throw EQdrException(qdrerr::kFileOpen, {fileName, err, SystemErrorText(err)});
    fileName_ = fileName;
    accessMode_ = accessMode;
    shareMode_ = shareMode;
}

void TQdrDatabaseFile::CloseFile() {
    CheckOpen("CloseFile");
    file_.Close();
    std::lock_guard<std::mutex> g(lockMutex_);
    ownLocks_.clear();  // closing the handle releases its locks
}

// Asking for the size can fail too, and that second error must not replace the one being reported,
// so the size then stays 0. Because this never returns, ReadBuffer needs no return value after its
// catch block.
[[noreturn]] void TQdrDatabaseFile::RaiseIo(const qdrerr::TQdrError& failure, uint64_t offset, uint32_t count, int error) {
    uint64_t size = 0;
    try {
        size = file_.Size();
    } catch (const Exception&) {
    }
    throw EQdrException(failure, {fileName_, offset, count, offset, size, error, SystemErrorText(error)});
}

uint64_t TQdrDatabaseFile::GetSize() {
    CheckOpen("GetSize");
    try {
        return file_.Size();
    } catch (const EInOutError& e) {
        throw EQdrException(qdrerr::kFileIoSize, {fileName_, e.ErrorCode, SystemErrorText(e.ErrorCode)});
    }
}

void TQdrDatabaseFile::SetSize(uint64_t size) {
    CheckOpen("SetSize");
    try {
        file_.Truncate(size);
    } catch (const EInOutError& e) {
        throw EQdrException(qdrerr::kFileIoTruncate, {fileName_, size, e.ErrorCode, SystemErrorText(e.ErrorCode)});
    }
}

// End of file and failure are kept apart: fewer bytes than asked for gives false, while an
// operating-system error raises.
bool TQdrDatabaseFile::ReadBuffer(void* buffer, uint64_t offset, uint32_t count) {
    CheckOpen("ReadBuffer");
    try {
        return file_.ReadAt(offset, buffer, count) == count;
    } catch (const EInOutError& e) {
        RaiseIo(kFileIoRead, offset, count, e.ErrorCode);
    }
}

void TQdrDatabaseFile::WriteBuffer(const void* buffer, uint64_t offset, uint32_t count) {
    CheckOpen("WriteBuffer");
    try {
        file_.WriteAt(offset, buffer, count);
    } catch (const EInOutError& e) {
        RaiseIo(kFileIoWrite, offset, count, e.ErrorCode);
    }
}

void TQdrDatabaseFile::WriteBuffers(const IoSlice* slices, size_t count, uint64_t offset) {
    CheckOpen("WriteBuffers");
    try {
        file_.WriteAtV(offset, slices, count);
    } catch (const EInOutError& e) {
        uint64_t total = 0;
        // The error message carries one 32-bit byte count for the whole write, so the slice sizes
        // are summed in 64 bits and capped; slices of 40 and 4056 bytes are reported as 4096.
        for (size_t i = 0; i < count; ++i) total += slices[i].Size;
        RaiseIo(kFileIoWrite, offset, uint32_t(std::min<uint64_t>(total, UINT32_MAX)), e.ErrorCode);
    }
}

void TQdrDatabaseFile::FlushFileBuffers() {
    CheckOpen("FlushFileBuffers");
    try {
        file_.Sync();
    } catch (const EInOutError& e) {
        throw EQdrException(qdrerr::kFileIoFlush, {fileName_, e.ErrorCode, SystemErrorText(e.ErrorCode)});
    }
}

// The caller must hold lockMutex_. Held ranges never overlap one another, so only the nearest
// range starting at or before offset and the first one after it need a look. With 10 bytes held at
// 100, a test of byte 105 finds the earlier range ending at 110 and returns true; a test of 5
// bytes at 95 ends at 100 and returns false.
bool TQdrDatabaseFile::OwnOverlaps(uint64_t offset, uint64_t count) const {
    auto it = ownLocks_.upper_bound(offset);
    if (it != ownLocks_.begin()) {
        auto prev = std::prev(it);
        if (prev->first + prev->second > offset) return true;
    }
    return it != ownLocks_.end() && it->first < offset + count;
}

bool TQdrDatabaseFile::LockByte(uint32_t count, uint64_t offset) {
    CheckOpen("LockByte");
    if (count == 0) return false;
    // The mutex stays held from the overlap test until the range is recorded; otherwise two
    // threads sharing the handle could both pass the test and both believe they own the bytes.
    std::lock_guard<std::mutex> g(lockMutex_);
    if (OwnOverlaps(offset, count)) return false;
    // Only a range held by another handle refuses the lock. A lock call
    // that fails for any other reason (a file system without byte-range
    // locks, a lost handle, a read or write fault) counts as taken, so such
    // a file is used as if nobody else were at work instead of every open
    // waiting out its retries and failing with "Database is locked".
    if (file_.TryLockRange(offset, count) == OsFile::LockOutcome::HeldByOther) return false;
    ownLocks_[offset] = count;
    return true;
}

bool TQdrDatabaseFile::UnlockByte(uint32_t count, uint64_t offset) {
    CheckOpen("UnlockByte");
    std::lock_guard<std::mutex> g(lockMutex_);
    auto it = ownLocks_.find(offset);
    // Only the exact range that was locked can be released: a part of it, or two neighbouring
    // ranges at once, returns false and changes nothing.
    if (it == ownLocks_.end() || it->second != count) return false;
    ownLocks_.erase(it);
    // An unlock that fails (the lock was never really taken, see LockByte)
    // counts as done.
    file_.UnlockRange(offset, count);
    return true;
}

bool TQdrDatabaseFile::IsRegionLocked(uint32_t count, uint64_t offset) {
    CheckOpen("IsRegionLocked");
    if (count == 0) return false;
    {
        std::lock_guard<std::mutex> g(lockMutex_);
        if (OwnOverlaps(offset, count)) return true;
    }
    return file_.IsRangeLocked(offset, count);
}

bool TQdrDatabaseFile::IsRegionLockedExcept(uint32_t count, uint64_t offset, const std::vector<uint64_t>& ownBytes) {
    CheckOpen("IsRegionLocked");
    if (count == 0) return false;
    {
        std::lock_guard<std::mutex> g(lockMutex_);
        // Ranges this handle holds that reach into the region.
        auto it = ownLocks_.upper_bound(offset);
        if (it != ownLocks_.begin()) --it;
        // Starting one range back catches a lock that begins before the region but reaches into
        // it. For a region of 10 bytes at 100 with single bytes held at 103 and 107 and ownBytes
        // {103}, byte 103 is passed over and 107 makes the result true.
        for (; it != ownLocks_.end() && it->first < offset + count; ++it) {
            if (it->first + it->second <= offset) continue;
            // A longer range counts as locked even if it starts on a listed byte, and the binary
            // search relies on ownBytes being sorted.
            bool excepted = it->second == 1 && std::binary_search(ownBytes.begin(), ownBytes.end(), it->first);
            if (!excepted) return true;
        }
    }
    // The operating system's test never reports this handle's own locks.
    return file_.IsRangeLocked(offset, count);
}

}  // namespace traxel
