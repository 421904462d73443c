/*
 * Parses CREATE INDEX and DROP INDEX and hands the result to the target. Parse collects the table
 * in table_ and the index in index_ or indexName_, moving the lexer's cursor as it goes; Execute
 * reads only these members, so it depends on a finished Parse.
 */
#include "qdr/sql/QdrDDLIndex.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

void TQdrDDLCreateIndex::Parse() {
    // The cursor stands on INDEX or UNIQUE.
    if (IsKw(kw::kUNIQUE)) {
        index_.Unique = true;
        Next();
        if (!Found()) throw EQdrException(qdrerr::kCreateIndexBlank);
        if (!Is(TQdrTokenKind::tkKeyword))
            Fail(qdrerr::kIndexKeywordMissing);
        if (!IsKw(kw::kINDEX)) Fail(qdrerr::kIndexKeywordWrong);
    }
    // NextExpect steps before it tests, so the cursor must still stand on INDEX here, whether or
    // not UNIQUE came first.
    NextExpect(kNameKinds, qdrerr::kIndexName, qdrerr::kIndexListEnd);
    index_.Name = Tok().Text;
    Next();
    if (!Found()) {
        // With no current token left, the last token supplies the position and the found text is
        // empty.
        const TToken& last = lexer_.LastToken();
        throw EQdrException(qdrerr::kCreateIndexOnMissing, {"", last.Line, last.Column});
    }
    if (!IsKw(kw::kON)) Fail(qdrerr::kCreateIndexOnWrong);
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
    NextExpect(kTableNameKinds, qdrerr::kDropIndexTable);
    names.push_back(TokenName());
    Next();
    // The loop stops after three names; in a.b.c.d the third dot is left for ExpectStatementEnd.
    while (Is(TQdrTokenKind::tkDot) && names.size() < 3) {
        NextExpect(kTableNameKinds, qdrerr::kDropIndexTable);
        names.push_back(TokenName());
        Next();
    }
    if (names.size() < 2) {
        const TToken& at = Found() ? Tok() : lexer_.LastToken();
        throw EQdrException(qdrerr::kDropIndexTable, {Found() ? at.Text : "", at.Line, at.Column});
    }
    if (names.size() == 3) table_.DatabaseFileName = names[0];
    // The table is the name before the last: position 0 of two names, 1 of three.
    table_.TableName = names[names.size() - 2];
    indexName_ = names.back();
    if (IsKw(kw::kPASSWORD)) {
        NextExpect(KindsOf({TQdrTokenKind::tkString, TQdrTokenKind::tkParam}), qdrerr::kTableRefPassword);
        table_.Password = TokenName();
        Next();
    }
    ExpectStatementEnd();
}

void TQdrDDLDropIndex::Execute(TQdrSQLTarget& target) { target.DeleteIndex(table_, indexName_); }

}  // namespace traxel
