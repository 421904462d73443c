#pragma once
// A table's share in its lock file while it is open without exclusive use:
// registered on open, unregistered on close (the last user deletes the lock
// and move files), every read inside a read access that holds the shared
// table lock, and restructuring under the write lock with no other user.
#include <memory>
#include <string>

#include "tsr/locks/TTsrLockFile.h"
#include "tsr/locks/TTsrTableLocking.h"

namespace traxel {

class TTsrDatabase;

class TTsrTableLockUse {
public:
    // Registers the table in its lock file; raises ETsrEngine (185 for a
    // foreign lock file, 3 when it cannot be created, ...).
    TTsrTableLockUse(TTsrDatabase& db, const std::string& tableName);
    ~TTsrTableLockUse();
    TTsrTableLockUse(const TTsrTableLockUse&) = delete;
    TTsrTableLockUse& operator=(const TTsrTableLockUse&) = delete;

    // Called after a lock was acquired and another connection had changed
    // the table meanwhile.
    void SetRefreshHandler(std::function<void()> handler) { locking_.SetRefreshHandler(std::move(handler)); }

    void BeginRead() { locking_.BeginRead(); }
    void EndRead(uint64_t records = 1) { locking_.EndRead(records); }

    // Restructuring replaces the table's files, so it needs more than the
    // write lock: no other connection may have the table open at all.
    // Waits as long as a table lock would; raises ETsrEngine 104 when the
    // table stays in use. EndSoleUse gives the write lock back (other
    // connections then see the table as changed).
    void BeginSoleUse();
    void EndSoleUse();

    TTsrLockFile& LockFile() { return lockFile_; }

private:
    bool OthersRegistered();

    TTsrDatabase& db_;
    std::string tableName_;
    TTsrLockFile lockFile_;
    TTsrTableLocking locking_;
    bool inUnlockThread_ = false;
};

// Holds a read access of a table with lock files for one scope; does
// nothing for a table in exclusive use. A read of several records at once
// says how many (SetRecords) before the access ends.
class TsrReadAccess {
public:
    explicit TsrReadAccess(TTsrTableLockUse* use) : use_(use) {
        if (use_) use_->BeginRead();
    }
    void SetRecords(uint64_t records) { records_ = records; }
    ~TsrReadAccess() {
        if (!use_) return;
        try {
            use_->EndRead(records_);
        } catch (...) {
            // Only lowering the lock early can fail here (a lock file that
            // cannot be written); the access itself has ended, and the
            // unlock thread lowers the idle lock on its next round.
        }
    }
    TsrReadAccess(const TsrReadAccess&) = delete;
    TsrReadAccess& operator=(const TsrReadAccess&) = delete;

private:
    TTsrTableLockUse* use_;
    uint64_t records_ = 1;
};

}  // namespace traxel
