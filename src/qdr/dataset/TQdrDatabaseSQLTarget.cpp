/*
 * Gives SQL statements access to records through table components. OpenForInsert and OpenForRead
 * each return an object that owns its own opened table: the writer fills and posts rows field by
 * field, the reader walks from the first record to the last. Transaction calls go straight to the
 * database component, whose flag the datasets share.
 */
#include "qdr/dataset/TQdrDatabaseSQLTarget.h"

#include "platform/Exception.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/schema/QdrDefConversions.h"

namespace traxel {

namespace {

// A table component opened on the statement's table for the statement.
void OpenTable(TQdrTable& t, TQdrDatabase& db, const std::string& sessionName, const std::string& name) {
    // The table gets its database by name, not by reference, so sessionName must be the session in
    // which that name stands for db. All three names are set before Open, which relies on them.
    t.SetSessionName(sessionName);
    t.SetDatabaseName(db.DatabaseName());
    t.SetTableName(name);
    t.Open();
}

class TableWriter : public TQdrSQLRowWriter {
public:
    TableWriter(TQdrDatabase& db, const std::string& sessionName, const std::string& name) {
        OpenTable(table_, db, sessionName, name);
    }
    ~TableWriter() override {
        try {
            // Cancel comes before Close so that a row begun with Insert but never posted is
            // dropped.
            table_.Cancel();
            table_.Close();
        } catch (...) {
            // Closing only releases; the statement's own error is the one
            // to report.
        }
    }
    TableWriter(const TableWriter&) = delete;
    TableWriter& operator=(const TableWriter&) = delete;

    int FieldCount() const override { return table_.FieldCount(); }
    std::string FieldName(int i) const override { return table_.Fields(i).FieldName(); }
    TQdrColumnType FieldColumnType(int i) const override { return table_.EngineField(i).ColumnType; }
    int FindField(const std::string& name) const override {
        for (int i = 0; i < table_.FieldCount(); ++i)
            if (SameDefName(table_.Fields(i).FieldName(), name)) return i;
        return -1;
    }
    void Insert() override { table_.Insert(); }
    // A typed value is assigned as a dataset field takes it: null clears
    // the field; integers, date-times, BLOB bytes, memo texts and large
    // integers as such; every other type through the variant conversion of
    // the field (which also applies its range and text rules).
    void SetFieldValue(int i, const TQdrVariant& value) override {
        TField& f = table_.Fields(i);
        if (value.IsNull()) {
            f.Clear();
            return;
        }
        // The field's type picks the conversion, not the value's: a value of 7 goes through
        // AsInt64 for an ftInteger field and through AsText for an ftMemo field.
        switch (f.DataType()) {
            case TFieldType::ftInteger:
            case TFieldType::ftLargeint: f.SetValue(Variant(value.AsInt64())); break;
            case TFieldType::ftDate:
            case TFieldType::ftTime:
            case TFieldType::ftDateTime:
            case TFieldType::ftTimeStamp: f.SetValue(Variant::FromDateTime(value.AsDateTime())); break;
            case TFieldType::ftBlob:
            case TFieldType::ftGraphic: f.SetValue(Variant(value.AsBytes())); break;
            case TFieldType::ftMemo:
            case TFieldType::ftFmtMemo: f.SetValue(Variant(value.AsText())); break;
            default: f.SetValue(value.ToVariant()); break;
        }
    }
    void Post() override { table_.Post(); }
    void Cancel() override { table_.Cancel(); }

private:
    // Mutable because the const methods above call table members that are not const.
    mutable TQdrTable table_;
};

class TableReader : public TQdrSQLRowReader {
public:
    TableReader(TQdrDatabase& db, const std::string& sessionName, const std::string& name) {
        OpenTable(table_, db, sessionName, name);
        table_.First();
    }
    bool Next(std::vector<TQdrVariant>& row) override {
        // Each call copies the current record and then moves on, so the table stands one record
        // ahead of the row returned. With three records, three calls return true and the fourth
        // returns false, leaving row as it was.
        if (table_.Eof()) return false;
        row.clear();
        for (int i = 0; i < table_.FieldCount(); ++i) {
            TField& f = table_.Fields(i);
            // A null field becomes an empty variant but still takes its place, so positions in row
            // match the field indexes.
            row.push_back(f.IsNull() ? TQdrVariant() : TQdrVariant::FromVariant(f.Value()));
        }
        table_.Next();
        return true;
    }

private:
    TQdrTable table_;
};

}  // namespace

// DiskData() throws if the database is closed. Connection and session ID are read once, here, so a
// target belongs to this opening of the database and not to a later one.
TQdrDatabaseSQLTarget::TQdrDatabaseSQLTarget(TQdrDatabase& db, std::string sessionName)
    : TQdrCatalogSQLTarget(db.DiskData(), db.SessionID()), db_(db), sessionName_(std::move(sessionName)) {}

std::unique_ptr<TQdrSQLRowWriter> TQdrDatabaseSQLTarget::OpenForInsert(const TQdrSQLTableRef& table) {
    return std::make_unique<TableWriter>(db_, sessionName_, CheckedName(table));
}

std::unique_ptr<TQdrSQLRowReader> TQdrDatabaseSQLTarget::OpenForRead(const TQdrSQLTableRef& table) {
    return std::make_unique<TableReader>(db_, sessionName_, CheckedName(table));
}

bool TQdrDatabaseSQLTarget::InTransaction() const { return db_.InTransaction(); }

// Throws if a transaction is already running, so transactions do not nest.
void TQdrDatabaseSQLTarget::StartTransaction() { db_.StartTransaction(); }

void TQdrDatabaseSQLTarget::Commit(bool flush) { db_.Commit(flush); }

void TQdrDatabaseSQLTarget::Rollback() { db_.Rollback(); }

}  // namespace traxel
