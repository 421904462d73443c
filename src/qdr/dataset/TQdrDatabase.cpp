/*
 * Ties a database component to its session, its disk file and the datasets that use it. The
 * session is looked up on first need; Open then either borrows the connection of another component
 * in that session or acquires the file's data object and connects an engine session of its own.
 * Datasets attach and detach, and when their count falls to zero with keepConnection_ off, the
 * component closes or, if temporary, is freed. Disconnect undoes whichever kind of open took
 * place.
 */
#include "qdr/dataset/TQdrDatabase.h"

#include <algorithm>
#include <list>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDataSet.h"
#include "qdr/dataset/TQdrSession.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"

namespace traxel {

namespace {

constexpr char kClosedText[] = "Cannot perform this operation on a closed database";
constexpr char kOpenText[] = "Cannot perform this operation on an open database";
constexpr char kNameMissing[] = "Database name missing";

// Databases made on demand for datasets that name a database nobody set up.
std::list<std::unique_ptr<TQdrDatabase>>& TemporaryDatabases() {
    static std::list<std::unique_ptr<TQdrDatabase>> list;
    return list;
}

}  // namespace

TQdrDatabase::TQdrDatabase() = default;

TQdrDatabase::~TQdrDatabase() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; closing only releases.
    }
    if (session_) session_->RemoveDatabase(this);
}

TQdrSession& TQdrDatabase::Session() {
    // Looked up once and then kept; SetSessionName clears the pointer, so the next call joins the
    // newly named session.
    if (!session_) {
        session_ = &QdrSessionByName(sessionName_);
        session_->Active = true;
        session_->AddDatabase(this);
    }
    return *session_;
}

void TQdrDatabase::CheckClosed() const {
    if (Connected()) throw EDatabaseError(kOpenText);
}

void TQdrDatabase::CheckOpen() const {
    if (!Connected()) throw EDatabaseError(kClosedText);
}

void TQdrDatabase::SetDatabaseFileName(const std::string& fileName) {
    Close();
    fileName_ = fileName;
}

void TQdrDatabase::SetDatabaseName(const std::string& name) {
    CheckClosed();
    TQdrSession& s = Session();
    TQdrDatabase* other = s.FindDatabase(name);
    // A temporary database without users gives up the name and is destroyed. It can linger at a
    // count of zero because DetachDataSet leaves it alone while keepConnection_ is on. One that
    // was set up by the program, or is still in use, blocks the change.
    if (other && other != this) {
        if (!other->Temporary || other->RefCount() > 0)
            throw EDatabaseError(FormatMessage1("Duplicate database name '%s'", name));
        ReleaseTemporaryQdrDatabase(*other);
    }
    databaseName_ = name;
}

void TQdrDatabase::SetSessionName(const std::string& name) {
    CheckClosed();
    if (session_) session_->RemoveDatabase(this);
    session_ = nullptr;
    sessionName_ = name;
}

void TQdrDatabase::SetKeepConnection(bool on) {
    keepConnection_ = on;
    if (!on && refCount_ == 0) Close();
}

TQdrDiskDatabaseData& TQdrDatabase::DiskData() {
    CheckOpen();
    return *connection_;
}

void TQdrDatabase::CreateDatabase() {
    if (databaseName_.empty() && !Temporary) throw EDatabaseError(kNameMissing);
    TQdrSession& s = Session();
    CheckClosed();
    // Open takes the same session lock, so no component of this session can acquire the file
    // between the check below and its creation.
    CriticalSectionGuard guard(s.Lock());
    if (FindDiskDatabase(fileName_))
        throw EQdrException(qdrerr::kDatabaseAlreadyOpen);
    TQdrDatabaseCreateParams params;
    params.FileName = fileName_;
    params.Password.Password = Password;
    params.MaxConnections = MaxConnections;
    params.PageSize = pageSize_;
    params.ExtentPageCount = extentPageCount_;
    params.Password.CipherNo = cipherNo_;
    TQdrDiskDatabaseData data;
    data.CreateDatabase(params);
}

void TQdrDatabase::DeleteDatabase() {
    if (databaseName_.empty()) throw EDatabaseError(kNameMissing);
    CheckClosed();
    RemoveFile(fileName_);
}

void TQdrDatabase::Open() {
    if (Connected()) return;
    if (databaseName_.empty() && !Temporary) throw EDatabaseError(kNameMissing);
    TQdrSession& s = Session();
    // A borrowed connection brings the other component's engine session with it, so both work
    // under one session ID. The return skips the file check and the reading of header values
    // below, and sharedFrom_ tells Disconnect that the session is not this component's to end.
    if (HandleShared) {
        for (TQdrDatabase* other : s.Databases()) {
            if (other == this || !other->Connected() || !SameText(other->databaseName_, databaseName_)) continue;
            connection_ = other->connection_;
            sessionID_ = other->sessionID_;
            sharedFrom_ = other;
            return;
        }
    }
    CriticalSectionGuard guard(s.Lock());
    if (!FileExists(fileName_))
        throw EDatabaseError(FormatMessage1("Database file '%s' does not exist", fileName_));
    TQdrDatabaseOpenParams params;
    params.FileName = fileName_;
    params.Password.Password = Password;
    params.MultiUser = MultiUser;
    params.Exclusive = Exclusive;
    params.ReadOnly = ReadOnly;
    std::shared_ptr<TQdrDiskDatabaseData> data = AcquireDiskDatabase(params);
    // connection_ is set only after the session is connected: if either step throws, Connected()
    // still says false.
    sessionID_ = data->ConnectSession();
    connection_ = std::move(data);
    // The requested settings give way to the actual ones, and a later Open or CreateDatabase on
    // this component starts from these values.
    ReadOnly = connection_->ReadOnly();
    MaxConnections = connection_->MaxConnections();
    const TQdrMainHeader& header = connection_->PageManager().MainHeader();
    pageSize_ = header.PageSize;
    extentPageCount_ = header.ExtentPageCount;
    cipherNo_ = connection_->PageManager().CipherNo();
    // The handler runs with the connection in place, so it can use the database, but also with the
    // session lock still held.
    if (OnNeedRepair && NeedsRepair()) OnNeedRepair(*this);
}

bool TQdrDatabase::NeedsRepair() const { return connection_ && connection_->NeedsRepair(); }

void TQdrDatabase::Close() {
    // Queries first, then the other datasets from the last attached.
    std::vector<TQdrDataSet*> order;
    // The order is built in a separate vector because DetachDataSet erases from dataSets_, which
    // would upset a loop over it. With table A, query Q and table B attached in that order, Q
    // closes first, then B, then A.
    for (TQdrDataSet* ds : dataSets_)
        if (ds->ClassName() == "TQdrQuery") order.push_back(ds);
    for (auto it = dataSets_.rbegin(); it != dataSets_.rend(); ++it)
        if ((*it)->ClassName() != "TQdrQuery") order.push_back(*it);
    for (TQdrDataSet* ds : order) ds->Close();
    Disconnect();
    // A detach that comes after this finds zero and does not count below it.
    refCount_ = 0;
}

void TQdrDatabase::Disconnect() {
    if (!connection_) return;
    // The members are cleared before the calls that can throw, so a failing rollback still leaves
    // the component closed. The local pointer keeps the data object alive until the session has
    // left it.
    std::shared_ptr<TQdrDiskDatabaseData> data = std::move(connection_);
    connection_.reset();
    int32_t session = sessionID_;
    sessionID_ = -1;
    bool shared = sharedFrom_ != nullptr;
    sharedFrom_ = nullptr;
    if (shared) return;  // a shared connection is only released
    if (inTransaction_) {
        inTransaction_ = false;
        data->RollbackSession(session);
    }
    data->DisconnectSession(session);
}

void TQdrDatabase::GetTableNames(std::vector<std::string>& names) {
    // Cleared first, so that a failed open gives an empty list and not the caller's old names.
    names.clear();
    bool wasOpen = Connected();
    try {
        Open();
        names = connection_->GetTableNames();
    } catch (const std::exception&) {
        // Errors are swallowed: the list stays as far as it got.
    }
    if (!wasOpen) {
        try {
            Close();
        } catch (const std::exception&) {
        }
    }
}

bool TQdrDatabase::TableExists(const std::string& tableName) {
    Open();
    return connection_->TableExists(tableName);
}

void TQdrDatabase::StartTransaction() {
    CheckOpen();
    if (inTransaction_) throw EDatabaseError("Database already in transaction");
    // Only the flag changes here. Cursors look at it through InTransaction() and hold back their
    // own commit after each change while it is set.
    inTransaction_ = true;
}

void TQdrDatabase::Commit(bool flush) {
    CheckOpen();
    if (!inTransaction_) throw EDatabaseError("Database is not in transaction");
    connection_->CommitSession(sessionID_, flush);
    // Reached only when the commit did not throw; after a failed commit the transaction is still
    // open and can be rolled back.
    inTransaction_ = false;
}

void TQdrDatabase::Rollback() {
    CheckOpen();
    if (!inTransaction_) throw EDatabaseError("Database is not in transaction");
    connection_->RollbackSession(sessionID_);
    inTransaction_ = false;
}

void TQdrDatabase::AttachDataSet(TQdrDataSet* ds) {
    if (std::find(dataSets_.begin(), dataSets_.end(), ds) == dataSets_.end()) dataSets_.push_back(ds);
    // Counted on each call, even for a dataset already listed: attached twice, it has one entry
    // but needs two detaches before the count is back at zero.
    ++refCount_;
}

void TQdrDatabase::DetachDataSet(TQdrDataSet* ds) {
    dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), ds), dataSets_.end());
    if (refCount_ > 0) --refCount_;
    if (refCount_ == 0 && !keepConnection_) {
        if (Temporary)
            ReleaseTemporaryQdrDatabase(*this);  // frees this object: nothing may follow
        else
            Close();
    }
}

TQdrDatabase& FindOrMakeQdrDatabase(const std::string& sessionName, const std::string& databaseName) {
    TQdrSession& s = QdrSessionByName(sessionName);
    if (TQdrDatabase* db = s.FindDatabase(databaseName)) return *db;
    auto db = std::make_unique<TQdrDatabase>();
    // The session name must come before the database name, since SetDatabaseName already looks up
    // the session and registers the component there. If a later step throws, the unique_ptr
    // destroys the component and its destructor takes it out of the session again.
    db->SetSessionName(sessionName);
    db->Temporary = true;
    db->SetDatabaseName(databaseName);
    // A database nobody set up is found by its name taken as the file.
    db->SetDatabaseFileName(databaseName);
    db->SetKeepConnection(s.KeepConnections);
    db->Session();
    TemporaryDatabases().push_back(std::move(db));
    return *TemporaryDatabases().back();
}

void ReleaseTemporaryQdrDatabase(TQdrDatabase& db) {
    auto& list = TemporaryDatabases();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->get() != &db) continue;
        // Ownership leaves the list before the entry is erased, so the destructor runs when the
        // list no longer holds the object. A database that is not in the list is left untouched.
        std::unique_ptr<TQdrDatabase> owned = std::move(*it);
        list.erase(it);
        return;  // owned is destroyed here
    }
}

}  // namespace traxel
