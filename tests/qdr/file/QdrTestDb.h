#pragma once
// Small helpers for the storage tests: a database file with the catalogue's
// skeleton (system directory, active sessions file, table list) made through
// the storage classes, and a reopen helper.
#include <memory>
#include <string>

#include "qdr/errors/EQdrException.h"
#include "qdr/multiuser/TQdrActiveSessionsFile.h"
#include "qdr/file/TQdrDiskPageManager.h"
#include "qdr/multiuser/TQdrInternalDBTransactedAccessFile.h"
#include "qdr/file/QdrLockRetry.h"
#include "support/QdrFixtures.h"

namespace traxel::qdrtest {

struct SkeletonPages {
    int32_t Directory = -1;
    int32_t Sessions = -1;
    int32_t TableList = -1;
};

// Creates a database file the way a new database is laid out: the system
// directory, the active sessions file and the table list made in the
// system session and committed; the file is closed afterwards.
inline SkeletonPages CreateSkeletonDatabase(const std::string& path, int32_t maxConnections = 500,
                                            uint16_t pageSize = 4096, uint16_t extentPageCount = 8) {
    TQdrDiskPageManager pm;
    pm.CreateDatabaseFile(path, TQdrPasswordRecord{}, extentPageCount, pageSize);
    SkeletonPages pages;
    TQdrInternalDBTransactedAccessFile dir(pm, ptFileSystemDirectory);
    pages.Directory = dir.Create(kSystemSession);
    TQdrActiveSessionsFile sessions(pm);
    pages.Sessions = sessions.Create(maxConnections);
    TQdrInternalDBTransactedAccessFile list(pm, ptTableList);
    pages.TableList = list.Create(kSystemSession);
    pm.Commit(kSystemSession);
    pm.CloseDatabaseFile();
    return pages;
}

struct OpenResult {
    bool MultiUser;
    bool NeedsRepair = false;
    bool ReadOnly = false;
};

inline std::unique_ptr<TQdrDiskPageManager> OpenDatabase(const std::string& path, OpenResult& r,
                                                         bool exclusive = false) {
    auto pm = std::make_unique<TQdrDiskPageManager>();
    pm->OpenDatabaseFile(path, TQdrPasswordRecord{}, r.MultiUser, exclusive, r.NeedsRepair, r.ReadOnly);
    return pm;
}

inline std::unique_ptr<TQdrDiskPageManager> OpenDatabase(const std::string& path, bool multiUser = true,
                                                         bool exclusive = false) {
    OpenResult r{multiUser};
    return OpenDatabase(path, r, exclusive);
}

// Keeps lock waits short while a test runs.
struct ShortLockWaits {
    explicit ShortLockWaits(int attempts = 3, int delayMs = 2) { SetLockRetryLimitForTests(attempts, delayMs); }
    ~ShortLockWaits() { SetLockRetryLimitForTests(0, 0); }
};

using ::qdrtest::NativeErrorOf;

}  // namespace traxel::qdrtest
