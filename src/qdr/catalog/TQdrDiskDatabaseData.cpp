/*
 * Opens database files, shares each among the connections of the process and runs their commits
 * and rollbacks. AcquireDiskDatabase finds or opens the object through a registry of weak
 * pointers, ConnectSession and DisconnectSession count its users, and the last one to leave closes
 * the file. In between, MarkTableChanged collects the tables a session altered, and CommitSession
 * write-locks them in multi-user mode while the pages are written. Some methods call others with
 * lock_ already held, as DisconnectSession does CloseDatabase, so the code needs a critical
 * section that its owner can enter again.
 */
#include "qdr/catalog/TQdrDiskDatabaseData.h"

#include <mutex>

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/file/QdrLockRetry.h"

namespace traxel {

namespace {

TQdrCommitHook& CommitHook() {
    static TQdrCommitHook hook;
    return hook;
}

}  // namespace

void SetCommitHook(TQdrCommitHook hook) { CommitHook() = std::move(hook); }

TQdrDiskDatabaseData::TQdrDiskDatabaseData() = default;

TQdrDiskDatabaseData::~TQdrDiskDatabaseData() {
    try {
        CloseDatabase();
    } catch (...) {
        // A destructor cannot report; the file is closed all the same.
    }
}

// The page manager comes first because the others are built on a reference to it. The lock manager
// waits for OpenDatabase, which knows the number of connections and the final mode.
void TQdrDiskDatabaseData::MakeObjects() {
    pages_ = std::make_unique<TQdrDiskPageManager>();
    directory_ = std::make_unique<TQdrSystemDirectory>(*pages_);
    sessions_ = std::make_unique<TQdrActiveSessionsFile>(*pages_);
    tableList_ = std::make_unique<TQdrTableListFile>(*pages_);
}

void TQdrDiskDatabaseData::DropObjects() {
    try {
        lockManager_.reset();
    } catch (...) {
        // Locks still counted belong to sessions that are going away with
        // the file; closing the file releases their byte-range locks.
    }
    tableList_.reset();
    sessions_.reset();
    directory_.reset();
    if (pages_) {
        try {
            if (pages_->IsOpen()) pages_->CloseDatabaseFile();
        } catch (...) {
            // The page manager is given up even when closing fails, so IsOpen turns false and the
            // object can be opened again; the caller still gets the error.
            pages_.reset();
            throw;
        }
        pages_.reset();
    }
}

void TQdrDiskDatabaseData::CheckOpen() const {
    if (!pages_ || !pages_->IsOpen()) throw EQdrException(qdrerr::kFileNotOpenedObjectID);
}

void TQdrDiskDatabaseData::CreateDatabase(const TQdrDatabaseCreateParams& params) {
    CriticalSectionGuard guard(lock_);
    if (IsOpen()) throw EQdrException(qdrerr::kFileInUseCreate, {params.FileName});
    MakeObjects();
    try {
        pages_->CreateDatabaseFile(params.FileName, params.Password, params.ExtentPageCount, params.PageSize);
        directory_->CreateDirectory();
        int32_t sessionsStart = sessions_->Create(params.MaxConnections);
        int32_t tableListStart = tableList_->CreateTableList();
        directory_->AddEntry(TQdrDirectoryEntryKind::ActiveSessions, sessionsStart);
        directory_->AddEntry(TQdrDirectoryEntryKind::TableList, tableListStart);
        directory_->SaveDirectory();
        pages_->Commit(kSystemSession);
    } catch (...) {
        // Errors of the clean-up are swallowed so that the caller sees the one that made the
        // creation fail.
        try {
            if (pages_->IsOpen()) pages_->Rollback(kSystemSession);
        } catch (...) {
        }
        try {
            DropObjects();
        } catch (...) {
        }
        throw;
    }
    DropObjects();
}

void TQdrDiskDatabaseData::OpenDatabase(const TQdrDatabaseOpenParams& params) {
    CriticalSectionGuard guard(lock_);
    if (IsOpen()) throw EQdrException(qdrerr::kFileInUseOpen, {params.FileName});
    MakeObjects();
    try {
        // Opening may change these three, so they are copies, and the fields below are set from
        // them instead of from params.
        bool multiUser = params.MultiUser, readOnly = params.ReadOnly, needsRepair = false;
        pages_->OpenDatabaseFile(params.FileName, params.Password, multiUser, params.Exclusive, needsRepair, readOnly);
        pages_->MultiUser = multiUser;
        directory_->LoadDirectory();
        int32_t sessionsStart = directory_->FindEntry(TQdrDirectoryEntryKind::ActiveSessions);
        int32_t tableListStart = directory_->FindEntry(TQdrDirectoryEntryKind::TableList);
        if (sessionsStart < 0 || tableListStart < 0) throw EQdrException(qdrerr::kInvalidDatabaseFormat);
        sessions_->Open(sessionsStart);
        tableList_->OpenTableList(tableListStart);
        tableList_->LoadTableList();
        // Table locks matter between sessions of a shared file only; a
        // single-user or exclusive database grants every request at once.
        lockManager_ = std::make_unique<TQdrDatabaseTableLockManager>(*pages_, sessions_->MaxConnections(),
                                                                       params.Exclusive || !multiUser);
        fileName_ = params.FileName;
        multiUser_ = multiUser;
        requestedMultiUser_ = params.MultiUser;
        exclusive_ = params.Exclusive;
        readOnly_ = readOnly;
        needsRepair_ = needsRepair;
        connections_ = 0;
        allSessionsLocked_ = false;
        changedTables_.clear();
    } catch (...) {
        try {
            DropObjects();
        } catch (...) {
        }
        throw;
    }
}

void TQdrDiskDatabaseData::CloseDatabase() {
    CriticalSectionGuard guard(lock_);
    // The slots are unlocked while the sessions file and its pages still exist; a failure here
    // must not stop the close.
    if (allSessionsLocked_ && sessions_) {
        allSessionsLocked_ = false;
        try {
            sessions_->UnlockAllSessions();
        } catch (...) {
        }
    }
    if (pages_ && pages_->IsOpen()) {
        try {
            pages_->Rollback(kSystemSession);
        } catch (...) {
        }
    }
    connections_ = 0;
    changedTables_.clear();
    DropObjects();
}

int32_t TQdrDiskDatabaseData::ConnectSession() {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    int32_t session = 0;
    if (multiUser_) {
        session = sessions_->ConnectSession();
    } else if (connections_ == 0) {
        // The first single-user connection locks the slots; later ones share session 0 and the
        // same locks. Failing to get them is not an error but makes the database read-only until
        // it is opened again.
        allSessionsLocked_ = sessions_->LockAllSessions();
        if (!allSessionsLocked_) readOnly_ = true;
    }
    ++connections_;
    return session;
}

void TQdrDiskDatabaseData::DisconnectSession(int32_t session) {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    if (connections_ <= 0) return;
    // Lowered before the locks are released, so that a failure there still lets the last
    // connection close the file.
    --connections_;
    changedTables_.erase(session);
    try {
        if (multiUser_) {
            // Table locks are held under the session number, so they go before the slot is given
            // back.
            lockManager_->UnlockAllTables(session);
            sessions_->DisconnectSession(session);
        } else if (connections_ == 0 && allSessionsLocked_) {
            allSessionsLocked_ = false;
            sessions_->UnlockAllSessions();
        }
    } catch (...) {
        if (connections_ == 0) CloseDatabase();
        throw;
    }
    if (connections_ == 0) CloseDatabase();
}

int32_t TQdrDiskDatabaseData::GetNextObjectID() {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    return pages_->GetNextObjectID();
}

void TQdrDiskDatabaseData::LockDatabaseTables() {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    if (!RetryLock(kDatabaseTablesLockRetry, [&] { return pages_->TryLockDatabaseTables(); }))
        throw EQdrException(qdrerr::kDatabaseTablesLocked);
}

void TQdrDiskDatabaseData::UnlockDatabaseTables() {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    if (!pages_->UnlockDatabaseTables()) throw EQdrException(qdrerr::kCannotUnlockDatabaseTables);
}

void TQdrDiskDatabaseData::MarkTableChanged(int32_t session, int32_t locksPage) {
    CriticalSectionGuard guard(lock_);
    changedTables_[session].insert(locksPage);
}

void TQdrDiskDatabaseData::CheckWritable() const {
    if (readOnly_) throw EQdrException(qdrerr::kDataSetReadOnlyPost);
}

void TQdrDiskDatabaseData::CommitSession(int32_t session, bool flush) {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    // Nothing of a read-only database reaches its file.
    if (readOnly_ && pages_->HasPendingChanges(session)) CheckWritable();
    std::vector<int32_t> locked;
    // The list holds just the locks obtained so far: with three tables and a failure on the
    // second, only the first is released.
    auto releaseLocks = [&] {
        for (int32_t page : locked) lockManager_->UnlockTable(session, page, tlWrite);
    };
    if (multiUser_ && session >= 0) {
        // The set yields pages in ascending order, so two sessions that changed tables 12 and 40
        // both ask for 12 first, and neither holds one while waiting for the other's.
        for (int32_t page : changedTables_[session]) {
            if (!lockManager_->LockTable(session, page, tlWrite, kCommitWriteLockRetry)) {
                releaseLocks();
                throw EQdrException(qdrerr::kCommitLocksFailed);
            }
            locked.push_back(page);
        }
    }
    try {
        // The hook runs with the table locks held and inside the try, so when it throws the locks
        // are released and nothing has been committed.
        if (CommitHook() && pages_->HasPendingChanges(session)) CommitHook()(session);
        pages_->Commit(session);
        if (flush) pages_->FlushFileBuffers();
    } catch (...) {
        releaseLocks();
        throw;
    }
    releaseLocks();
    // Reached on success alone: after a failed lock or commit the set stays for another try or a
    // rollback.
    changedTables_.erase(session);
}

void TQdrDiskDatabaseData::RollbackSession(int32_t session) {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    changedTables_.erase(session);
    pages_->Rollback(session);
}

void TQdrDiskDatabaseData::FlushDatabase() {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    pages_->FlushFileBuffers();
}

void TQdrDiskDatabaseData::TruncateFreeTail() {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    // Taken before the try, so the unlock runs just when the lock is held. It keeps pages from
    // being allocated in the tail while the file is cut.
    pages_->LockAllocation(qdrerr::kDatabaseLockedOpen);
    try {
        pages_->FreeSpaceManager()->TruncateFreeTail();
    } catch (...) {
        pages_->UnlockAllocation();
        throw;
    }
    pages_->UnlockAllocation();
}

std::shared_ptr<TQdrDiskTableData> TQdrDiskDatabaseData::AcquireTable(const std::string& name) {
    CriticalSectionGuard guard(lock_);
    std::string upper = AnsiUpperCase(name);
    std::shared_ptr<TQdrDiskTableData> found;
    std::vector<std::weak_ptr<TQdrDiskTableData>> alive;
    // One pass both looks for the name and drops tables that nobody holds any more; the list
    // itself keeps no table alive.
    for (auto& weak : tables_) {
        auto table = weak.lock();
        if (!table) continue;
        alive.push_back(table);
        if (!found && AnsiUpperCase(table->TableName()) == upper) found = table;
    }
    if (!found) {
        found = std::make_shared<TQdrDiskTableData>(*this, name);
        alive.push_back(found);
    }
    tables_ = std::move(alive);
    return found;
}

std::vector<std::string> TQdrDiskDatabaseData::GetTableNames() {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    tableList_->LoadTableList();
    std::vector<std::string> names;
    tableList_->GetTableNames(names);
    return names;
}

bool TQdrDiskDatabaseData::TableExists(const std::string& name) {
    CriticalSectionGuard guard(lock_);
    CheckOpen();
    tableList_->LoadTableList();
    return tableList_->TableExists(name);
}

namespace {

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, std::weak_ptr<TQdrDiskDatabaseData>>& Registry() {
    static std::map<std::string, std::weak_ptr<TQdrDiskDatabaseData>> registry;
    return registry;
}

// Different spellings of one path must give one key, or the process would open the file twice. A
// name without a canonical path is used as it stands.
std::string RegistryKey(const std::string& fileName) {
    std::string canonical = CanonicalPath(fileName);
    return canonical.empty() ? fileName : canonical;
}

}  // namespace

std::shared_ptr<TQdrDiskDatabaseData> FindDiskDatabase(const std::string& fileName) {
    std::lock_guard<std::mutex> guard(RegistryMutex());
    auto it = Registry().find(RegistryKey(fileName));
    if (it == Registry().end()) return nullptr;
    auto db = it->second.lock();
    // The last disconnection closes the database while others may still hold the pointer, so a
    // live object does not prove an open file.
    return db && db->IsOpen() ? db : nullptr;
}

std::shared_ptr<TQdrDiskDatabaseData> AcquireDiskDatabase(const TQdrDatabaseOpenParams& params) {
    // Held through OpenDatabase, so two threads asking for the same file cannot both open it.
    std::lock_guard<std::mutex> guard(RegistryMutex());
    std::string key = RegistryKey(params.FileName);
    auto& slot = Registry()[key];
    if (auto db = slot.lock(); db && db->IsOpen()) {
        // Requests are compared, not outcomes: an open that asked for multi-user may have been
        // turned single-user, yet a second multi-user request still matches.
        if (db->RequestedMultiUser() != params.MultiUser)
            throw EQdrException(qdrerr::kMixedUserModes);
        return db;
    }
    auto db = std::make_shared<TQdrDiskDatabaseData>();
    db->OpenDatabase(params);
    // Stored after a successful open; a failed one leaves the slot as it was, and the next call
    // tries again.
    slot = db;
    return db;
}

}  // namespace traxel
