#pragma once
// The SQL statements run straight against an open database file's catalogue:
// tables are created, dropped, emptied and renamed through the table data of
// storage, their definitions read back, indexes added and dropped. The table
// component uses it for its own catalogue operations.
//
// Every operation works on the database's one table object per table name
// (the one the datasets of the process share), so DDL run here is seen at
// once by a table dataset open in the same process.
//
// Not carried here: entering and reading records. A record is entered only
// through a table component, with every rule of record entry (locks,
// counters reread under them, defaults, auto-increment values, limits, check
// and key constraints); the dataset layer's target adds that (INSERT, and
// ALTER TABLE's copy of the records). Here both raise a native error.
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
    std::unique_ptr<TQdrSQLTableHold> HoldExclusively(const TQdrSQLTableRef& table) override;
    std::vector<int64_t> AutoincCounters(const TQdrSQLTableRef& table) override;
    void RaiseAutoincCounters(const TQdrSQLTableRef& table, const std::vector<int64_t>& atLeast) override;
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
