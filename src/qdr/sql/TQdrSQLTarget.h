#pragma once
// What the SQL statements run against: the database of the query that runs
// the script. The statements never touch storage directly; they call these
// operations, which the dataset layer implements over the catalogue (create,
// delete, empty, rename a table, add and drop an index, append records) and
// over the database's transaction operations. Keeping the surface this
// narrow lets the statements be tested against an in-memory database too.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrAdvDefs.h"
#include "qdr/schema/QdrTypes.h"
#include "qdr/schema/TQdrVariant.h"

namespace traxel {

// A table as a statement names it: optional MEMORY, optional database file
// (the part before a dot), the table name, an optional alias and password.
struct TQdrSQLTableRef {
    bool InMemory = false;
    std::string DatabaseFileName;
    std::string TableName;
    std::string Alias;
    std::string Password;
};

// Appends records to one open table, the way a dataset does: Insert
// initialises a new record (defaults applied), field values are set, Post
// stores it or raises, Cancel drops it.
class TQdrSQLRowWriter {
public:
    virtual ~TQdrSQLRowWriter() = default;
    virtual int FieldCount() const = 0;
    virtual std::string FieldName(int index) const = 0;
    virtual TQdrColumnType FieldColumnType(int index) const = 0;
    // Letter case ignored; -1 when the table has no such field.
    virtual int FindField(const std::string& name) const = 0;
    virtual void Insert() = 0;
    // A null value clears the field; any other value is converted to the
    // field's type as the dataset's field assignment does.
    virtual void SetFieldValue(int index, const TQdrVariant& value) = 0;
    virtual void Post() = 0;
    virtual void Cancel() = 0;
};

// Reads the records of one table in natural order, one value per field.
class TQdrSQLRowReader {
public:
    virtual ~TQdrSQLRowReader() = default;
    virtual bool Next(std::vector<TQdrVariant>& row) = 0;
};

// Keeps a table to the target's session alone while it lives (see
// TQdrSQLTarget::HoldExclusively).
class TQdrSQLTableHold {
public:
    virtual ~TQdrSQLTableHold() = default;
};

class TQdrSQLTarget {
public:
    virtual ~TQdrSQLTarget() = default;

    // False also when the table cannot be looked up at all.
    virtual bool TableExists(const TQdrSQLTableRef& table) = 0;
    // Creates the table from public definitions (prepared, checked and
    // turned into engine definitions on the way); replaces a table of that
    // name. The lists may be changed by the preparation.
    virtual void CreateTable(const TQdrSQLTableRef& table, TQdrAdvFieldDefs& fields, TQdrAdvIndexDefs& indexes) = 0;
    virtual void DeleteTable(const TQdrSQLTableRef& table) = 0;
    virtual void EmptyTable(const TQdrSQLTableRef& table) = 0;
    virtual void RenameTable(const TQdrSQLTableRef& table, const std::string& newName) = 0;
    // The public definitions of an existing table, as read back.
    virtual void ReadTableDefs(const TQdrSQLTableRef& table, TQdrAdvFieldDefs& fields,
                               TQdrAdvIndexDefs& indexes) = 0;
    virtual void AddIndex(const TQdrSQLTableRef& table, const TQdrAdvIndexDef& index) = 0;
    virtual void DeleteIndex(const TQdrSQLTableRef& table, const std::string& indexName) = 0;
    virtual std::unique_ptr<TQdrSQLRowWriter> OpenForInsert(const TQdrSQLTableRef& table) = 0;
    virtual std::unique_ptr<TQdrSQLRowReader> OpenForRead(const TQdrSQLTableRef& table) = 0;
    // While the returned object lives, nobody but the target's session can
    // open the table: its own statements (reading, counters, the drop) go
    // on, other sessions and processes wait or are refused. A drop of the
    // table by the session ends the hold early.
    virtual std::unique_ptr<TQdrSQLTableHold> HoldExclusively(const TQdrSQLTableRef& table) = 0;
    // The last auto-increment value handed out for each field of the table,
    // in field order (0 for the other fields), as the database holds them.
    virtual std::vector<int64_t> AutoincCounters(const TQdrSQLTableRef& table) = 0;
    // Raises the auto-increment counters of the table to at least the given
    // values (field order; fields that are not auto-increment fields are
    // left alone). A counter never goes back.
    virtual void RaiseAutoincCounters(const TQdrSQLTableRef& table, const std::vector<int64_t>& atLeast) = 0;

    virtual bool InTransaction() const = 0;
    // Raises "Database already in transaction" when one is running.
    virtual void StartTransaction() = 0;
    virtual void Commit(bool flush) = 0;
    virtual void Rollback() = 0;

protected:
    // Catalogue changes are refused while a transaction runs; the error
    // names the refused operation.
    void RefuseInTransaction(const char* operation, const qdrerr::TQdrError& inTransaction) const {
        if (InTransaction()) throw EQdrException(inTransaction, {operation});
    }
};

}  // namespace traxel
