#include "qdr/sql/TQdrCatalogSQLTarget.h"

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/sql/TQdrEngineTableDefs.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/multiuser/TQdrDatabaseTableLockManager.h"

namespace traxel {

namespace {

constexpr char kNotInTransactionText[] = "Database is not in transaction";

[[noreturn]] void NotCarried(const char* what) { throw EQdrException(qdrerr::kNotCarried, {what}); }

// A table opened by a cursor of the session for the lifetime of the object.
// It is the database's one table object for that name, so what a statement
// changes (an index added, the records emptied) is what every dataset of the
// process that has the table open sees, and a table open elsewhere cannot
// be dropped under it.
class OpenedTable {
public:
    OpenedTable(TQdrDiskDatabaseData& db, const std::string& name, int32_t session)
        : table_(db.AcquireTable(name)), session_(session) {
        table_->OpenTable(session_, false);
    }
    ~OpenedTable() {
        try {
            table_->CloseTable(session_);
        } catch (...) {
            // Closing releases locks only; an error here must not hide the
            // error that ended the work.
        }
    }
    OpenedTable(const OpenedTable&) = delete;
    OpenedTable& operator=(const OpenedTable&) = delete;
    TQdrDiskTableData& operator*() { return *table_; }
    TQdrDiskTableData* operator->() { return table_.get(); }

private:
    std::shared_ptr<TQdrDiskTableData> table_;
    int32_t session_;
};

// The write lock (type 4) on a table for the lifetime of the object, as a
// record change outside a transaction takes it; nothing in single-user mode.
class TableWriteLock {
public:
    TableWriteLock(TQdrDiskDatabaseData& db, int32_t session, int32_t locksPage)
        : db_(db), session_(session), locksPage_(locksPage) {
        if (!db_.MultiUser()) return;
        if (!db_.LockManager().LockTable(session_, locksPage_, tlWrite, kCommitWriteLockRetry))
            throw EQdrException(qdrerr::kCommitLocksFailed);
        held_ = true;
    }
    ~TableWriteLock() {
        if (!held_) return;
        try {
            db_.LockManager().UnlockTable(session_, locksPage_, tlWrite);
        } catch (...) {
            // The session's end releases what is left.
        }
    }
    TableWriteLock(const TableWriteLock&) = delete;
    TableWriteLock& operator=(const TableWriteLock&) = delete;

private:
    TQdrDiskDatabaseData& db_;
    int32_t session_;
    int32_t locksPage_;
    bool held_ = false;
};

// The table's exclusive hold for the session for the lifetime of the object.
class ExclusiveHold : public TQdrSQLTableHold {
public:
    ExclusiveHold(TQdrDiskDatabaseData& db, const std::string& name, int32_t session)
        : table_(db.AcquireTable(name)), session_(session) {
        table_->HoldExclusively(session_);
    }
    ~ExclusiveHold() override {
        try {
            table_->EndExclusiveHold(session_);
        } catch (...) {
            // The session's end releases what is left.
        }
    }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    std::shared_ptr<TQdrDiskTableData> table_;
    int32_t session_;
};

TQdrAdvIndexDef AdvIndexFromEngine(const TQdrIndexDef& def) {
    TQdrAdvIndexDef out;
    out.Name = def.Name;
    std::vector<std::string> fields, desc, caseIns;
    std::string lengths;
    for (const auto& c : def.Columns) {
        fields.push_back(c.Name);
        if (c.Descending) desc.push_back(c.Name);
        if (c.CaseInsensitive) caseIns.push_back(c.Name);
        lengths += (lengths.empty() ? "" : ";") + std::to_string(c.MaxIndexedLength);
    }
    out.Fields = JoinFieldList(fields);
    out.DescFields = JoinFieldList(desc);
    out.CaseInsFields = JoinFieldList(caseIns);
    out.MaxIndexedLengths = lengths;
    out.Options.Primary = def.Primary;
    out.Options.Unique = def.Unique;
    return out;
}

}  // namespace

TQdrCatalogSQLTarget::TQdrCatalogSQLTarget(TQdrDiskDatabaseData& db, int32_t session) : db_(db), session_(session) {}

const std::string& TQdrCatalogSQLTarget::CheckedName(const TQdrSQLTableRef& table) const {
    // A script runs against its own database: a reference to another file
    // would let a script text open or create any file the process can reach.
    if (!table.DatabaseFileName.empty())
        throw EQdrException(qdrerr::kExternalDatabase, {table.DatabaseFileName});
    return table.TableName;
}

bool TQdrCatalogSQLTarget::TableExists(const TQdrSQLTableRef& table) {
    try {
        return table.DatabaseFileName.empty() && db_.TableExists(table.TableName);
    } catch (const std::exception&) {
        return false;
    }
}

void TQdrCatalogSQLTarget::CreateTable(const TQdrSQLTableRef& table, TQdrAdvFieldDefs& fields,
                                       TQdrAdvIndexDefs& indexes) {
    const std::string& name = CheckedName(table);
    RefuseInTransaction("CreateTable", qdrerr::kCreateTableInTransaction);
    TQdrEngineTableDefs defs;
    BuildEngineDefinitions(name, fields, indexes, defs);
    // Creating a table replaces one of that name.
    if (db_.TableExists(name)) db_.AcquireTable(name)->DropTable(session_);
    db_.AcquireTable(name)->CreateTable(defs.Fields, defs.Indexes, defs.Constraints);
}

void TQdrCatalogSQLTarget::DeleteTable(const TQdrSQLTableRef& table) {
    const std::string& name = CheckedName(table);
    RefuseInTransaction("DeleteTable", qdrerr::kDeleteTableInTransaction);
    if (!db_.TableExists(name)) throw EQdrException(qdrerr::kDropTableNotFound, {name});
    db_.AcquireTable(name)->DropTable(session_);
}

void TQdrCatalogSQLTarget::EmptyTable(const TQdrSQLTableRef& table) {
    const std::string& name = CheckedName(table);
    if (!db_.TableExists(name)) throw EQdrException(qdrerr::kEmptyTableNotFound, {name});
    OpenedTable t(db_, name, session_);
    t->EmptyTable(session_);
}

void TQdrCatalogSQLTarget::RenameTable(const TQdrSQLTableRef& table, const std::string& newName) {
    const std::string& name = CheckedName(table);
    RefuseInTransaction("RenameTable", qdrerr::kRenameTableInTransaction);
    db_.AcquireTable(name)->RenameTable(newName, session_);
}

void TQdrCatalogSQLTarget::ReadTableDefs(const TQdrSQLTableRef& table, TQdrAdvFieldDefs& fields,
                                         TQdrAdvIndexDefs& indexes) {
    OpenedTable t(db_, CheckedName(table), session_);
    AdvFieldDefsFromEngine(t->FieldDefs(), t->ConstraintDefs(), fields);
    indexes.Clear();
    for (const auto& ix : t->IndexDefs())
        if (!ix.Temporary) indexes.Add(AdvIndexFromEngine(ix));
}

void TQdrCatalogSQLTarget::AddIndex(const TQdrSQLTableRef& table, const TQdrAdvIndexDef& index) {
    const std::string& name = CheckedName(table);
    if (index.Name.empty()) throw EQdrException(qdrerr::kInvalidIndexName, {index.Name});
    if (SplitFieldList(index.Fields).empty())
        throw EQdrException(qdrerr::kAddIndexFieldMissing, {index.Fields});
    RefuseInTransaction("AddIndex", qdrerr::kAddIndexInTransaction);
    OpenedTable t(db_, name, session_);
    // The lengths a key keeps are settled as for the indexes of a new table.
    TQdrAdvFieldDefs fields;
    AdvFieldDefsFromEngine(t->FieldDefs(), t->ConstraintDefs(), fields);
    TQdrAdvIndexDefs settled;
    settled.Add(index);
    SettleMaxIndexedLengths(settled, fields);
    std::unique_ptr<TQdrIndexDef> def = IndexDefFromFieldLists(settled[0], FieldNamesOf(fields));
    t->AddIndex(session_, *def);
}

void TQdrCatalogSQLTarget::DeleteIndex(const TQdrSQLTableRef& table, const std::string& indexName) {
    const std::string& name = CheckedName(table);
    if (indexName.empty()) throw EQdrException(qdrerr::kInvalidIndexName, {indexName});
    RefuseInTransaction("DeleteIndex", qdrerr::kDeleteIndexInTransaction);
    OpenedTable t(db_, name, session_);
    t->DeleteIndex(session_, indexName);
}

// Records are entered only through a table component, which keeps every
// rule of record entry (locks, counters reread under the lock, check and
// key constraints, auto-increment rules); storage alone has no such path.
std::unique_ptr<TQdrSQLRowWriter> TQdrCatalogSQLTarget::OpenForInsert(const TQdrSQLTableRef&) {
    NotCarried("inserting records");
}

std::unique_ptr<TQdrSQLRowReader> TQdrCatalogSQLTarget::OpenForRead(const TQdrSQLTableRef&) {
    NotCarried("reading records");
}

std::unique_ptr<TQdrSQLTableHold> TQdrCatalogSQLTarget::HoldExclusively(const TQdrSQLTableRef& table) {
    return std::make_unique<ExclusiveHold>(db_, CheckedName(table), session_);
}

std::vector<int64_t> TQdrCatalogSQLTarget::AutoincCounters(const TQdrSQLTableRef& table) {
    OpenedTable t(db_, CheckedName(table), session_);
    CriticalSectionGuard guard(t->Lock());
    // Another process may have handed out values since the table was loaded.
    t->LoadCounters(session_);
    return t->AutoincValues();
}

void TQdrCatalogSQLTarget::RaiseAutoincCounters(const TQdrSQLTableRef& table, const std::vector<int64_t>& atLeast) {
    OpenedTable t(db_, CheckedName(table), session_);
    db_.CheckWritable();
    CriticalSectionGuard guard(t->Lock());
    // As a record change writes them: under the table's write lock and from
    // the counters the file holds, so no value handed out meanwhile by
    // another process is lost.
    TableWriteLock lock(db_, session_, t->LocksPage());
    t->LoadCounters(session_);
    const TQdrTableCounters before = t->CountersSnapshot();
    std::vector<int64_t>& values = t->AutoincValues();
    bool raised = false;
    for (size_t i = 0; i < atLeast.size() && i < values.size(); ++i) {
        if (!IsAutoIncColumnType(t->FieldDefs()[int(i)].ColumnType) || atLeast[i] <= values[i]) continue;
        values[i] = atLeast[i];
        raised = true;
    }
    if (!raised) return;
    try {
        t->SaveCounters(session_);
        if (!InTransaction()) db_.CommitSession(session_, false);
    } catch (...) {
        t->RestoreCounters(before);
        if (!InTransaction()) {
            try {
                db_.RollbackSession(session_);
            } catch (...) {
                // The commit's own error is the one to report.
            }
        }
        throw;
    }
}

void TQdrCatalogSQLTarget::StartTransaction() {
    if (inTransaction_) throw EDatabaseError("Database already in transaction");
    inTransaction_ = true;
}

void TQdrCatalogSQLTarget::Commit(bool flush) {
    if (!inTransaction_) throw EDatabaseError(kNotInTransactionText);
    db_.CommitSession(session_, flush);
    inTransaction_ = false;
}

void TQdrCatalogSQLTarget::Rollback() {
    if (!inTransaction_) throw EDatabaseError(kNotInTransactionText);
    db_.RollbackSession(session_);
    inTransaction_ = false;
}

}  // namespace traxel
