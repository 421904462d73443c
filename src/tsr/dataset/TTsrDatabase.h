#pragma once
// A connection to one Tessera database: a folder of table files, or one
// single-file container. Tables of the database reach their files through
// the connection's file system; the connection keeps the session's last
// error, from which failed calls build their exceptions.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tsr/errors/TTsrLastError.h"
#include "tsr/index/TTsrLanguageDriverSession.h"
#include "tsr/fs/TfsFileSystem.h"
#include "tsr/locks/TTsrLockFile.h"
#include "tsr/locks/TTsrUnlockThread.h"

namespace traxel {

class TTsrTable;

enum class TTsrDatabaseType { dbtDirectory, dbtSingleFile };
enum class TTsrFlushMode { tfmDefault, tfmSecure, tfmFast };

// Asked for a table password when a table refuses the one given: sets the
// new password and whether to try again.
using TTsrPasswordEvent = std::function<void(TTsrTable& table, std::string& password, bool& retry)>;

class TTsrDatabase {
public:
    using NotifyEvent = std::function<void(TTsrDatabase&)>;

    TTsrDatabase();
    ~TTsrDatabase();
    TTsrDatabase(const TTsrDatabase&) = delete;
    TTsrDatabase& operator=(const TTsrDatabase&) = delete;

    std::string ClassName() const { return "TTsrDatabase"; }

    std::string Name;  // the component name
    bool AutoDatabaseName = false;
    std::string DatabaseName;
    std::string Location;
    std::string PrivateDir;
    bool Exclusive = false;
    bool ReadOnly = false;
    TTsrDatabaseType DatabaseType = TTsrDatabaseType::dbtDirectory;
    TTsrFlushMode FlushMode = TTsrFlushMode::tfmDefault;
    int IndexPageSize = 4096;
    int BlobBlockSize = 512;
    NotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;
    TTsrPasswordEvent OnPassword;

    void Open();
    void Close();
    bool Connected() const { return fileSystem_ != nullptr; }
    void SetConnected(bool on) { on ? Open() : Close(); }

    // The names of the database's tables (data files without ".dat",
    // relation tables with ".rel"), in the order the file system lists them.
    // With systemTables the list is only cleared.
    void GetTableNames(std::vector<std::string>& list, bool systemTables = false);

    // The file system the tables live in; the folder linked BLOB names and
    // external files resolve against.
    TfsFileSystem* FileSystem() const { return fileSystem_.get(); }
    const std::string& Folder() const { return folder_; }
    TTsrLastError& LastError() { return lastError_; }
    // The session's string order for index keys: the first table opened
    // fixes its language driver.
    TTsrLanguageDriverSession& LanguageDrivers();

    // Identity of this session towards the tables' lock files.
    const TTsrConnection& Connection() const { return connection_; }
    // Rounds of 5 ms that a table waits for a lock another connection holds.
    int TableLockWaitRounds = 4000;
    // The session's share of the process-wide page cache, announced while
    // connected. Tables are read in long runs: 1 MB lets a read run ahead
    // by the full 16 tiles (a run may take an eighth of the limit) and
    // holds the index pages of a keyed search; more only raised the
    // converter's peak memory without making it faster.
    static constexpr int64_t kSessionCacheKB = 1024;
    // The session's unlock thread, started by the first table that shares
    // its table with other connections; stopped when the database closes.
    TTsrUnlockThread& UnlockThread();
    // Base name of a table's lock and move files: beside the single file
    // ("<file without extension>!<table>") or in the table's folder.
    std::string LockBaseName(const std::string& tableName) const;

    // Datasets of this database register while they are open, so Close can
    // close them first.
    void AttachTable(TTsrTable* table);
    void DetachTable(TTsrTable* table);
    // The open tables of this connection (Close closes them first).
    int DataSetCount() const { return int(tables_.size()); }

    // The database of this process with the given DatabaseName, or nullptr.
    static TTsrDatabase* FindByName(const std::string& databaseName);

private:
    int16_t OpenLocation(bool readOnly, bool exclusive);
    void Fire(NotifyEvent& e) {
        if (e) e(*this);
    }

    std::unique_ptr<TfsFileSystem> fileSystem_;
    bool cacheAnnounced_ = false;
    std::string folder_;
    TTsrLastError lastError_;
    std::vector<TTsrTable*> tables_;
    TTsrConnection connection_;
    std::unique_ptr<TTsrUnlockThread> unlockThread_;
    std::unique_ptr<TTsrLanguageDriverSession> languageDrivers_;  // per connection
};

}  // namespace traxel
