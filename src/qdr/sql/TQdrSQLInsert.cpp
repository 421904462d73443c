#include "qdr/sql/TQdrSQLInsert.h"

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/sql/SqlErrors.h"

namespace traxel {

namespace {
constexpr TQdrTokenKinds kPasswordKinds = KindsOf({TQdrTokenKind::tkString, TQdrTokenKind::tkParam});
}

void TQdrSQLInsert::Parse() {
    // The cursor stands on INSERT.
    Next();
    if (!Found()) throw EQdrException(sqlerr::kBlankCommandText, sqlerr::kInsertBlank);
    if (!IsKw(kw::kINTO)) FailExpected(sqlerr::kInsertInto, "INTO");
    ParseTable();
    if (Is(TQdrTokenKind::tkOpenParen)) {
        bool found = false;
        if (TQdrLexer::IsKeyword(lexer_.PeekToken(&found), kw::kSELECT))
            throw EQdrException(sqlerr::kNotSupportedText, {"INSERT ... SELECT"}, sqlerr::kInsertSelectNotSupported);
        ParseColumnNames();
    }
    if (!Found()) FailEnd(sqlerr::kInsertEnd);
    if (IsKw(kw::kSELECT))
        throw EQdrException(sqlerr::kNotSupportedText, {"INSERT ... SELECT"}, sqlerr::kInsertSelectNotSupported);
    if (!IsKw(kw::kVALUES)) FailExpected(sqlerr::kInsertInto, "VALUES");
    ParseRows();
    ExpectStatementEnd();
}

void TQdrSQLInsert::ParseTable() {
    Next();
    if (!Found()) FailEnd(sqlerr::kInsertEndAfterInto);
    if (IsKw(kw::kMEMORY)) {
        table_.InMemory = true;
        NextExpect(kTableNameKinds, sqlerr::kInsertTableAfterMemory, sqlerr::kTableNameExpectedText,
                   sqlerr::kInsertEndTable);
    } else if (!IsAny(kTableNameKinds)) {
        Fail(sqlerr::kInsertTableName, sqlerr::kTableNameExpectedText);
    }
    table_.TableName = TokenName();
    Next();
    if (Is(TQdrTokenKind::tkDot)) {
        NextExpect(kTableNameKinds, sqlerr::kInsertTableAfterDot, sqlerr::kTableNameExpectedText,
                   sqlerr::kInsertEndTable);
        table_.DatabaseFileName = table_.TableName;
        table_.TableName = TokenName();
        Next();
    }
    if (IsKw(kw::kPASSWORD)) {
        NextExpect(kPasswordKinds, sqlerr::kTableRefPassword, sqlerr::kQuotedPasswordText, sqlerr::kInsertEndTable);
        table_.Password = TokenName();
        Next();
    }
    if (!Found()) FailEnd(sqlerr::kInsertEndTable);
}

void TQdrSQLInsert::ParseColumnNames() {
    for (;;) {
        // A quoted name is a column name too: 'Date' names the column Date.
        NextExpect(kNameKinds, sqlerr::kInsertFieldName, sqlerr::kFieldNameExpectedText, sqlerr::kInsertEndFields);
        columns_.push_back(Tok().Text);
        NextExpect(0, 0, "", sqlerr::kInsertEndFields);
        if (Is(TQdrTokenKind::tkComma)) continue;
        if (Is(TQdrTokenKind::tkCloseParen)) break;
        Fail(sqlerr::kInsertFieldList, sqlerr::kCloseOrCommaExpectedText);
    }
    Next();
}

void TQdrSQLInsert::ParseRows() {
    // The cursor stands on VALUES.
    do {
        NextExpect(KindsOf({TQdrTokenKind::tkOpenParen}), sqlerr::kInsertValuesOpen, sqlerr::kOpenParenExpectedText,
                   sqlerr::kInsertEndValues);
        int line = Tok().Line, column = Tok().Column;
        std::vector<TQdrSQLValue> row;
        for (;;) {
            Next();
            if (!Found()) FailEnd(sqlerr::kInsertEndValues);
            row.push_back(ParseValue(sqlerr::kInsertValueParse));
            if (!Found()) FailEnd(sqlerr::kInsertEndValues);
            if (Is(TQdrTokenKind::tkComma)) continue;
            if (Is(TQdrTokenKind::tkCloseParen)) break;
            Fail(sqlerr::kInsertFieldList, sqlerr::kCloseOrCommaExpectedText);
        }
        // Checked before anything runs, so a wrong count inserts nothing.
        if (rows_.empty() && !columns_.empty() && columns_.size() != row.size())
            throw EQdrException(sqlerr::kValueCountText, {columns_.size(), row.size(), line, column},
                                sqlerr::kInsertValueCount);
        rows_.push_back(std::move(row));
        Next();
    } while (Is(TQdrTokenKind::tkComma));
}

void TQdrSQLInsert::Execute(TQdrSQLTarget& target) {
    std::unique_ptr<TQdrSQLRowWriter> writer = target.OpenForInsert(table_);
    for (const auto& row : rows_) {
        writer->Insert();
        try {
            InsertRow(*writer, row);
            writer->Post();
        } catch (...) {
            writer->Cancel();
            throw;
        }
        ++rowsAffected_;
    }
}

void TQdrSQLInsert::InsertRow(TQdrSQLRowWriter& writer, const std::vector<TQdrSQLValue>& row) const {
    bool byName = !columns_.empty() && columns_.size() == row.size();
    for (size_t k = 0; k < row.size(); ++k) {
        int field = int(k);
        if (byName) {
            field = writer.FindField(columns_[k]);
            if (field < 0) throw EDatabaseError(FormatMessage1(sqlerr::kFieldNotFoundText, columns_[k]));
        } else if (field >= writer.FieldCount()) {
            std::string msg;
            QdrFormat(sqlerr::kListIndexText, {field}, msg);
            throw Exception(msg);
        }
        writer.SetFieldValue(field, row[k].Evaluate());
    }
}

}  // namespace traxel
