#pragma once
// Table locks between sessions and processes. Per session slot the manager
// keeps the table locks the session holds (type, table locks file, count);
// the lock bytes of the table's locks file make them visible to other
// processes. A lock is granted when no other session holds an
// incompatible type. With an exclusively opened database every request is
// granted at once.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/TCriticalSection.h"
#include "qdr/file/QdrLockRetry.h"
#include "qdr/multiuser/TQdrTableLocksFile.h"

namespace traxel {

// Retry counts of the table-lock requests.
inline constexpr TQdrRetry kTableOpenLockRetry{50, 100, true};
inline constexpr TQdrRetry kCursorReadLockRetry{2250, 40, true};
inline constexpr TQdrRetry kEditWriteLockRetry{900, 100, true};
inline constexpr TQdrRetry kCommitWriteLockRetry{900, 100, true};
inline constexpr TQdrRetry kSingleAttempt{1, 0};

// The lock has no byte of its own in the locks file: it was granted because
// the database is exclusive or the session holds the table exclusively.
inline constexpr uint32_t kTableLockNoByte = 1;

struct TQdrTableLock {
    int LockType = 0;
    int32_t TableLocksStartPage = -1;
    int Count = 0;
    uint32_t Flags = 0;
};

class TQdrDiskPageManager;

class TQdrDatabaseTableLockManager {
public:
    // sessionCount = size of the active sessions file; exclusive = the
    // database is open exclusively (every request granted at once). The
    // manager opens the tables' locks files itself, by start page.
    TQdrDatabaseTableLockManager(TQdrDiskPageManager& pages, int32_t sessionCount, bool exclusive);
    // Releases whatever is still held (a destructor must not throw; owners
    // call FreeAllLocks first to learn about locks left behind).
    ~TQdrDatabaseTableLockManager();
    // Releases every lock of every session; raises "Some table locks still
    // exist" when any was still held.
    void FreeAllLocks();

    // Takes (or counts again) lock type `lockType` on the table whose locks
    // file starts at `locksFileStartPage`. Returns false when the lock could
    // not be had within the retries; the manager's critical section is left
    // while sleeping. Raises "Cannot set table lock. Try to repair database
    // or to increase number of allowed connections" for a session number
    // not below N, and "Cannot set table lock" when type 2 is requested
    // again by its holder.
    bool LockTable(int32_t session, int32_t locksFileStartPage, int lockType, const TQdrRetry& retry);
    // Counts the lock down and releases it at 0; "Cannot remove table lock.
    // Lock not found" when the session does not hold it.
    void UnlockTable(int32_t session, int32_t locksFileStartPage, int lockType);
    // Releases every lock of the session (the session ends).
    void UnlockAllTables(int32_t session);
    // Forgets a table's locks file (the table was dropped).
    void ForgetTable(int32_t locksFileStartPage);
    int LockCount(int32_t session, int32_t locksFileStartPage, int lockType) const;
    bool HasLocks(int32_t session) const;

    // Record locks (one per session): one attempt each.
    bool LockRecord(int32_t session, int32_t locksFileStartPage, int32_t pageNo, uint16_t slotNo);
    bool UnlockRecord(int32_t session, int32_t locksFileStartPage);
    bool IsRecordLocked(int32_t session, int32_t locksFileStartPage, int32_t pageNo, uint16_t slotNo);

    int32_t SessionCount() const { return sessionCount_; }
    bool Exclusive() const { return exclusive_; }

private:
    bool TryGrant(int32_t session, TQdrTableLocksFile& file, int lockType);
    void Release(int32_t session, TQdrTableLocksFile& file, int lockType);
    void CheckSession(int32_t session) const;
    TQdrTableLocksFile& LocksFile(int32_t startPage);
    TQdrTableLock* FindLock(int32_t session, int32_t startPage, int lockType);

    TQdrDiskPageManager& pages_;
    int32_t sessionCount_;
    bool exclusive_;
    std::vector<std::vector<TQdrTableLock>> sessions_;
    std::map<int32_t, std::unique_ptr<TQdrTableLocksFile>> files_;
    mutable TCriticalSection lock_;
};

}  // namespace traxel
