#include "qdr/sql/TQdrDDLCreateTable.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/sql/SqlErrors.h"

namespace traxel {

void TQdrDDLCreateTable::Parse() {
    // The cursor stands on TABLE.
    Next();
    if (!Found()) throw EQdrException(sqlerr::kBlankCommandText, sqlerr::kCreateTableBlank);
    if (IsKw(kw::kIF)) {
        NextExpect(0, 0, "");
        if (!IsKw(kw::kNOT)) FailExpected(sqlerr::kCreateTableIfNot, "NOT");
        NextExpect(0, 0, "");
        if (!IsKw(kw::kEXISTS)) FailExpected(sqlerr::kCreateTableIfExists, "EXISTS");
        Next();
        ifNotExists_ = true;
    }
    ParseTableReference();
    if (!Is(TQdrTokenKind::tkOpenParen)) FailExpected(sqlerr::kColumnListOpen, "(");
    do {
        NextExpect(kNameKinds, sqlerr::kColumnName, sqlerr::kFieldNameExpectedText);
        ParseItem();
    } while (Is(TQdrTokenKind::tkComma));
    Next();  // past the closing ")"
    ExpectStatementEnd();
}

void TQdrDDLCreateTable::ParseItem() {
    if (IsKw(kw::kPRIMARY) || IsKw(kw::kINDEX) || IsKw(kw::kUNIQUE)) {
        ParseTableIndex();
        if (!Found()) FailEnd(sqlerr::kUnexpectedEnd);
        if (!Is(TQdrTokenKind::tkComma) && !Is(TQdrTokenKind::tkCloseParen))
            Fail(sqlerr::kColumnAttribute, sqlerr::kCloseOrCommaExpectedText);
        return;
    }
    columns_.emplace_back();
    ParseColumnDefinition(columns_.back());
}

void TQdrDDLCreateTable::ParseTableIndex() {
    TQdrSQLIndexClause clause;
    if (IsKw(kw::kPRIMARY)) {
        clause.Primary = true;
        Next();
        if (IsKw(kw::kKEY)) Next();
        if (Found() && !Is(TQdrTokenKind::tkOpenParen)) {
            clause.Name = Tok().Text;
            Next();
        }
    } else {
        if (IsKw(kw::kUNIQUE)) {
            clause.Unique = true;
            Next();
            if (!Found()) FailEnd(sqlerr::kUnexpectedEnd);
            if (!Is(TQdrTokenKind::tkKeyword))
                Fail(sqlerr::kTableIndexKeywordMissing, sqlerr::kIndexKeywordExpectedText);
            if (!IsKw(kw::kINDEX)) Fail(sqlerr::kTableIndexKeywordWrong, sqlerr::kIndexKeywordExpectedText);
        }
        Next();
        if (!Found()) FailEnd(sqlerr::kUnexpectedEnd);
        if (IsAny(kNameKinds)) {
            clause.Name = Tok().Text;
            Next();
        } else if (!Is(TQdrTokenKind::tkOpenParen)) {
            Fail(sqlerr::kTableIndexName, sqlerr::kIndexNameExpectedText);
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
    if (target.TableExists(table_)) {
        if (ifNotExists_) return;
        throw EQdrException(sqlerr::kTableExistsText, {table_.TableName}, sqlerr::kTableExists);
    }
    TQdrAdvFieldDefs fields;
    TQdrAdvIndexDefs indexes;
    BuildDefinitions(fields, indexes);
    try {
        target.CreateTable(table_, fields, indexes);
    } catch (const std::exception& e) {
        throw EQdrException(sqlerr::kErrorCreatingTableText, {std::string(e.what())}, sqlerr::kErrorCreatingTable);
    }
}

}  // namespace traxel
