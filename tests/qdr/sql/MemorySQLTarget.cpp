/*
 * Keeps SQL tables entirely in memory and records in Log the changes made to them, so that tests
 * can inspect the outcome. Each table holds the field and index definitions as given, the engine
 * definitions that BuildEngineDefinitions derives from them, its rows, and one autoinc counter per
 * field. Rows enter through a writer in the order Insert, SetFieldValue, Post, where Post fills
 * autoinc fields and checks constraints before it stores anything; readers work on a copy of the
 * rows. A transaction saves rows and counters but no definitions, which is why the operations that
 * change definitions call RefuseInTransaction first.
 */
#include "qdr/sql/MemorySQLTarget.h"

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/schema/TQdrDefaultExpression.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel::test {

namespace {

bool SameName(const std::string& a, const std::string& b) { return AnsiUpperCase(a) == AnsiUpperCase(b); }

// A case-insensitive key column compares the text forms, so "abc" and "ABC" collide there; other
// columns use the typed equality of the values.
bool SameKeyValue(const TQdrVariant& a, const TQdrVariant& b, bool caseInsensitive) {
    if (caseInsensitive) return SameText(a.AsText(), b.AsText());
    return a == b;
}

// Collects one row at a time in row_ and appends it to the table on Post. It keeps a reference to
// the table, so the table must not be dropped or recreated while the writer is in use.
class MemWriter : public TQdrSQLRowWriter {
public:
    explicit MemWriter(MemTable& t) : t_(t) {}
    int FieldCount() const override { return t_.Engine.Fields.Count(); }
    std::string FieldName(int i) const override { return t_.Engine.Fields[i].Name; }
    TQdrColumnType FieldColumnType(int i) const override { return t_.Engine.Fields[i].ColumnType; }
    int FindField(const std::string& name) const override { return t_.FieldIndex(name); }

    // Starts a row with one typed null per field, so that positions in row_ match field numbers,
    // and then puts the defaults in. A default expression that does not evaluate leaves the field
    // null.
    void Insert() override {
        row_.clear();
        for (int i = 0; i < FieldCount(); ++i) {
            const TQdrFieldDef& f = t_.Engine.Fields[i];
            TQdrVariant v(f.StorageType);
            if (!f.DefaultValue.IsNull()) {
                // An expression default (NOW, a quoted text) is evaluated now,
                // when the record is initialised.
                if (auto expr = DefaultExpressionOf(f.DefaultValue)) {
                    if (expr->Evaluate(v)) v.ConvertTo(f.StorageType);
                } else {
                    v = f.DefaultValue;
                }
            }
            row_.push_back(v);
        }
        inserting_ = true;
    }

    void SetFieldValue(int i, const TQdrVariant& value) override {
        // Values are accepted only between Insert and a successful Post or a Cancel, as the row
        // does not exist outside that span.
        if (!inserting_) throw EQdrException(qdrerr::kCatalogNotInserting);
        const TQdrFieldDef& f = t_.Engine.Fields.at(i);
        TQdrVariant v = value;
        // An empty text is stored as null.
        if (v.IsNull() || (IsStringStorageType(v.DataType()) && v.AsText().empty())) {
            row_[size_t(i)].SetNull(f.StorageType);
            return;
        }
        // The conversion runs on a copy. If it raises, the field keeps the value it had before.
        v.ConvertTo(f.StorageType);
        row_[size_t(i)] = v;
    }

    // The order matters: autoinc numbers are assigned before the uniqueness check because a key
    // may contain such a field. If a step raises, no row is stored and inserting_ stays true, so
    // the caller can correct a field and post again, or cancel. An autoinc number already assigned
    // stays in the row for the second attempt.
    void Post() override {
        CheckRequired();
        AssignAutoinc();
        CheckConstraints();
        t_.Rows.push_back(row_);
        inserting_ = false;
    }

    void Cancel() override {
        row_.clear();
        inserting_ = false;
    }

private:
    void CheckRequired() const {
        for (const auto& c : t_.Engine.Constraints) {
            if (c.Kind() != TQdrConstraintKind::ckNotNull) continue;
            int i = t_.FieldIndex(c.TargetName);
            // Autoinc fields may still be null at this point, since AssignAutoinc fills them in
            // the next step.
            if (i >= 0 && row_[size_t(i)].IsNull() && !IsAutoIncColumnType(t_.Engine.Fields[i].ColumnType))
                throw EDatabaseError(FormatMessage1("Feld '%s' muss einen Wert haben", c.TargetName));
        }
    }

    void AssignAutoinc() {
        for (int i = 0; i < FieldCount(); ++i) {
            const TQdrFieldDef& f = t_.Engine.Fields[i];
            if (!IsAutoIncColumnType(f.ColumnType)) continue;
            int64_t& counter = t_.AutoincCounters[size_t(i)];
            TQdrVariant& v = row_[size_t(i)];
            if (!v.IsNull()) {
                // An explicit value is kept and can only push the counter up: with the counter at
                // 5, a given 9 makes the next number 10, while a given 3 leaves the counter at 5.
                counter = std::max(counter, v.AsInt64());
                continue;
            }
            // An increment of 0 counts as 1. With a maximum of 100 and the counter at 100, the
            // next number 101 either raises an error and leaves the counter alone or, for a cycled
            // field, restarts at AutoincMinValue.
            int64_t next = counter + (f.AutoincIncrement == 0 ? 1 : f.AutoincIncrement);
            if (next > f.AutoincMaxValue) {
                if (!f.AutoincCycled)
                    throw EQdrException(qdrerr::kAutoincMaxValueExceeded, {f.Name});
                next = f.AutoincMinValue;
            }
            counter = next;
            v.SetAsInt64(next, f.StorageType);
        }
    }

    void CheckConstraints() const {
        for (const auto& c : t_.Engine.Constraints) {
            if (!dynamic_cast<const TQdrConstraintDefUnique*>(&c)) continue;
            // For a unique constraint TargetName is the name of an index, whereas CheckRequired
            // reads it as a field name. The key columns come from that index.
            int ix = t_.Engine.Indexes.FindByName(c.TargetName);
            if (ix < 0) continue;
            const auto& columns = t_.Engine.Indexes[ix].Columns;
            bool anyNull = false;
            for (const auto& col : columns) anyNull |= row_[size_t(t_.FieldIndex(col.Name))].IsNull();
            // A key with a null in any column takes no part in the check, so two rows with the key
            // (1, null) can both be stored.
            if (anyNull) continue;
            // The new row is not in Rows yet, so it cannot collide with itself. The scan visits
            // stored rows until it finds the first duplicate, whose error depends on whether the
            // key is primary.
            for (const auto& other : t_.Rows) {
                bool same = true;
                for (const auto& col : columns) {
                    size_t k = size_t(t_.FieldIndex(col.Name));
                    same = same && SameKeyValue(row_[k], other[k], col.CaseInsensitive);
                }
                if (!same) continue;
                if (c.Kind() == TQdrConstraintKind::ckPrimary)
                    throw EQdrException(qdrerr::kPrimaryDuplicate, {c.Name});
                throw EQdrException(qdrerr::kUniqueDuplicate, {c.Name});
            }
        }
    }

    MemTable& t_;
    std::vector<TQdrVariant> row_;
    bool inserting_ = false;
};

class MemReader : public TQdrSQLRowReader {
public:
    explicit MemReader(const MemTable& t) : rows_(t.Rows) {}
    bool Next(std::vector<TQdrVariant>& row) override {
        if (next_ >= rows_.size()) return false;
        row = rows_[next_++];
        return true;
    }

private:
    // A copy taken when the reader is opened, so rows inserted, cleared or rolled back during the
    // read do not change what it returns.
    std::vector<std::vector<TQdrVariant>> rows_;
    size_t next_ = 0;
};

}  // namespace

// Returns -1 for an unknown name, which a caller must test before using the result as an index
// into a row.
int MemTable::FieldIndex(const std::string& name) const {
    for (int i = 0; i < Engine.Fields.Count(); ++i)
        if (SameName(Engine.Fields[i].Name, name)) return i;
    return -1;
}

const TQdrVariant& MemTable::Value(size_t row, const std::string& field) const {
    int i = FieldIndex(field);
    if (i < 0) throw Exception("no field " + field);
    return Rows.at(row).at(size_t(i));
}

// The target keeps ownership of the returned table. The pointer is null for an unknown name and
// becomes invalid once the table is dropped or recreated.
MemTable* MemorySQLTarget::Table(const std::string& name) {
    for (auto& t : tables_)
        if (SameName(t->Name, name)) return t.get();
    return nullptr;
}

std::vector<std::string> MemorySQLTarget::TableNames() const {
    std::vector<std::string> names;
    for (const auto& t : tables_) names.push_back(t->Name);
    return names;
}

void MemorySQLTarget::RefuseExternal(const TQdrSQLTableRef& table) const {
    if (!table.DatabaseFileName.empty())
        throw EQdrException(qdrerr::kExternalDatabase, {table.DatabaseFileName});
}

// Finds the table for the operations that need one. A reference to another database file is
// refused before the lookup, so it is not reported as a missing table. The not-found error is the
// same for all callers, not just for drops.
MemTable& MemorySQLTarget::Existing(const TQdrSQLTableRef& table) {
    RefuseExternal(table);
    MemTable* t = Table(table.TableName);
    if (!t) throw EQdrException(qdrerr::kDropTableNotFound, {table.TableName});
    return *t;
}

// A table in another database file counts as not existing; unlike the other operations, this one
// does not raise for it.
bool MemorySQLTarget::TableExists(const TQdrSQLTableRef& table) {
    return table.DatabaseFileName.empty() && Table(table.TableName) != nullptr;
}

void MemorySQLTarget::CreateTable(const TQdrSQLTableRef& table, TQdrAdvFieldDefs& fields,
                                  TQdrAdvIndexDefs& indexes) {
    RefuseExternal(table);
    RefuseInTransaction("CreateTable", qdrerr::kCreateTableInTransaction);
    if (fields.Empty()) throw EQdrException(qdrerr::kNoFields);
    auto t = std::make_unique<MemTable>();
    t->Name = table.TableName;
    // The definitions are built before an old table of the same name is removed, so a failure here
    // leaves that table in place. The copies below are taken after the call and include any
    // changes it made to fields and indexes.
    BuildEngineDefinitions(table.TableName, fields, indexes, t->Engine);
    t->AdvFields = fields;
    t->AdvIndexes = indexes;
    for (int i = 0; i < t->Engine.Fields.Count(); ++i)
        t->AutoincCounters.push_back(t->Engine.Fields[i].AutoincInitialValue);
    // Creating a table replaces one of that name.
    for (auto it = tables_.begin(); it != tables_.end(); ++it)
        if (SameName((*it)->Name, table.TableName)) {
            // Erasing invalidates the iterator, so the loop has to end here.
            tables_.erase(it);
            break;
        }
    tables_.push_back(std::move(t));
    Log.push_back("create " + table.TableName);
}

void MemorySQLTarget::DeleteTable(const TQdrSQLTableRef& table) {
    // Called for its checks alone: it raises for an external or unknown table.
    Existing(table);
    RefuseInTransaction("DeleteTable", qdrerr::kDeleteTableInTransaction);
    for (auto it = tables_.begin(); it != tables_.end(); ++it)
        if (SameName((*it)->Name, table.TableName)) {
            tables_.erase(it);
            break;
        }
    Log.push_back("drop " + table.TableName);
}

void MemorySQLTarget::EmptyTable(const TQdrSQLTableRef& table) {
    MemTable& t = Existing(table);
    // Emptying is possible inside a transaction because rows and counters are part of the
    // snapshot, so Rollback brings them back.
    t.Rows.clear();
    for (int i = 0; i < t.Engine.Fields.Count(); ++i)
        t.AutoincCounters[size_t(i)] = t.Engine.Fields[i].AutoincInitialValue;
    Log.push_back("empty " + table.TableName);
}

void MemorySQLTarget::RenameTable(const TQdrSQLTableRef& table, const std::string& newName) {
    MemTable& t = Existing(table);
    RefuseInTransaction("RenameTable", qdrerr::kRenameTableInTransaction);
    // The new name may be the current one in different case, so a table "orders" can be renamed to
    // "ORDERS"; a clash with another table raises.
    if (Table(newName) && !SameName(newName, table.TableName))
        throw EQdrException(qdrerr::kTableListNameExists, {newName});
    t.Name = newName;
    Log.push_back("rename " + table.TableName + " " + newName);
}

void MemorySQLTarget::ReadTableDefs(const TQdrSQLTableRef& table, TQdrAdvFieldDefs& fields,
                                    TQdrAdvIndexDefs& indexes) {
    MemTable& t = Existing(table);
    fields = t.AdvFields;
    indexes = t.AdvIndexes;
}

void MemorySQLTarget::AddIndex(const TQdrSQLTableRef& table, const TQdrAdvIndexDef& index) {
    MemTable& t = Existing(table);
    RefuseInTransaction("AddIndex", qdrerr::kAddIndexInTransaction);
    // The new index goes into copies first. If building the definitions raises, the table keeps
    // its old indexes and constraints.
    TQdrAdvIndexDefs indexes = t.AdvIndexes;
    indexes.Add(index);
    TQdrAdvFieldDefs fields = t.AdvFields;
    TQdrEngineTableDefs engine;
    BuildEngineDefinitions(t.Name, fields, indexes, engine);
    t.AdvIndexes = indexes;
    // Constraints are replaced together with the indexes because unique constraints refer to an
    // index by name. Fields, rows and counters stay untouched.
    t.Engine.Indexes.Assign(engine.Indexes);
    t.Engine.Constraints.Assign(engine.Constraints);
    Log.push_back("addindex " + table.TableName + " " + index.Name);
}

void MemorySQLTarget::DeleteIndex(const TQdrSQLTableRef& table, const std::string& indexName) {
    MemTable& t = Existing(table);
    RefuseInTransaction("DeleteIndex", qdrerr::kDeleteIndexInTransaction);
    int i = t.AdvIndexes.IndexOf(indexName);
    if (i < 0) throw EQdrException(qdrerr::kTableIndexNotFound, {indexName});
    t.AdvIndexes.Delete(i);
    TQdrAdvFieldDefs fields = t.AdvFields;
    TQdrAdvIndexDefs indexes = t.AdvIndexes;
    TQdrEngineTableDefs engine;
    // Rebuilding from the remaining indexes replaces the constraints as well, so they match the
    // indexes that are left.
    BuildEngineDefinitions(t.Name, fields, indexes, engine);
    t.Engine.Indexes.Assign(engine.Indexes);
    t.Engine.Constraints.Assign(engine.Constraints);
    Log.push_back("dropindex " + table.TableName + " " + indexName);
}

std::unique_ptr<TQdrSQLRowWriter> MemorySQLTarget::OpenForInsert(const TQdrSQLTableRef& table) {
    return std::make_unique<MemWriter>(Existing(table));
}

std::unique_ptr<TQdrSQLRowReader> MemorySQLTarget::OpenForRead(const TQdrSQLTableRef& table) {
    return std::make_unique<MemReader>(Existing(table));
}

std::vector<int64_t> MemorySQLTarget::AutoincCounters(const TQdrSQLTableRef& table) {
    return Existing(table).AutoincCounters;
}

// Counters are matched by field position and never lowered: at 7, a request for 5 changes nothing
// and one for 12 gives 12. Surplus entries and fields that are not autoinc are ignored.
void MemorySQLTarget::RaiseAutoincCounters(const TQdrSQLTableRef& table, const std::vector<int64_t>& atLeast) {
    MemTable& t = Existing(table);
    for (size_t i = 0; i < atLeast.size() && i < t.AutoincCounters.size(); ++i)
        if (IsAutoIncColumnType(t.Engine.Fields[int(i)].ColumnType))
            t.AutoincCounters[i] = std::max(t.AutoincCounters[i], atLeast[i]);
}

void MemorySQLTarget::StartTransaction() {
    if (inTransaction_) throw EDatabaseError("Database already in transaction");
    snapshot_.clear();
    // Saves full copies of rows and counters under the table name, which Rollback uses to find
    // them again.
    for (const auto& t : tables_) snapshot_[t->Name] = {t->Rows, t->AutoincCounters};
    inTransaction_ = true;
}

void MemorySQLTarget::Commit(bool flush) {
    if (!inTransaction_) throw EDatabaseError("Database is not in transaction");
    inTransaction_ = false;
    snapshot_.clear();
    ++Commits;
    // Nothing is written to disk; the flag is kept so that a test can see which kind of commit was
    // asked for.
    LastCommitFlushed = flush;
}

void MemorySQLTarget::Rollback() {
    if (!inTransaction_) throw EDatabaseError("Database is not in transaction");
    for (auto& t : tables_) {
        auto it = snapshot_.find(t->Name);
        // A table without a saved state keeps its present content.
        if (it == snapshot_.end()) continue;
        t->Rows = it->second.first;
        t->AutoincCounters = it->second.second;
    }
    inTransaction_ = false;
    snapshot_.clear();
}

}  // namespace traxel::test
