#include "qdr/sql/QdrDDLIndex.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/sql/SqlErrors.h"

namespace traxel {

void TQdrDDLCreateIndex::Parse() {
    // The cursor stands on INDEX or UNIQUE.
    if (IsKw(kw::kUNIQUE)) {
        index_.Unique = true;
        Next();
        if (!Found()) throw EQdrException(sqlerr::kBlankCommandText, sqlerr::kCreateIndexBlank);
        if (!Is(TQdrTokenKind::tkKeyword))
            Fail(sqlerr::kCreateIndexKeywordMissing, sqlerr::kIndexKeywordExpectedText);
        if (!IsKw(kw::kINDEX)) Fail(sqlerr::kCreateIndexKeywordWrong, sqlerr::kIndexKeywordExpectedText);
    }
    NextExpect(kNameKinds, sqlerr::kCreateIndexName, sqlerr::kIndexNameExpectedText, sqlerr::kIndexListEnd);
    index_.Name = Tok().Text;
    Next();
    if (!Found()) {
        const TToken& last = lexer_.LastToken();
        throw EQdrException(sqlerr::kOnExpectedText, {"", last.Line, last.Column}, sqlerr::kCreateIndexOnMissing);
    }
    if (!IsKw(kw::kON)) Fail(sqlerr::kCreateIndexOnWrong, sqlerr::kOnExpectedText);
    Next();
    ParseTableReference(kTableRefCodes, false);
    ParseIndexColumns(index_, &table_.Password);
    ExpectStatementEnd();
}

void TQdrDDLCreateIndex::Execute(TQdrSQLTarget& target) {
    target.AddIndex(table_, index_.ToAdvIndexDef(";"));
}

void TQdrDDLDropIndex::Parse() {
    // The cursor stands on INDEX. Two names are table.index, three
    // database.table.index.
    std::vector<std::string> names;
    NextExpect(kTableNameKinds, sqlerr::kDropIndexTable, sqlerr::kTableNameExpectedText);
    names.push_back(TokenName());
    Next();
    while (Is(TQdrTokenKind::tkDot) && names.size() < 3) {
        NextExpect(kTableNameKinds, sqlerr::kDropIndexTable, sqlerr::kTableNameExpectedText);
        names.push_back(TokenName());
        Next();
    }
    if (names.size() < 2) {
        const TToken& at = Found() ? Tok() : lexer_.LastToken();
        throw EQdrException(sqlerr::kTableNameExpectedText, {Found() ? at.Text : "", at.Line, at.Column},
                            sqlerr::kDropIndexTable);
    }
    if (names.size() == 3) table_.DatabaseFileName = names[0];
    table_.TableName = names[names.size() - 2];
    indexName_ = names.back();
    if (IsKw(kw::kPASSWORD)) {
        NextExpect(KindsOf({TQdrTokenKind::tkString, TQdrTokenKind::tkParam}), sqlerr::kTableRefPassword,
                   sqlerr::kQuotedPasswordText);
        table_.Password = TokenName();
        Next();
    }
    ExpectStatementEnd();
}

void TQdrDDLDropIndex::Execute(TQdrSQLTarget& target) { target.DeleteIndex(table_, indexName_); }

}  // namespace traxel
