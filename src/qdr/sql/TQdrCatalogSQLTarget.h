#pragma once
// The SQL statements run straight against an open database file's catalogue:
// tables are created, dropped, emptied and renamed through the table data of
// storage, their definitions read back, and records appended as memory
// images (defaults, auto-increment values and the required-field check as a
// dataset applies them). Used where no dataset layer stands between the
// script and the file, e.g. to build a product schema in a new file.
//
// Every operation works on the database's one table object per table name
// (the one the datasets of the process share), so DDL run here is seen at
// once by a table dataset open in the same process.
//
// Not carried here: reading records (so ALTER TABLE restructuring); that
// raises a native error.
#include <cstdint>
#include <memory>
#include <string>

#include "qdr/sql/TQdrSQLTarget.h"

namespace traxel {

class TQdrDiskDatabaseData;

class TQdrCatalogSQLTarget : public TQdrSQLTarget {
public:
    // db must be open; session is a session connected to it.
    TQdrCatalogSQLTarget(TQdrDiskDatabaseData& db, int32_t session);

    bool TableExists(const TQdrSQLTableRef& table) override;
    void CreateTable(const TQdrSQLTableRef& table, TQdrAdvFieldDefs& fields, TQdrAdvIndexDefs& indexes) override;
    void DeleteTable(const TQdrSQLTableRef& table) override;
    void EmptyTable(const TQdrSQLTableRef& table) override;
    void RenameTable(const TQdrSQLTableRef& table, const std::string& newName) override;
    void ReadTableDefs(const TQdrSQLTableRef& table, TQdrAdvFieldDefs& fields, TQdrAdvIndexDefs& indexes) override;
    void AddIndex(const TQdrSQLTableRef& table, const TQdrAdvIndexDef& index) override;
    void DeleteIndex(const TQdrSQLTableRef& table, const std::string& indexName) override;
    std::unique_ptr<TQdrSQLRowWriter> OpenForInsert(const TQdrSQLTableRef& table) override;
    std::unique_ptr<TQdrSQLRowReader> OpenForRead(const TQdrSQLTableRef& table) override;
    bool InTransaction() const override { return inTransaction_; }
    void StartTransaction() override;
    void Commit(bool flush) override;
    void Rollback() override;

protected:
    const std::string& CheckedName(const TQdrSQLTableRef& table) const;

private:
    TQdrDiskDatabaseData& db_;
    int32_t session_;
    bool inTransaction_ = false;
};

}  // namespace traxel
