#pragma once
// One database file as the program sees it: settings, opening and closing,
// creating the file, and the list of datasets that use it. While open it
// holds a connection: the process-wide database data object of the file
// and a session connected to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace traxel {

class TQdrDiskDatabaseData;
class TQdrDataSet;
class TQdrSession;

// The engine version text: 5.14 with two decimals and a trailing blank.
inline constexpr char kQdrCurrentVersion[] = "5.14 ";
inline constexpr int32_t kQdrDefaultMaxConnections = 500;

class TQdrDatabase {
public:
    TQdrDatabase();
    ~TQdrDatabase();
    TQdrDatabase(const TQdrDatabase&) = delete;
    TQdrDatabase& operator=(const TQdrDatabase&) = delete;

    std::string ClassName() const { return "TQdrDatabase"; }

    bool Connected() const { return connection_ != nullptr; }
    void SetConnected(bool on) { on ? Open() : Close(); }
    std::string CurrentVersion() const { return kQdrCurrentVersion; }
    void SetCurrentVersion(const std::string&) {}  // has no effect

    const std::string& DatabaseFileName() const { return fileName_; }
    // Closes the database first.
    void SetDatabaseFileName(const std::string& fileName);
    const std::string& DatabaseName() const { return databaseName_; }
    // The database must be closed; the name must be unique in the session.
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    bool KeepConnection() const { return keepConnection_; }
    // Off closes the database when no dataset uses it.
    void SetKeepConnection(bool on);

    bool Exclusive = false;
    std::string Password;
    bool ReadOnly = false;
    bool HandleShared = false;
    int32_t MaxConnections = kQdrDefaultMaxConnections;
    bool MultiUser = false;
    bool SilentMode = false;
    bool DisableTempFiles = false;

    // Fixed at creation and handed to storage when the file is created;
    // after opening they hold what the file's headers say.
    uint16_t PageSize() const { return pageSize_; }
    uint16_t ExtentPageCount() const { return extentPageCount_; }
    uint8_t CipherNo() const { return cipherNo_; }

    void Open();
    void Close();
    // The open file was found with an interrupted commit (or written by a
    // version older than the engine reads without repair). Such a file is
    // opened all the same so that what it holds can be looked at, but a
    // program must say so: `OnNeedRepair` runs right after such an open.
    bool NeedsRepair() const;
    std::function<void(TQdrDatabase&)> OnNeedRepair;
    // Creates (or replaces) the file; the database stays closed.
    void CreateDatabase();
    void DeleteDatabase();
    // Errors are swallowed; the database is closed again if it was closed.
    void GetTableNames(std::vector<std::string>& names);
    // Opens the database if needed and leaves it open.
    bool TableExists(const std::string& tableName);

    void StartTransaction();
    void Commit(bool flush = true);
    void Rollback();
    bool InTransaction() const { return inTransaction_; }

    // --- for the datasets ---
    TQdrDiskDatabaseData& DiskData();
    int32_t SessionID() const { return sessionID_; }
    bool Temporary = false;
    void AttachDataSet(TQdrDataSet* ds);
    void DetachDataSet(TQdrDataSet* ds);
    int RefCount() const { return refCount_; }
    TQdrSession& Session();

private:
    void CheckClosed() const;
    void CheckOpen() const;
    void Disconnect();

    std::string fileName_;
    std::string databaseName_;
    std::string sessionName_;
    bool keepConnection_ = true;
    uint16_t pageSize_ = 4096;
    uint16_t extentPageCount_ = 8;
    uint8_t cipherNo_ = 0;
    TQdrSession* session_ = nullptr;
    std::shared_ptr<TQdrDiskDatabaseData> connection_;
    TQdrDatabase* sharedFrom_ = nullptr;
    int32_t sessionID_ = -1;
    bool inTransaction_ = false;
    std::vector<TQdrDataSet*> dataSets_;
    int refCount_ = 0;
};

// The database a dataset names in its session: an existing one, or a
// temporary one made on demand (freed when its last user leaves).
TQdrDatabase& FindOrMakeQdrDatabase(const std::string& sessionName, const std::string& databaseName);
void ReleaseTemporaryQdrDatabase(TQdrDatabase& db);

}  // namespace traxel
