/*
 * Splits a whole SQL text into statements on construction and then serves their tokens. current_
 * selects the statement, and each statement keeps its own cursor, so reading methods go through
 * Current and cope with there being none.
 */
#include "qdr/sql/QdrLexer.h"

#include "qdr/sql/SqlTextSplitter.h"

namespace traxel {

namespace {
// Stands in for a token wherever a read falls outside the statement, so callers get a valid
// reference and must look at found to tell the difference.
const TToken& EndToken() {
    static const TToken end;
    return end;
}
}  // namespace

TQdrLexer::TQdrLexer(const std::string& text, const TQdrSQLParams* params)
    : statements_(SplitSqlText(text, params)) {}

bool TQdrLexer::NextStatement() {
    // current_ stops at StatementCount, so further calls keep returning false.
    if (current_ < StatementCount()) ++current_;
    return current_ < StatementCount();
}

const TSQLCommand* TQdrLexer::Current() const {
    if (current_ < 0 || current_ >= StatementCount()) return nullptr;
    return &statements_[size_t(current_)];
}

TSQLCommand* TQdrLexer::Current() {
    if (current_ < 0 || current_ >= StatementCount()) return nullptr;
    return &statements_[size_t(current_)];
}

const TToken& TQdrLexer::TokenAt(int index, bool* found) const {
    const TSQLCommand* s = Current();
    bool ok = s && index >= 0 && index < s->Count();
    if (found) *found = ok;
    return ok ? s->Tokens[size_t(index)] : EndToken();
}

const TToken& TQdrLexer::CurrentToken(bool* found) const { return TokenAt(Position(), found); }

const TToken& TQdrLexer::NextToken(bool* found) {
    TSQLCommand* s = Current();
    // The cursor can run at most one past the end position: with 3 tokens it stops at 4.
    if (s && s->Cursor <= s->Count()) ++s->Cursor;
    return CurrentToken(found);
}

const TToken& TQdrLexer::PeekToken(bool* found) const { return TokenAt(Position() + 1, found); }

int TQdrLexer::Position() const {
    const TSQLCommand* s = Current();
    return s ? s->Cursor : 0;
}

bool TQdrLexer::SetPosition(int index) {
    TSQLCommand* s = Current();
    if (!s) return false;
    // The index is stored even when it is out of range; after SetPosition(-1), NextToken reads
    // token 0.
    s->Cursor = index;
    return index >= 0 && index < s->Count();
}

const TToken& TQdrLexer::SetPositionAndRead(int index, bool* found) {
    SetPosition(index);
    return CurrentToken(found);
}

const TToken& TQdrLexer::LastToken() const {
    const TSQLCommand* s = Current();
    if (!s || s->Tokens.empty()) return EndToken();
    return s->Tokens.back();
}

bool TQdrLexer::IsKeyword(const TToken& token, uint16_t number) {
    if (token.Kind != TQdrTokenKind::tkKeyword) return false;
    return number == kNoKeyword || token.KeywordNo == number;
}

}  // namespace traxel
