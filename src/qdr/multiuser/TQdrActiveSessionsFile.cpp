/*
 * Hands out session numbers as byte-range locks and lets a single-user opening claim the whole
 * range at once. Each operation on the byte locks first takes the file lock as a mutex, with
 * retries, then works on the bytes and gives the mutex back. Connecting and single-user opening
 * exclude each other because both need bytes of the same range.
 */
#include "qdr/multiuser/TQdrActiveSessionsFile.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/QdrLockRetry.h"
#include "qdr/file/QdrPageFormat.h"

namespace traxel {

using namespace qdrerr;

TQdrActiveSessionsFile::TQdrActiveSessionsFile(TQdrDiskPageManager& pages)
    : TQdrInternalDBDirectAccessFile(pages, ptActiveSessionList) {}

void TQdrActiveSessionsFile::TakeMutex(const qdrerr::TQdrError& locked) {
    CheckOpen("LockFile");
    if (!RetryLock(kSessionsMutexRetry, [&] { return LockFile(); }))
        throw EQdrException(locked);
}

void TQdrActiveSessionsFile::ReleaseMutex(const qdrerr::TQdrError& notUnlocked) {
    if (!UnlockFile()) throw EQdrException(notUnlocked);
}

int32_t TQdrActiveSessionsFile::ConnectSession() {
    TakeMutex(kSessionsLockedConnect);
    int32_t session = -1;
    try {
        for (int32_t i = 0; i < GetSize(); ++i) {
            if (LockByte(i)) {
                session = i;
                break;
            }
        }
    } catch (...) {
        // Plain UnlockFile rather than ReleaseMutex, so a false result here does not replace the
        // original error.
        UnlockFile();
        throw;
    }
    ReleaseMutex(kCannotUnlockSessionsConnect);
    if (session < 0) throw EQdrException(qdrerr::kMaxConnections);
    return session;
}

void TQdrActiveSessionsFile::DisconnectSession(int32_t sessionNo) {
    TakeMutex(kSessionsLockedDisconnect);
    bool ok = false;
    try {
        ok = sessionNo >= 0 && sessionNo < GetSize() && UnlockByte(sessionNo);
    } catch (...) {
        UnlockFile();
        throw;
    }
    ReleaseMutex(kCannotUnlockSessionsDisconnect);
    // Raised only once the mutex is given back, so a session number out of range does not leave
    // the file locked.
    if (!ok) throw EQdrException(qdrerr::kCannotDisconnect);
}

bool TQdrActiveSessionsFile::LockAllSessions() {
    TakeMutex(kSessionsLockedLockAll);
    bool ok = false;
    try {
        ok = !IsRegionLocked(0, GetSize()) && LockRegion(0, GetSize());
    } catch (...) {
        UnlockFile();
        throw;
    }
    ReleaseMutex(kCannotUnlockSessionsLockAll);
    allLocked_ = ok;
    return ok;
}

void TQdrActiveSessionsFile::UnlockAllSessions() {
    // Without a successful LockAllSessions there is no region to give back.
    if (!allLocked_) return;
    TakeMutex(kSessionsLockedUnlockAll);
    try {
        UnlockRegion(0, GetSize());
    } catch (...) {
        UnlockFile();
        throw;
    }
    allLocked_ = false;
    ReleaseMutex(kCannotUnlockSessionsUnlockAll);
}

}  // namespace traxel
