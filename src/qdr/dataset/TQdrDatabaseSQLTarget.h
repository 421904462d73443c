#pragma once
// The SQL statements of a query run against the query's database through
// the dataset layer: catalogue statements through the catalogue of the
// database's connection, records through a table component. An INSERT row
// is Insert, field assignments and Post of a `TQdrTable`, so it keeps every
// rule of record entry (defaults, auto-increment values, limits, NOT NULL,
// check and key constraints, multi-user locks, counters reread under the
// lock, read-only databases); ALTER TABLE reads the old records the same
// way. The transaction statements are the database's transaction, so the
// posts of a script see them as every dataset of the database does.
#include <memory>
#include <string>

#include "qdr/sql/TQdrCatalogSQLTarget.h"

namespace traxel {

class TQdrDatabase;

class TQdrDatabaseSQLTarget : public TQdrCatalogSQLTarget {
public:
    // db must be open; sessionName is the query's session.
    TQdrDatabaseSQLTarget(TQdrDatabase& db, std::string sessionName);

    std::unique_ptr<TQdrSQLRowWriter> OpenForInsert(const TQdrSQLTableRef& table) override;
    std::unique_ptr<TQdrSQLRowReader> OpenForRead(const TQdrSQLTableRef& table) override;
    bool InTransaction() const override;
    void StartTransaction() override;
    void Commit(bool flush) override;
    void Rollback() override;

private:
    TQdrDatabase& db_;
    std::string sessionName_;
};

}  // namespace traxel
