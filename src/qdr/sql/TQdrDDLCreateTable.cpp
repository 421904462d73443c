/*
 * Parses CREATE TABLE into column and index clauses, then turns them into definitions and has a
 * target create the table. Parse fills the members that BuildDefinitions and Execute read, so it
 * must run first. Items in the parenthesised list may mix columns and table-level indexes in any
 * order; they are gathered in two separate lists.
 */
#include "qdr/sql/TQdrDDLCreateTable.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

void TQdrDDLCreateTable::Parse() {
    // The cursor stands on TABLE.
    Next();
    if (!Found()) throw EQdrException(qdrerr::kCreateTableBlank);
    if (IsKw(kw::kIF)) {
        NextRequired();
        if (!IsKw(kw::kNOT)) FailExpected(qdrerr::kCreateTableIfNot, "NOT");
        NextRequired();
        if (!IsKw(kw::kEXISTS)) FailExpected(qdrerr::kCreateTableIfExists, "EXISTS");
        Next();
        ifNotExists_ = true;
    }
    ParseTableReference();
    if (!Is(TQdrTokenKind::tkOpenParen)) FailExpected(qdrerr::kColumnListOpen, "(");
    // NextExpect steps past the opening parenthesis the first time and past a comma afterwards, so
    // ParseItem has to stop on the token after its item. An empty list fails for want of a name.
    do {
        NextExpect(kNameKinds, qdrerr::kColumnName);
        ParseItem();
    } while (Is(TQdrTokenKind::tkComma));
    Next();  // past the closing ")"
    ExpectStatementEnd();
}

void TQdrDDLCreateTable::ParseItem() {
    if (IsKw(kw::kPRIMARY) || IsKw(kw::kINDEX) || IsKw(kw::kUNIQUE)) {
        ParseTableIndex();
        // ParseItem's caller takes whatever is not a comma for the closing parenthesis, so
        // anything else must be refused here.
        if (!Found()) FailEnd(qdrerr::kUnexpectedEnd);
        if (!Is(TQdrTokenKind::tkComma) && !Is(TQdrTokenKind::tkCloseParen))
            Fail(qdrerr::kColumnAttribute);
        return;
    }
    columns_.emplace_back();
    ParseColumnDefinition(columns_.back());
}

// Accepts PRIMARY [KEY] [name], UNIQUE INDEX [name] and INDEX [name], followed by the indexed
// columns. The name stays empty when left out.
void TQdrDDLCreateTable::ParseTableIndex() {
    TQdrSQLIndexClause clause;
    if (IsKw(kw::kPRIMARY)) {
        clause.Primary = true;
        Next();
        if (IsKw(kw::kKEY)) Next();
        // Whatever stands before the parenthesis is taken as the name: PRIMARY KEY pk (id) gives
        // pk.
        if (Found() && !Is(TQdrTokenKind::tkOpenParen)) {
            clause.Name = Tok().Text;
            Next();
        }
    } else {
        if (IsKw(kw::kUNIQUE)) {
            clause.Unique = true;
            Next();
            if (!Found()) FailEnd(qdrerr::kUnexpectedEnd);
            if (!Is(TQdrTokenKind::tkKeyword))
                Fail(qdrerr::kIndexKeywordMissing);
            if (!IsKw(kw::kINDEX)) Fail(qdrerr::kIndexKeywordWrong);
        }
        // Steps past INDEX, on which both the plain and the UNIQUE form stand by now.
        Next();
        if (!Found()) FailEnd(qdrerr::kUnexpectedEnd);
        if (IsAny(kNameKinds)) {
            clause.Name = Tok().Text;
            Next();
        } else if (!Is(TQdrTokenKind::tkOpenParen)) {
            Fail(qdrerr::kIndexName);
        }
    }
    ParseIndexColumns(clause);
    indexes_.push_back(std::move(clause));
}

void TQdrDDLCreateTable::BuildDefinitions(TQdrAdvFieldDefs& fields, TQdrAdvIndexDefs& indexes) const {
    fields.Clear();
    for (const auto& column : columns_) fields.Add(column.ToAdvFieldDef());
    indexes.Clear();
    for (const auto& clause : indexes_) indexes.Add(clause.ToAdvIndexDef(","));
}

void TQdrDDLCreateTable::Execute(TQdrSQLTarget& target) {
    // This check protects existing records, since TQdrCatalogSQLTarget::CreateTable drops a table
    // of the same name first. With IF NOT EXISTS the statement ends quietly, without comparing the
    // definitions.
    if (target.TableExists(table_)) {
        if (ifNotExists_) return;
        throw EQdrException(qdrerr::kTableExists, {table_.TableName});
    }
    TQdrAdvFieldDefs fields;
    TQdrAdvIndexDefs indexes;
    BuildDefinitions(fields, indexes);
    try {
        target.CreateTable(table_, fields, indexes);
    } catch (const std::exception& e) {
        throw EQdrException(qdrerr::kErrorCreatingTable, {std::string(e.what())});
    }
}

}  // namespace traxel
