/*
 * Turns table and record locks into byte locks at computed positions of a table's locks file. With
 * N sessions, each of the types 0 to 5 has an area of N bytes, one per session, and the record ids
 * follow. Because the areas adjoin, one region test can cover several types. For types the lock on
 * the byte is what counts, not its content; only record ids are written and read as data.
 */
#include "qdr/multiuser/TQdrTableLocksFile.h"

#include <algorithm>

#include "platform/ByteIO.h"
#include "qdr/file/QdrPageFormat.h"

namespace traxel {

namespace {

// Compatibility of table lock types: kCompatible[requested][held] is true
// when `requested` may be granted while another session holds `held`.
constexpr bool kCompatible[kTableLockTypeCount][kTableLockTypeCount] = {
    {1, 1, 1, 1, 1, 1, 0},
    {1, 1, 1, 1, 0, 1, 0},
    {1, 1, 1, 0, 1, 1, 0},
    {1, 1, 0, 0, 0, 1, 0},
    {1, 0, 1, 0, 0, 1, 0},
    {1, 1, 1, 1, 1, 1, 0},
    {0, 0, 0, 0, 0, 0, 0},
};

constexpr int kRecordLockArea = 5;  // [5N + s]: session s holds a record lock
constexpr int kRecordIdArea = 6;    // [6N + 6s ...]: the locked record's id
constexpr int kRecordIdSize = 6;

}  // namespace

// Types out of range are compatible with nothing. Type 2 can stand beside another 2 but not beside
// a 3, and type 6 excludes every type, itself included.
bool TableLocksCompatible(int requested, int held) {
    if (requested < 0 || requested >= kTableLockTypeCount || held < 0 || held >= kTableLockTypeCount) return false;
    return kCompatible[requested][held];
}

TQdrTableLocksFile::TQdrTableLocksFile(TQdrDiskPageManager& pages)
    : TQdrInternalDBDirectAccessFile(pages, ptTableLocks) {}

// With N = 10, type 3 of session 4 is byte 34. Type 6 has no area: its position would fall among
// the record ids.
int32_t TQdrTableLocksFile::TypePosition(int32_t session, int lockType) const {
    return lockType * SessionCount() + session;
}

bool TQdrTableLocksFile::LockType(int32_t session, int lockType) { return LockByte(TypePosition(session, lockType)); }

bool TQdrTableLocksFile::UnlockType(int32_t session, int lockType) {
    return UnlockByte(TypePosition(session, lockType));
}

bool TQdrTableLocksFile::IsTypeLocked(int32_t session, int lockType) {
    return IsByteLocked(TypePosition(session, lockType));
}

bool TQdrTableLocksFile::AreasHeldByOthers(int32_t session, int first, int last) {
    // The session's own bytes lie inside the areas; the test leaves them out
    // instead of splitting each area around them.
    std::vector<int32_t> own;
    if (session >= 0 && session < SessionCount())
        for (int t = first; t <= last; ++t) own.push_back(TypePosition(session, t));
    const int32_t n = SessionCount();
    // For N = 10, types 1 to 3 and session 4, this tests bytes 10 to 39 and leaves out 14, 24 and
    // 34.
    return IsRegionLockedExcept(TypePosition(0, first), (last - first + 1) * n, own);
}

bool TQdrTableLocksFile::IsTypeHeldByOthers(int32_t session, int lockType) {
    return AreasHeldByOthers(session, lockType, lockType);
}

bool TQdrTableLocksFile::AnyTypeHeldByOthers(int32_t session, uint32_t typeMask) {
    constexpr int kAreaTypes = kRecordLockArea + 1;  // types 0..5 have areas
    int first = -1, last = -1;
    for (int t = 0; t < kAreaTypes; ++t) {
        if (!(typeMask & (1u << t))) continue;
        if (first < 0) first = t;
        last = t;
    }
    if (first < 0) return false;
    // Usually nobody else holds anything there: one test answers.
    if (!AreasHeldByOthers(session, first, last)) return false;
    if (first == last) return true;
    // The first test spans everything from first to last. A mask of types 1 and 3 also covers type
    // 2, so a hit must be confirmed for the types really asked for.
    for (int t = first; t <= last; ++t)
        if ((typeMask & (1u << t)) && AreasHeldByOthers(session, t, t)) return true;
    return false;
}

bool TQdrTableLocksFile::LockRecord(int32_t session, int32_t pageNo, uint16_t slotNo) {
    if (!LockByte(TypePosition(session, kRecordLockArea))) return false;
    uint8_t id[kRecordIdSize];
    le::put32(id, uint32_t(pageNo));
    le::put16(id + 4, slotNo);
    try {
        DirectWriteBuffer(id, kRecordIdSize, kRecordIdArea * SessionCount() + kRecordIdSize * session);
    } catch (...) {
        // Without this release, a failed write would leave the session holding a lock whose id was
        // not stored.
        UnlockByte(TypePosition(session, kRecordLockArea));
        throw;
    }
    return true;
}

// The id stays in the file; IsRecordLocked reads an id only while its session's byte is locked.
bool TQdrTableLocksFile::UnlockRecord(int32_t session) {
    return UnlockByte(TypePosition(session, kRecordLockArea));
}

bool TQdrTableLocksFile::IsRecordLocked(int32_t session, int32_t pageNo, uint16_t slotNo) {
    // One test over the whole area spares the scan of the sessions when nobody else holds a record
    // lock.
    if (!IsTypeHeldByOthers(session, kRecordLockArea)) return false;
    const int32_t n = SessionCount();
    for (int32_t other = 0; other < n; ++other) {
        if (other == session || !IsByteLocked(TypePosition(other, kRecordLockArea))) continue;
        uint8_t id[kRecordIdSize];
        DirectReadBuffer(id, kRecordIdSize, kRecordIdArea * n + kRecordIdSize * other);
        if (le::getI32(id) == pageNo && le::get16(id + 4) == slotNo) return true;
    }
    return false;
}

}  // namespace traxel
