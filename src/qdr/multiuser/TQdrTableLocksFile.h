#pragma once
// A table's locks file: 12 x N bytes for N session slots.
//   [t x N + s]         session s holds lock type t (0..4) on the table
//   [5 x N + s]         session s holds a record lock
//   [6 x N + 6 x s ...] the 6-byte record identifier session s has locked
// Lock type 6 (exclusive use) has no byte: its holder keeps the file's
// mutex byte.
#include <cstdint>
#include <vector>

#include "qdr/multiuser/TQdrInternalDBDirectAccessFile.h"

namespace traxel {

// Table lock types.
enum TQdrTableLockType : int {
    tlShared = 0,       // every session that opens the table
    tlRead = 1,         // cursor reads in multi-user mode
    tlRecord = 2,       // record locking
    tlTransWrite = 3,   // a write inside a transaction
    tlWrite = 4,        // a write outside a transaction, and commit
    tlReserved5 = 5,    // part of the matrix, taken by nobody
    tlExclusive = 6,    // exclusive use of the table
};
inline constexpr int kTableLockTypeCount = 7;

// True when `requested` may be granted while another session holds `held`.
bool TableLocksCompatible(int requested, int held);

class TQdrTableLocksFile : public TQdrInternalDBDirectAccessFile {
public:
    explicit TQdrTableLocksFile(TQdrDiskPageManager& pages);

    static constexpr int32_t kBytesPerSession = 12;
    int32_t Create(int32_t sessionCount) { return TQdrInternalDBDirectAccessFile::Create(kBytesPerSession * sessionCount); }
    // N = size / 12.
    int32_t SessionCount() const { return GetSize() / kBytesPerSession; }

    // One attempt each; types 0..5.
    bool LockType(int32_t session, int lockType);
    bool UnlockType(int32_t session, int lockType);
    // True when a session other than `session` holds the type.
    bool IsTypeHeldByOthers(int32_t session, int lockType);
    // True when a session other than `session` holds any of the types
    // (bit t of `typeMask` for type t, types 0..5). The areas of the types
    // from the lowest to the highest one asked for are tested together
    // first; only when that finds a lock is each type tested on its own.
    bool AnyTypeHeldByOthers(int32_t session, uint32_t typeMask);
    bool IsTypeLocked(int32_t session, int lockType);

    // Record locks: the session's record-lock byte plus the stored record
    // identifier (record page number and slot).
    bool LockRecord(int32_t session, int32_t pageNo, uint16_t slotNo);
    bool UnlockRecord(int32_t session);
    // True when another session holds a record lock on that record.
    bool IsRecordLocked(int32_t session, int32_t pageNo, uint16_t slotNo);

private:
    int32_t TypePosition(int32_t session, int lockType) const;
    // Whether another session holds a byte in the areas of the types
    // first..last.
    bool AreasHeldByOthers(int32_t session, int first, int last);
};

}  // namespace traxel
