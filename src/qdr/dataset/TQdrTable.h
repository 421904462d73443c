#pragma once
// A dataset over one table of a Quader DB database, with the table
// operations: create, delete, empty, rename, exists.
#include <memory>
#include <string>

#include "qdr/dataset/TQdrDataSet.h"
#include "qdr/schema/QdrAdvDefs.h"

namespace traxel {

class TQdrTable : public TQdrDataSet {
public:
    std::string ClassName() const override { return "TQdrTable"; }

    const std::string& TableName() const { return tableName_; }
    // The dataset must be closed.
    void SetTableName(const std::string& name);
    bool Exclusive = false;
    bool Temporary = false;
    // The public definitions used by CreateTable (filled from FieldDefs
    // when empty).
    TQdrAdvFieldDefs AdvFieldDefs;
    TQdrAdvIndexDefs AdvIndexDefs;

    // False when the database is not named or cannot be reached.
    bool Exists();
    // Replaces a table of that name.
    void CreateTable();
    void DeleteTable();
    void EmptyTable();
    void RenameTable(const std::string& newName);
    // Adds an index over the fields (names separated by ";" or ","); the
    // case-insensitive and descending lists name some of them. An open
    // table is put into browse mode first.
    void AddIndex(const std::string& name, const std::string& fields, const std::string& caseInsFields,
                  const std::string& descFields, TQdrIndexOptions options);
    void DeleteIndex(const std::string& name);
    // A long run of appends to the open table (a conversion) stores no keys
    // of its plain indexes: they are set aside before it and built after it
    // from the keys in order, which is much faster than a key per post for
    // a large table. Neither may run in a transaction; both commit.
    // Returns the number of indexes set aside.
    int DeferPlainIndexes();
    void BuildDeferredIndexes();
    // The records the open table holds, found by reading its record pages
    // rather than from its stored counter; a check of a file just written
    // needs no record decoded for that.
    int64_t CountRecordsByWalk();

protected:
    std::unique_ptr<TQdrLocalCursor> CreateCursor() override;

private:
    void CheckTableName() const;
    std::string tableName_;
};

}  // namespace traxel
