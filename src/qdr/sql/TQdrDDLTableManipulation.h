#pragma once
// The base of the table statements: the table reference, the column
// definitions and the index clauses they parse, and the parsing of those
// pieces, which CREATE TABLE, ALTER TABLE and CREATE INDEX share.
#include <string>
#include <vector>

#include "qdr/sql/TQdrSQLCommand.h"
#include "qdr/sql/QdrSQLDefinitions.h"

namespace traxel {

class TQdrDDLTableManipulation : public TQdrSQLCommand {
public:
    using TQdrSQLCommand::TQdrSQLCommand;

    const TQdrSQLTableRef& Table() const { return table_; }
    const std::vector<TSQLFieldDef>& Columns() const { return columns_; }
    const std::vector<TQdrSQLIndexClause>& IndexClauses() const { return indexes_; }

protected:
    // Native errors of the three places a table name may be missing.
    struct TableRefCodes {
        qdrerr::TQdrError Name;
        qdrerr::TQdrError AfterMemory;
        qdrerr::TQdrError AfterDot;
    };
    static constexpr TableRefCodes kTableRefCodes{qdrerr::kTableRefName, qdrerr::kTableRefAfterMemory,
                                                  qdrerr::kTableRefName};

    // [MEMORY] [database "."] table [[AS] alias] [PASSWORD text], from the
    // current token on; leaves the cursor on the token after it.
    void ParseTableReference(const TableRefCodes& codes = kTableRefCodes, bool allowAlias = true);
    // One column definition from its name (or IF NOT EXISTS) on, up to the
    // "," or ")" that ends it (or, with untilEnd, the end of the statement).
    // Column-level PRIMARY KEY and UNIQUE add index clauses.
    void ParseColumnDefinition(TSQLFieldDef& def, bool untilEnd = false);
    // "(" column [ASC|DESC|CASE|NOCASE]... {"," ...} ")" from the "(" on;
    // leaves the cursor after the ")". With password set, PASSWORD text may
    // stand in the list and sets the table's password.
    void ParseIndexColumns(TQdrSQLIndexClause& clause, std::string* password = nullptr);
    // A "(" column definitions ")" list as ALTER TABLE ADD and MODIFY use it.
    void ParseColumnList();

    TQdrSQLTableRef table_;
    std::vector<TSQLFieldDef> columns_;
    std::vector<TQdrSQLIndexClause> indexes_;

private:
    void ParseColumnType(TSQLFieldDef& def);
    void ParseAutoincOptions(TSQLFieldDef& def);
    void ParseAutoincTypeName(TSQLFieldDef& def);
    int64_t ReadInteger(const qdrerr::TQdrError& endError);
    // Tests the current token against every attribute; true when the
    // attribute read its own following token.
    bool ParseColumnAttribute(TSQLFieldDef& def);
    void ParseDefault(TSQLFieldDef& def);
    TQdrVariant ParseBound();
};

}  // namespace traxel
