#include "tsr/dataset/TTsrTableLockUse.h"

#include <chrono>
#include <thread>

#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"

namespace traxel {

namespace {
constexpr int kSoleUsePauseMs = 5;
}

TTsrTableLockUse::TTsrTableLockUse(TTsrDatabase& db, const std::string& tableName)
    : db_(db), tableName_(tableName), lockFile_(db.Connection()), locking_(lockFile_, tableName) {
    lockFile_.SetTableLockRounds(db.TableLockWaitRounds);
    lockFile_.Register(db.LockBaseName(tableName));
    try {
        db.UnlockThread().Add(&locking_);
        inUnlockThread_ = true;
    } catch (...) {
        lockFile_.Unregister();
        throw;
    }
}

TTsrTableLockUse::~TTsrTableLockUse() {
    // The unlock thread must not visit the table any more before its lock
    // goes; then the lock is given up and the connection leaves the file.
    if (inUnlockThread_) db_.UnlockThread().Remove(&locking_);
    try {
        locking_.ReleaseAll();
    } catch (...) {
        // Unregistering below frees the lock all the same.
    }
    try {
        lockFile_.Unregister();
    } catch (...) {
        // A slot left behind is freed by the next user that finds it dead.
    }
}

bool TTsrTableLockUse::OthersRegistered() { return lockFile_.Users().size() > 1; }

void TTsrTableLockUse::BeginSoleUse() {
    const int rounds = lockFile_.TableLockRounds();
    for (int round = 0;; ++round) {
        lockFile_.RemoveDeadConnections();
        if (!OthersRegistered()) {
            locking_.BeginWrite();  // waits for readers to finish their access
            // Somebody may have registered while we waited for the lock.
            if (!OthersRegistered()) return;
            locking_.EndWrite();
            locking_.Lower();
        }
        if (round >= rounds) throw ETsrEngine(tsr_reason::TableLocked, tableName_);
        std::this_thread::sleep_for(std::chrono::milliseconds(kSoleUsePauseMs));
    }
}

void TTsrTableLockUse::EndSoleUse() {
    locking_.EndWrite();
    locking_.Lower();
}

}  // namespace traxel
