#include "qdr/sql/TQdrCatalogSQLTarget.h"

#include <cstring>

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/schema/TQdrDefaultExpression.h"
#include "qdr/sql/TQdrEngineTableDefs.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/blobs/TQdrDiskBlobManager.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/records/QdrRecordImage.h"

namespace traxel {

namespace {

constexpr char kNotInTransactionText[] = "Database is not in transaction";

[[noreturn]] void NotCarried(const char* what) { throw EQdrException(qdrerr::kNotCarried, {what}); }

// A table opened by a cursor of the session for the lifetime of the object.
// It is the database's one table object for that name, so what a statement
// changes (an index added, records appended) is what every dataset of the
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

class CatalogWriter : public TQdrSQLRowWriter {
public:
    CatalogWriter(TQdrDiskDatabaseData& db, const std::string& name, int32_t session, bool inTransaction)
        : db_(db), table_(db, name, session), session_(session), inTransaction_(inTransaction) {
        table_->FieldDefs().ComputeLayout();
    }
    ~CatalogWriter() override { ReleaseBlobs(); }
    CatalogWriter(const CatalogWriter&) = delete;
    CatalogWriter& operator=(const CatalogWriter&) = delete;
    int FieldCount() const override { return Fields().Count(); }
    std::string FieldName(int i) const override { return Fields()[i].Name; }
    TQdrColumnType FieldColumnType(int i) const override { return Fields()[i].ColumnType; }
    int FindField(const std::string& name) const override { return Fields().FindByName(name); }

    void Insert() override {
        ReleaseBlobs();
        image_.assign(size_t(Fields().MemoryRecordSize()), 0);
        for (int i = 0; i < FieldCount(); ++i) {
            TQdrRecordLayout::SetNull(image_.data(), i, true);
            const TQdrFieldDef& f = Fields()[i];
            if (f.DefaultValue.IsNull()) continue;
            // An expression default (NOW, a quoted text) is evaluated when the
            // record is initialised.
            TQdrVariant v = f.DefaultValue;
            if (auto expr = DefaultExpressionOf(f.DefaultValue)) {
                if (!expr->Evaluate(v)) continue;
            }
            Store(i, v);
        }
        inserting_ = true;
    }

    void SetFieldValue(int i, const TQdrVariant& value) override {
        if (!inserting_) throw EQdrException(qdrerr::kCatalogNotInserting);
        const TQdrFieldDef& f = Fields().at(i);
        TQdrDiskBlobManager* blobs = table_->BlobManager();
        // An empty text is stored as null, as a dataset field stores it.
        if (value.IsNull() || (IsStringStorageType(value.DataType()) && value.AsText().empty())) {
            if (IsBlobStorageType(f.StorageType) && blobs) blobs->ClearBlobValue(image_.data(), i);
            TQdrRecordLayout::SetNull(image_.data(), i, true);
            return;
        }
        if (IsBlobStorageType(f.StorageType)) {
            if (!blobs) NotCarried("INSERT into BLOB columns");
            // The value is held by the BLOB manager until the record is stored.
            TQdrVariant v = value;
            v.ConvertTo(f.StorageType);
            blobs->SetBlobValue(image_.data(), i, v.AsBytes());
            TQdrRecordLayout::SetNull(image_.data(), i, false);
            return;
        }
        Store(i, value);
    }

    void Post() override {
        CheckRequired();
        AssignAutoinc();
        CheckKeys();
        TQdrRecordID id;
        if (!table_->InsertRecord(session_, image_.data(), id)) {
            db_.RollbackSession(session_);
            throw EQdrException(qdrerr::kCatalogAddRecord);
        }
        if (!inTransaction_) db_.CommitSession(session_, false);
        ReleaseBlobs();
        inserting_ = false;
    }

    void Cancel() override {
        ReleaseBlobs();
        image_.clear();
        inserting_ = false;
    }

private:
    const TQdrFieldDefs& Fields() const { return const_cast<OpenedTable&>(table_)->FieldDefs(); }

    // The BLOB values the record held stay cached in the table's BLOB
    // manager until released.
    void ReleaseBlobs() {
        if (image_.empty()) return;
        if (TQdrDiskBlobManager* blobs = table_->BlobManager()) blobs->ReleaseRecordBlobs(image_.data());
    }

    // The value in the field's storage format, cut to the slot (texts keep
    // room for their terminator).
    void Store(int i, TQdrVariant v) {
        const TQdrFieldDef& f = Fields()[i];
        if (IsBlobStorageType(f.StorageType)) return;
        v.ConvertTo(f.StorageType);
        uint8_t* slot = image_.data() + f.MemorySlotOffset;
        std::memset(slot, 0, size_t(f.MemorySlotSize));
        size_t n = std::min(v.Data().size(), size_t(f.MemorySlotSize));
        if (IsStringStorageType(f.StorageType)) {
            size_t unit = IsWideStorageType(f.StorageType) ? 2 : 1;
            n = std::min(n, size_t(f.MemorySlotSize) - unit);
        }
        if (n) std::memcpy(slot, v.Data().data(), n);
        TQdrRecordLayout::SetNull(image_.data(), i, false);
    }

    void CheckRequired() const {
        for (const auto& c : table_.operator->()->ConstraintDefs()) {
            if (c.Kind() != TQdrConstraintKind::ckNotNull) continue;
            int i = Fields().FindByName(c.TargetName);
            if (i >= 0 && TQdrRecordLayout::IsNull(image_.data(), i) && !IsAutoIncColumnType(Fields()[i].ColumnType))
                throw EDatabaseError(FormatMessage1("Feld '%s' muss einen Wert haben", c.TargetName));
        }
    }

    // A statement stores no record that a key of the table refuses.
    void CheckKeys() {
        for (const auto& c : table_->ConstraintDefs()) {
            if (c.Kind() != TQdrConstraintKind::ckPrimary && c.Kind() != TQdrConstraintKind::ckUnique) continue;
            table_->CheckKeyConstraint(session_, static_cast<const TQdrConstraintDefUnique&>(c), image_.data(),
                                       nullptr);
        }
    }

    void AssignAutoinc() {
        std::vector<int64_t>& counters = table_->AutoincValues();
        for (int i = 0; i < FieldCount() && size_t(i) < counters.size(); ++i) {
            const TQdrFieldDef& f = Fields()[i];
            if (!IsAutoIncColumnType(f.ColumnType)) continue;
            if (!TQdrRecordLayout::IsNull(image_.data(), i)) continue;
            int64_t next = counters[size_t(i)] + (f.AutoincIncrement == 0 ? 1 : f.AutoincIncrement);
            if (next > f.AutoincMaxValue) {
                if (!f.AutoincCycled) throw EQdrException(qdrerr::kAutoincMaxValueExceeded, {f.Name});
                next = f.AutoincMinValue;
            }
            counters[size_t(i)] = next;
            TQdrVariant v;
            v.SetAsInt64(next, f.StorageType);
            Store(i, v);
        }
    }

    TQdrDiskDatabaseData& db_;
    mutable OpenedTable table_;
    int32_t session_;
    bool inTransaction_;
    std::vector<uint8_t> image_;
    bool inserting_ = false;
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

std::unique_ptr<TQdrSQLRowWriter> TQdrCatalogSQLTarget::OpenForInsert(const TQdrSQLTableRef& table) {
    return std::make_unique<CatalogWriter>(db_, CheckedName(table), session_, inTransaction_);
}

std::unique_ptr<TQdrSQLRowReader> TQdrCatalogSQLTarget::OpenForRead(const TQdrSQLTableRef&) {
    NotCarried("reading records");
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
