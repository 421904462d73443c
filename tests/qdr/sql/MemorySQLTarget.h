#pragma once
// An in-memory database for the SQL statement tests: tables are created from
// the public definitions through the same preparation, checks and engine
// definitions a real table gets, and records are appended the way a dataset
// does (defaults when a record is initialised, auto-increment values, the
// required-field check, NOT NULL, primary and unique constraints at post).
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qdr/sql/TQdrSQLTarget.h"
#include "qdr/sql/TQdrEngineTableDefs.h"

namespace traxel::test {

struct MemTable {
    std::string Name;
    TQdrAdvFieldDefs AdvFields;
    TQdrAdvIndexDefs AdvIndexes;
    TQdrEngineTableDefs Engine;
    std::vector<std::vector<TQdrVariant>> Rows;
    std::vector<int64_t> AutoincCounters;

    int FieldIndex(const std::string& name) const;
    const TQdrVariant& Value(size_t row, const std::string& field) const;
};

class MemorySQLTarget : public TQdrSQLTarget {
public:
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
    // One client only: nobody to keep out.
    std::unique_ptr<TQdrSQLTableHold> HoldExclusively(const TQdrSQLTableRef&) override {
        return std::make_unique<TQdrSQLTableHold>();
    }
    std::vector<int64_t> AutoincCounters(const TQdrSQLTableRef& table) override;
    void RaiseAutoincCounters(const TQdrSQLTableRef& table, const std::vector<int64_t>& atLeast) override;
    bool InTransaction() const override { return inTransaction_; }
    void StartTransaction() override;
    void Commit(bool flush) override;
    void Rollback() override;

    // nullptr when there is no such table (letter case ignored).
    MemTable* Table(const std::string& name);
    std::vector<std::string> TableNames() const;
    // Every catalogue operation in order, e.g. "create Adresse", "drop T".
    std::vector<std::string> Log;
    int Commits = 0;
    bool LastCommitFlushed = false;

private:
    MemTable& Existing(const TQdrSQLTableRef& table);
    void RefuseExternal(const TQdrSQLTableRef& table) const;

    std::vector<std::unique_ptr<MemTable>> tables_;
    bool inTransaction_ = false;
    std::map<std::string, std::pair<std::vector<std::vector<TQdrVariant>>, std::vector<int64_t>>> snapshot_;
};

}  // namespace traxel::test
