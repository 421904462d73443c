/*
 * Carries out whole-table and index operations for a dataset bound to one table name. Each
 * operation first checks the dataset's state and the name; those that work by name then hold the
 * database through a DBUse scope and hand the work to a catalog target made for that single call.
 * Creating, deleting or renaming a table and changing its indexes are refused inside a
 * transaction. Deferring indexes, building them and counting records work through the open cursor
 * instead, so they need an active dataset.
 */
#include "qdr/dataset/TQdrTable.h"

#include "platform/Exception.h"
#include "platform/TextTrim.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrLocalCursor.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/sql/TQdrCatalogSQLTarget.h"

namespace traxel {

namespace {

TQdrSQLTableRef RefOf(const std::string& name) {
    TQdrSQLTableRef ref;
    ref.TableName = name;
    return ref;
}

}  // namespace

void TQdrTable::SetTableName(const std::string& name) {
    CheckInactive();
    tableName_ = name;
}

void TQdrTable::CheckTableName() const {
    // Trimming serves only this test: a name of nothing but spaces and tabs counts as missing,
    // while any other name is used exactly as it was set.
    if (TrimSpaceTab(tableName_).empty()) throw EDatabaseError("Missing TableName property");
}

std::unique_ptr<TQdrLocalCursor> TQdrTable::CreateCursor() {
    CheckTableName();
    return std::make_unique<TQdrLocalCursor>(*Database(), tableName_, Exclusive, ReadOnly);
}

bool TQdrTable::Exists() {
    if (DatabaseName().empty()) return false;
    try {
        DBUse use(*this, TQdrDBFlag::dbfFieldList);
        // A failure while attaching the database or looking up the table also gives false, so
        // false alone does not prove that the table is absent.
        return Database()->DiskData().TableExists(tableName_);
    } catch (const std::exception&) {
        return false;
    }
}

void TQdrTable::CreateTable() {
    CheckInactive();
    CheckTableName();
    DBUse use(*this, TQdrDBFlag::dbfTable);
    // Definitions already in AdvFieldDefs win over FieldDefs. Converted ones stay in the member,
    // so a second CreateTable on this object uses them again and does not look at FieldDefs.
    if (AdvFieldDefs.Count() == 0) {
        TQdrDataSetFieldDefs defs;
        for (const auto& d : FieldDefs()) defs.push_back({d.Name, d.DataType, d.Size, d.Required});
        AdvFieldDefsFromDataSet(defs, AdvFieldDefs);
    }
    TQdrDatabase& db = *Database();
    if (db.InTransaction())
        throw EQdrException(qdrerr::kCreateTableInTransaction, {"CreateTable"});
    TQdrCatalogSQLTarget target(db.DiskData(), db.SessionID());
    target.CreateTable(RefOf(tableName_), AdvFieldDefs, AdvIndexDefs);
}

void TQdrTable::DeleteTable() {
    // An open dataset is closed here rather than refused, unlike in CreateTable, EmptyTable and
    // RenameTable.
    Close();
    CheckTableName();
    DBUse use(*this, TQdrDBFlag::dbfTable);
    TQdrDatabase& db = *Database();
    if (db.InTransaction())
        throw EQdrException(qdrerr::kDeleteTableInTransaction, {"DeleteTable"});
    TQdrCatalogSQLTarget(db.DiskData(), db.SessionID()).DeleteTable(RefOf(tableName_));
}

void TQdrTable::EmptyTable() {
    CheckInactive();
    CheckTableName();
    DBUse use(*this, TQdrDBFlag::dbfTable);
    TQdrDatabase& db = *Database();
    TQdrCatalogSQLTarget(db.DiskData(), db.SessionID()).EmptyTable(RefOf(tableName_));
}

void TQdrTable::RenameTable(const std::string& newName) {
    CheckInactive();
    CheckTableName();
    DBUse use(*this, TQdrDBFlag::dbfTable);
    TQdrDatabase& db = *Database();
    if (db.InTransaction())
        throw EQdrException(qdrerr::kRenameTableInTransaction, {"RenameTable"});
    TQdrCatalogSQLTarget(db.DiskData(), db.SessionID()).RenameTable(RefOf(tableName_), newName);
    // Reached only when the rename in the catalog did not throw, so after a failure this object
    // still names the existing table.
    tableName_ = newName;
}

void TQdrTable::AddIndex(const std::string& name, const std::string& fields, const std::string& caseInsFields,
                         const std::string& descFields, TQdrIndexOptions options) {
    if (Active()) CheckBrowseMode();
    CheckTableName();
    // The name and field checks come before the transaction check.
    if (name.empty()) throw EQdrException(qdrerr::kInvalidIndexName, {name});
    // The split list is used only to prove that at least one field is named; the definition below
    // receives the original string.
    if (SplitFieldList(fields).empty()) throw EQdrException(qdrerr::kAddIndexFieldMissing, {fields});
    DBUse use(*this, TQdrDBFlag::dbfIndexList);
    TQdrDatabase& db = *Database();
    if (db.InTransaction())
        throw EQdrException(qdrerr::kAddIndexInTransaction, {"AddIndex"});
    TQdrAdvIndexDef def;
    def.Name = name;
    def.Fields = fields;
    def.CaseInsFields = caseInsFields;
    def.DescFields = descFields;
    def.Options = options;
    TQdrCatalogSQLTarget(db.DiskData(), db.SessionID()).AddIndex(RefOf(tableName_), def);
}

void TQdrTable::DeleteIndex(const std::string& name) {
    if (Active()) CheckBrowseMode();
    CheckTableName();
    if (name.empty()) throw EQdrException(qdrerr::kInvalidIndexName, {name});
    DBUse use(*this, TQdrDBFlag::dbfIndexList);
    TQdrDatabase& db = *Database();
    if (db.InTransaction())
        throw EQdrException(qdrerr::kDeleteIndexInTransaction, {"DeleteIndex"});
    TQdrCatalogSQLTarget(db.DiskData(), db.SessionID()).DeleteIndex(RefOf(tableName_), name);
}

// Call this before a long run of appends and BuildDeferredIndexes after it. It acts on the open
// cursor's own table object, which is why the dataset must be active and in browse mode.
int TQdrTable::DeferPlainIndexes() {
    CheckActive();
    CheckBrowseMode();
    TQdrDatabase& db = *Database();
    // Setting indexes aside shares the error code of DeleteIndex, and building them shares that of
    // AddIndex; the method name passed along tells the callers apart.
    if (db.InTransaction()) throw EQdrException(qdrerr::kDeleteIndexInTransaction, {"DeferPlainIndexes"});
    return Cursor()->Table().DeferPlainIndexes(db.SessionID());
}

void TQdrTable::BuildDeferredIndexes() {
    CheckActive();
    CheckBrowseMode();
    TQdrDatabase& db = *Database();
    if (db.InTransaction()) throw EQdrException(qdrerr::kAddIndexInTransaction, {"BuildDeferredIndexes"});
    Cursor()->Table().BuildDeferredIndexes(db.SessionID());
}

int64_t TQdrTable::CountRecordsByWalk() {
    // An open table is enough here: browse mode is not required, and a transaction is not refused.
    CheckActive();
    return Cursor()->CountRecordsByWalk();
}

}  // namespace traxel
