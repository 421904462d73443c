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
    : FDb(db), FTableName(tableName), FLockFile(db.Connection()), FLocking(FLockFile, tableName) {
    FLockFile.SetTableLockRounds(db.TableLockWaitRounds);
    FLockFile.Register(db.LockBaseName(tableName));
    try {
        db.UnlockThread().Add(&FLocking);
        FInUnlockThread = true;
    } catch (...) {
        FLockFile.Unregister();
        throw;
    }
}

TTsrTableLockUse::~TTsrTableLockUse() {
    // The unlock thread must not visit the table any more before its lock
    // goes; then the lock is given up and the connection leaves the file.
    if (FInUnlockThread) FDb.UnlockThread().Remove(&FLocking);
    try {
        FLocking.ReleaseAll();
    } catch (...) {
        // Unregistering below frees the lock all the same.
    }
    try {
        FLockFile.Unregister();
    } catch (...) {
        // A slot left behind is freed by the next user that finds it dead.
    }
}

bool TTsrTableLockUse::OthersRegistered() { return FLockFile.Users().size() > 1; }

void TTsrTableLockUse::BeginSoleUse() {
    const int rounds = FLockFile.TableLockRounds();
    for (int round = 0;; ++round) {
        FLockFile.RemoveDeadConnections();
        if (!OthersRegistered()) {
            FLocking.BeginWrite();  // waits for readers to finish their access
            // Somebody may have registered while we waited for the lock.
            if (!OthersRegistered()) return;
            FLocking.EndWrite();
            FLocking.Lower();
        }
        if (round >= rounds) throw ETsrEngine(tsr_reason::TableLocked, FTableName);
        std::this_thread::sleep_for(std::chrono::milliseconds(kSoleUsePauseMs));
    }
}

void TTsrTableLockUse::EndSoleUse() {
    FLocking.EndWrite();
    FLocking.Lower();
}

}  // namespace traxel
