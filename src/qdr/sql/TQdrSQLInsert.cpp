/*
 * Parses an INSERT statement into a table reference, column names and rows of literal values, then
 * writes the rows through a row writer of the target. Parse walks the tokens once, and each helper
 * leaves the cursor on the first token it did not use, which the next step tests. Nothing is
 * opened until Execute, so a syntax error leaves the table untouched.
 */
#include "qdr/sql/TQdrSQLInsert.h"

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

namespace {
constexpr TQdrTokenKinds kPasswordKinds = KindsOf({TQdrTokenKind::tkString, TQdrTokenKind::tkParam});
}

void TQdrSQLInsert::Parse() {
    // The cursor stands on INSERT.
    Next();
    if (!Found()) throw EQdrException(qdrerr::kInsertBlank);
    if (!IsKw(kw::kINTO)) FailExpected(qdrerr::kInsertInto, "INTO");
    ParseTable();
    if (Is(TQdrTokenKind::tkOpenParen)) {
        // Peeking leaves the cursor on the parenthesis, where ParseColumnNames expects it, while a
        // SELECT inside gets its own error.
        bool found = false;
        if (TQdrLexer::IsKeyword(lexer_.PeekToken(&found), kw::kSELECT))
            throw EQdrException(qdrerr::kInsertSelectNotSupported, {"INSERT ... SELECT"});
        ParseColumnNames();
    }
    // ParseColumnNames may have stepped past the last token, so the end is tested again.
    if (!Found()) FailEnd(qdrerr::kInsertEnd);
    if (IsKw(kw::kSELECT))
        throw EQdrException(qdrerr::kInsertSelectNotSupported, {"INSERT ... SELECT"});
    if (!IsKw(kw::kVALUES)) FailExpected(qdrerr::kInsertInto, "VALUES");
    ParseRows();
    ExpectStatementEnd();
}

void TQdrSQLInsert::ParseTable() {
    Next();
    if (!Found()) FailEnd(qdrerr::kInsertEndAfterInto);
    // Tested before the name kinds, because a keyword is also accepted as a table name and MEMORY
    // would be taken for one.
    if (IsKw(kw::kMEMORY)) {
        table_.InMemory = true;
        NextExpect(kTableNameKinds, qdrerr::kInsertTableAfterMemory,
                   qdrerr::kInsertEndTable);
    } else if (!IsAny(kTableNameKinds)) {
        Fail(qdrerr::kInsertTableName);
    }
    table_.TableName = TokenName();
    Next();
    if (Is(TQdrTokenKind::tkDot)) {
        NextExpect(kTableNameKinds, qdrerr::kInsertTableAfterDot,
                   qdrerr::kInsertEndTable);
        // Only the dot shows that the first name was the database: for a.b, a moves to
        // DatabaseFileName and b becomes the table.
        table_.DatabaseFileName = table_.TableName;
        table_.TableName = TokenName();
        Next();
    }
    if (IsKw(kw::kPASSWORD)) {
        NextExpect(kPasswordKinds, qdrerr::kTableRefPassword, qdrerr::kInsertEndTable);
        table_.Password = TokenName();
        Next();
    }
    // A table reference cannot end the statement; a column list or VALUES has to follow.
    if (!Found()) FailEnd(qdrerr::kInsertEndTable);
}

void TQdrSQLInsert::ParseColumnNames() {
    for (;;) {
        // A quoted name is a column name too: 'Date' names the column Date.
        NextExpect(kNameKinds, qdrerr::kInsertFieldName, qdrerr::kInsertEndFields);
        columns_.push_back(Tok().Text);
        NextRequired(qdrerr::kInsertEndFields);
        if (Is(TQdrTokenKind::tkComma)) continue;
        if (Is(TQdrTokenKind::tkCloseParen)) break;
        Fail(qdrerr::kInsertFieldList);
    }
    Next();
}

void TQdrSQLInsert::ParseRows() {
    // The cursor stands on VALUES.
    do {
        NextExpect(KindsOf({TQdrTokenKind::tkOpenParen}), qdrerr::kInsertValuesOpen,
                   qdrerr::kInsertEndValues);
        // Keeps the position of the row's opening parenthesis for the count error, since the
        // cursor is past the row by then.
        int line = Tok().Line, column = Tok().Column;
        std::vector<TQdrSQLValue> row;
        for (;;) {
            // Steps off the opening parenthesis or a comma onto the value; ParseValue then moves
            // to the token after it.
            Next();
            if (!Found()) FailEnd(qdrerr::kInsertEndValues);
            row.push_back(ParseValue(qdrerr::kInsertValueParse));
            if (!Found()) FailEnd(qdrerr::kInsertEndValues);
            if (Is(TQdrTokenKind::tkComma)) continue;
            if (Is(TQdrTokenKind::tkCloseParen)) break;
            Fail(qdrerr::kInsertFieldList);
        }
        // Checked before anything runs, so a wrong count inserts nothing.
        if (rows_.empty() && !columns_.empty() && columns_.size() != row.size())
            throw EQdrException(qdrerr::kInsertValueCount, {columns_.size(), row.size(), line, column});
        rows_.push_back(std::move(row));
        // After a comma the next pass demands another parenthesis, so a trailing comma as in (1),
        // is an error.
        Next();
    } while (Is(TQdrTokenKind::tkComma));
}

void TQdrSQLInsert::Execute(TQdrSQLTarget& target) {
    std::unique_ptr<TQdrSQLRowWriter> writer = target.OpenForInsert(table_);
    for (const auto& row : rows_) {
        // Stays outside the try, so Cancel is called only for a record that Insert has begun.
        writer->Insert();
        try {
            InsertRow(*writer, row);
            writer->Post();
        } catch (...) {
            writer->Cancel();
            throw;
        }
        // Counted after Post, so the number covers stored rows only.
        ++rowsAffected_;
    }
}

void TQdrSQLInsert::InsertRow(TQdrSQLRowWriter& writer, const std::vector<TQdrSQLValue>& row) const {
    bool byName = !columns_.empty() && columns_.size() == row.size();
    for (size_t k = 0; k < row.size(); ++k) {
        int field = int(k);
        if (byName) {
            field = writer.FindField(columns_[k]);
            if (field < 0) throw EDatabaseError(FormatMessage1(qdrerr::kFieldNotFoundText, columns_[k]));
        } else if (field >= writer.FieldCount()) {
            // With two fields and three values this is reached at k = 2, when two fields are
            // already set; Execute then cancels the record.
            std::string msg;
            QdrFormat(qdrerr::kListIndexText, {field}, msg);
            throw Exception(msg);
        }
        // Evaluated for each row as it is written, so NOW can differ between rows. Fields that get
        // no value keep what Insert gave them.
        writer.SetFieldValue(field, row[k].Evaluate());
    }
}

}  // namespace traxel
