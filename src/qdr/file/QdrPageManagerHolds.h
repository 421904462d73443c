#pragma once
// Holds on the page manager for one stretch of work by a session that has a
// table to itself (its write or exclusive lock): the allocation lock kept
// throughout, and the snapshot that lets the table's cached pages be taken
// without an on-disk check. Both end with the object.
#include <cstdint>

#include "qdr/file/TQdrDiskPageManager.h"

namespace traxel {

// While the session holds the table's write lock no other process changes
// the table's pages, so cached pages checked (or written) in the cache's
// current generation are taken without an on-disk check.
class TQdrWriteSnapshot {
public:
    TQdrWriteSnapshot(TQdrDiskPageManager& pm, int32_t session, int32_t tableID, int32_t generation)
        : pm_(pm), session_(session), generation_(generation) {
        pm_.SetSessionSnapshot(session_, tableID, generation_);
    }
    ~TQdrWriteSnapshot() { pm_.ClearSessionSnapshot(session_); }
    TQdrWriteSnapshot(const TQdrWriteSnapshot&) = delete;
    TQdrWriteSnapshot& operator=(const TQdrWriteSnapshot&) = delete;
    int32_t Generation() const { return generation_; }

private:
    TQdrDiskPageManager& pm_;
    int32_t session_;
    int32_t generation_;
};

// A post that commits at its end (or an index build) holds the allocation
// lock from its start until its last commit is done or it failed. The
// header read under it tells whether another process committed (the cache
// generation), so the work reads the header once and takes the lock once,
// where it would otherwise read the commit counter, take the lock for every
// page it allocates and again to commit, and read the header each time.
class TQdrKeptAllocationLock {
public:
    explicit TQdrKeptAllocationLock(TQdrDiskPageManager& pm) : pm_(pm), generation_(pm.HoldAllocationLockForPost()) {}
    ~TQdrKeptAllocationLock() {
        try {
            pm_.ReleaseAllocationLockOfPost();
        } catch (...) {
            // Releasing a lock reports nothing worth a throw from here.
        }
    }
    TQdrKeptAllocationLock(const TQdrKeptAllocationLock&) = delete;
    TQdrKeptAllocationLock& operator=(const TQdrKeptAllocationLock&) = delete;

    int32_t Generation() const { return generation_; }

private:
    TQdrDiskPageManager& pm_;
    int32_t generation_;
};

}  // namespace traxel
