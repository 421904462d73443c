#pragma once
// One open database file of the process: its page manager, system
// directory, active sessions file, table list and table lock manager.
// Creating a database lays out the catalogue; opening one finds it through
// the system directory. Catalogue changes run in the system session under
// the database-tables lock; every operation holds this object's critical
// section.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/TCriticalSection.h"
#include "qdr/multiuser/TQdrActiveSessionsFile.h"
#include "qdr/file/TQdrDiskPageManager.h"
#include "qdr/catalog/TQdrSystemDirectory.h"
#include "qdr/catalog/TQdrTableListFile.h"
#include "qdr/multiuser/TQdrDatabaseTableLockManager.h"

namespace traxel {

class TQdrDiskTableData;

// A process-wide hook (for tests) called when a session's changes are about
// to be committed, before anything of the commit reaches the file. It may
// throw, as a failing commit would, or wait, so that a test can look at the
// file from another process while an operation stands between its changes
// and their commit.
using TQdrCommitHook = std::function<void(int32_t session)>;
void SetCommitHook(TQdrCommitHook hook);

struct TQdrDatabaseCreateParams {
    std::string FileName;
    TQdrPasswordRecord Password;
    uint16_t ExtentPageCount = qdrfile::kDefaultExtentPageCount;
    uint16_t PageSize = qdrfile::kDefaultPageSize;
    int32_t MaxConnections = kDefaultMaxConnections;
};

struct TQdrDatabaseOpenParams {
    std::string FileName;
    TQdrPasswordRecord Password;
    bool MultiUser = false;
    bool Exclusive = false;
    bool ReadOnly = false;
};

class TQdrDiskDatabaseData {
public:
    TQdrDiskDatabaseData();
    ~TQdrDiskDatabaseData();
    TQdrDiskDatabaseData(const TQdrDiskDatabaseData&) = delete;
    TQdrDiskDatabaseData& operator=(const TQdrDiskDatabaseData&) = delete;

    // Creates the file (replacing an existing one) with an empty catalogue:
    // system directory (page 2), active sessions file, table list. The
    // database is closed again afterwards.
    void CreateDatabase(const TQdrDatabaseCreateParams& params);
    // Opens the file and its catalogue; any failure closes what was opened.
    void OpenDatabase(const TQdrDatabaseOpenParams& params);
    void CloseDatabase();
    bool IsOpen() const { return pages_ && pages_->IsOpen(); }

    // Multi-user: a session slot of the sessions file. Single-user: session
    // 0; the first connection locks every slot, or makes the database
    // read-only for this process when another process holds one. The last
    // disconnection closes the database.
    int32_t ConnectSession();
    void DisconnectSession(int32_t session);
    int ConnectionCount() const { return connections_; }

    int32_t GetNextObjectID();
    // 4500 attempts 20 ms apart; "Database tables are locked".
    void LockDatabaseTables();
    void UnlockDatabaseTables();
    // Multi-user: takes a write lock on every table the session changed,
    // commits, flushes when asked and releases the locks.
    void CommitSession(int32_t session, bool flush);
    void RollbackSession(int32_t session);
    void FlushDatabase();
    void TruncateFreeTail();
    // Remembers that the session changed the table whose locks file starts
    // at locksPage (for the commit's table locks).
    void MarkTableChanged(int32_t session, int32_t locksPage);

    // The one table object of the process for that table name (letter case
    // ignored), shared by every cursor so that they see one another's
    // opens; made on first use.
    std::shared_ptr<TQdrDiskTableData> AcquireTable(const std::string& name);

    // Table names in creation order, reread from the file.
    std::vector<std::string> GetTableNames();
    bool TableExists(const std::string& name);

    TQdrDiskPageManager& PageManager() { return *pages_; }
    TQdrSystemDirectory& Directory() { return *directory_; }
    TQdrActiveSessionsFile& Sessions() { return *sessions_; }
    TQdrTableListFile& TableList() { return *tableList_; }
    TQdrDatabaseTableLockManager& LockManager() { return *lockManager_; }
    TCriticalSection& Lock() { return lock_; }
    bool MultiUser() const { return multiUser_; }
    // The mode the first connection asked for (exclusive or read-only
    // opening may have turned multi-user off).
    bool RequestedMultiUser() const { return requestedMultiUser_; }
    bool ReadOnly() const { return readOnly_; }
    // Every change of a read-only database (opened so, or made so because
    // another process holds the file in single-user mode) is refused with
    // the dataset's read-only error before anything is written.
    void CheckWritable() const;
    bool Exclusive() const { return exclusive_; }
    bool NeedsRepair() const { return needsRepair_; }
    const std::string& FileName() const { return fileName_; }
    int32_t MaxConnections() const { return sessions_ ? sessions_->MaxConnections() : 0; }

private:
    void MakeObjects();
    void DropObjects();
    void CheckOpen() const;

    std::unique_ptr<TQdrDiskPageManager> pages_;
    std::unique_ptr<TQdrSystemDirectory> directory_;
    std::unique_ptr<TQdrActiveSessionsFile> sessions_;
    std::unique_ptr<TQdrTableListFile> tableList_;
    std::unique_ptr<TQdrDatabaseTableLockManager> lockManager_;
    TCriticalSection lock_;
    std::string fileName_;
    bool multiUser_ = false;
    bool requestedMultiUser_ = false;
    bool exclusive_ = false;
    bool readOnly_ = false;
    bool needsRepair_ = false;
    bool allSessionsLocked_ = false;
    int connections_ = 0;
    std::map<int32_t, std::set<int32_t>> changedTables_;
    std::vector<std::weak_ptr<TQdrDiskTableData>> tables_;
};

// The process keeps one database data object per file (by canonical path);
// further connections of the process share it and must use the same
// multi-user setting ("Cannot open database in multi-user and signle-user
// mode at the same time").
std::shared_ptr<TQdrDiskDatabaseData> AcquireDiskDatabase(const TQdrDatabaseOpenParams& params);
// The shared object for the file when the process has it open, else null.
std::shared_ptr<TQdrDiskDatabaseData> FindDiskDatabase(const std::string& fileName);

}  // namespace traxel
