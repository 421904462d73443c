/*
 * Tracks the table locks of each session in memory and backs them with locks in the table's locks
 * file. A request is first matched against the session's own list, where a repeat only raises a
 * count; a new lock goes through TryGrant, which checks for conflicts under the file's mutex. In
 * an exclusively opened database the locks file is not touched at all. The critical section guards
 * the lists and the map of open files, and must be re-entrant, as FreeAllLocks calls
 * UnlockAllTables while holding it.
 */
#include "qdr/multiuser/TQdrDatabaseTableLockManager.h"

#include <algorithm>

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

using namespace qdrerr;

// A negative count gives no session lists, and CheckSession then refuses every number.
TQdrDatabaseTableLockManager::TQdrDatabaseTableLockManager(TQdrDiskPageManager& pages, int32_t sessionCount,
                                                           bool exclusive)
    : pages_(pages), sessionCount_(sessionCount), exclusive_(exclusive), sessions_(size_t(std::max(sessionCount, 0))) {}

TQdrDatabaseTableLockManager::~TQdrDatabaseTableLockManager() {
    // FreeAllLocks throws when locks were left over, and an exception must not leave a destructor.
    try {
        FreeAllLocks();
    } catch (...) {
    }
}

void TQdrDatabaseTableLockManager::FreeAllLocks() {
    CriticalSectionGuard guard(lock_);
    bool any = false;
    for (int32_t s = 0; s < sessionCount_; ++s) {
        if (sessions_[size_t(s)].empty()) continue;
        any = true;
        try {
            // A failure in one session must not keep the locks of the others; the leftover is
            // reported once, after the loop.
            UnlockAllTables(s);
        } catch (const Exception&) {
            sessions_[size_t(s)].clear();
        }
    }
    if (any) throw EQdrException(qdrerr::kTableLocksRemain);
}

void TQdrDatabaseTableLockManager::CheckSession(int32_t session) const {
    if (session < 0 || session >= sessionCount_)
        throw EQdrException(qdrerr::kTableLockSessionRange);
}

TQdrTableLocksFile& TQdrDatabaseTableLockManager::LocksFile(int32_t startPage) {
    auto it = files_.find(startPage);
    if (it != files_.end()) return *it->second;
    auto file = std::make_unique<TQdrTableLocksFile>(pages_);
    // Opened before it enters the map, so a failed open leaves no entry behind and the next call
    // tries again.
    file->Open(startPage);
    return *files_.emplace(startPage, std::move(file)).first->second;
}

void TQdrDatabaseTableLockManager::ForgetTable(int32_t locksFileStartPage) {
    CriticalSectionGuard guard(lock_);
    files_.erase(locksFileStartPage);
}

// The pointer goes into the session's vector and is good only until that list grows or shrinks.
TQdrTableLock* TQdrDatabaseTableLockManager::FindLock(int32_t session, int32_t startPage, int lockType) {
    for (TQdrTableLock& l : sessions_[size_t(session)])
        if (l.TableLocksStartPage == startPage && l.LockType == lockType) return &l;
    return nullptr;
}

int TQdrDatabaseTableLockManager::LockCount(int32_t session, int32_t startPage, int lockType) const {
    CriticalSectionGuard guard(lock_);
    if (session < 0 || session >= sessionCount_) return 0;
    for (const TQdrTableLock& l : sessions_[size_t(session)])
        if (l.TableLocksStartPage == startPage && l.LockType == lockType) return l.Count;
    return 0;
}

bool TQdrDatabaseTableLockManager::HasLocks(int32_t session) const {
    CriticalSectionGuard guard(lock_);
    return session >= 0 && session < sessionCount_ && !sessions_[size_t(session)].empty();
}

bool TQdrDatabaseTableLockManager::TryGrant(int32_t session, TQdrTableLocksFile& file, int lockType) {
    // The file's mutex serialises lock changes on the table; whoever holds
    // the table exclusively keeps it, so nobody else gets past this point.
    if (!file.LockFile()) return false;
    bool conflict = false;
    try {
        // Type 6 has no bytes: holding the mutex already tells it is free.
        uint32_t incompatible = 0;
        // Builds a bit mask of the held types that rule out this one: conflicts with types 1 and 3
        // give 2 | 8 = 10.
        for (int held = 0; held < kTableLockTypeCount; ++held)
            if (!TableLocksCompatible(lockType, held) && held != tlExclusive) incompatible |= 1u << held;
        conflict = file.AnyTypeHeldByOthers(session, incompatible);
        // The kept mutex is the exclusive lock itself, which is why Release answers this type with
        // UnlockFile.
        if (!conflict && lockType == tlExclusive) return true;  // keeps the mutex
        if (!conflict) conflict = !file.LockType(session, lockType);
    } catch (...) {
        file.UnlockFile();
        throw;
    }
    file.UnlockFile();
    return !conflict;
}

bool TQdrDatabaseTableLockManager::LockTable(int32_t session, int32_t startPage, int lockType, const TQdrRetry& retry) {
    CriticalSectionGuard guard(lock_);
    CheckSession(session);
    if (lockType < 0 || lockType >= kTableLockTypeCount) throw EQdrException(qdrerr::kCannotSetTableLock);
    if (TQdrTableLock* held = FindLock(session, startPage, lockType)) {
        // Record locks do not nest: a second request by the same session is an error, not a higher
        // count.
        if (lockType == tlRecord) throw EQdrException(qdrerr::kCannotSetTableLock);
        ++held->Count;
        return true;
    }
    // Exclusive database, or the session already has the table to itself:
    // nothing to coordinate.
    if (exclusive_ || FindLock(session, startPage, tlExclusive)) {
        // The flag marks a lock that exists only in memory, so unlocking it later leaves the locks
        // file alone.
        sessions_[size_t(session)].push_back({lockType, startPage, 1, kTableLockNoByte});
        return true;
    }
    TQdrTableLocksFile& file = LocksFile(startPage);
    // The last two callbacks let RetryLock leave and re-enter the critical section, so other
    // threads can release their locks meanwhile. If no attempt succeeds, nothing is recorded.
    bool ok = RetryLock(
        retry, [&] { return TryGrant(session, file, lockType); }, [&] { lock_.Leave(); }, [&] { lock_.Enter(); });
    if (ok) sessions_[size_t(session)].push_back({lockType, startPage, 1, 0});
    return ok;
}

void TQdrDatabaseTableLockManager::Release(int32_t session, TQdrTableLocksFile& file, int lockType) {
    if (lockType == tlExclusive)
        file.UnlockFile();
    else
        file.UnlockType(session, lockType);
}

void TQdrDatabaseTableLockManager::UnlockTable(int32_t session, int32_t startPage, int lockType) {
    CriticalSectionGuard guard(lock_);
    CheckSession(session);
    TQdrTableLock* held = FindLock(session, startPage, lockType);
    if (!held) throw EQdrException(qdrerr::kTableLockNotFound);
    // After three LockTable calls of one type the count goes 3, 2, 1 on the first two unlocks;
    // only the third gives up the lock.
    if (--held->Count > 0) return;
    // Copied because the erase below invalidates the pointer, while the flags are still needed.
    TQdrTableLock copy = *held;
    auto& list = sessions_[size_t(session)];
    list.erase(list.begin() + (held - list.data()));
    if (!(copy.Flags & kTableLockNoByte)) Release(session, LocksFile(startPage), lockType);
}

void TQdrDatabaseTableLockManager::UnlockAllTables(int32_t session) {
    CriticalSectionGuard guard(lock_);
    CheckSession(session);
    // The list is emptied before the releases, so a throw midway leaves no entries that would be
    // released twice.
    std::vector<TQdrTableLock> list = std::move(sessions_[size_t(session)]);
    sessions_[size_t(session)].clear();
    for (const TQdrTableLock& l : list)
        if (!(l.Flags & kTableLockNoByte)) Release(session, LocksFile(l.TableLocksStartPage), l.LockType);
}

bool TQdrDatabaseTableLockManager::LockRecord(int32_t session, int32_t startPage, int32_t pageNo, uint16_t slotNo) {
    CriticalSectionGuard guard(lock_);
    CheckSession(session);
    if (exclusive_) return true;
    TQdrTableLocksFile& file = LocksFile(startPage);
    // One attempt without retries: false tells the caller that the record was not locked.
    if (file.IsRecordLocked(session, pageNo, slotNo)) return false;
    return file.LockRecord(session, pageNo, slotNo);
}

bool TQdrDatabaseTableLockManager::UnlockRecord(int32_t session, int32_t startPage) {
    CriticalSectionGuard guard(lock_);
    CheckSession(session);
    if (exclusive_) return true;
    // No page or slot is passed: the session number alone selects the record lock to drop.
    return LocksFile(startPage).UnlockRecord(session);
}

bool TQdrDatabaseTableLockManager::IsRecordLocked(int32_t session, int32_t startPage, int32_t pageNo, uint16_t slotNo) {
    CriticalSectionGuard guard(lock_);
    CheckSession(session);
    // Matches LockRecord, which in an exclusive database grants every request and notes nothing.
    if (exclusive_) return false;
    return LocksFile(startPage).IsRecordLocked(session, pageNo, slotNo);
}

}  // namespace traxel
