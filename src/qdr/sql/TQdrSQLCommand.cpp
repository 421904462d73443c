/*
 * Gives statement objects a one-token cursor over the lexer, checks that raise errors with a
 * position, and a reader for literal values. Next and Current refresh token_ and found_ together.
 * Once found_ is false the Is tests all answer false, so a caller can test for a kind before it
 * asks whether the statement has ended.
 */
#include "qdr/sql/TQdrSQLCommand.h"

#include "platform/Number.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

// Loads the token at the lexer's cursor, so Parse starts on a token that is already read.
TQdrSQLCommand::TQdrSQLCommand(TQdrLexer& lexer) : lexer_(lexer), token_(nullptr) { Current(); }

void TQdrSQLCommand::Next() { token_ = &lexer_.NextToken(&found_); }

void TQdrSQLCommand::Current() { token_ = &lexer_.CurrentToken(&found_); }

void TQdrSQLCommand::NextExpect(TQdrTokenKinds kinds, const qdrerr::TQdrError& error, const qdrerr::TQdrError& endError) {
    // Must come first: IsAny is also false at the end, which would then be reported as a wrong
    // token.
    NextRequired(endError);
    if (!IsAny(kinds)) Fail(error);
}

void TQdrSQLCommand::NextRequired(const qdrerr::TQdrError& endError) {
    Next();
    if (!found_) FailEnd(endError);
}

void TQdrSQLCommand::Fail(const qdrerr::TQdrError& error) const {
    throw EQdrException(error, {token_->Text, token_->Line, token_->Column});
}

void TQdrSQLCommand::FailExpected(const qdrerr::TQdrError& error, const std::string& expected) const {
    throw EQdrException(error, {expected, token_->Text, token_->Line, token_->Column});
}

void TQdrSQLCommand::FailEnd(const qdrerr::TQdrError& error) const {
    const TToken& last = lexer_.LastToken();
    throw EQdrException(error, {last.Line, last.Column});
}

void TQdrSQLCommand::ExpectStatementEnd() const {
    if (found_) Fail(qdrerr::kUnexpectedTokenAtEnd);
}

std::string TQdrSQLCommand::TokenName() const {
    // A parameter without a value, or with a null one, gives an empty name and no error.
    if (token_->Kind == TQdrTokenKind::tkParam)
        return token_->Value && !token_->Value->IsNull() ? token_->Value->AsText() : "";
    return token_->Text;
}

TQdrSQLValue TQdrSQLCommand::ParseValue(const qdrerr::TQdrError& error) {
    TQdrSQLValue v;
    bool negative = false, signedValue = false;
    while (IsOperator("-") || IsOperator("+")) {
        // Each minus flips the sign: the tokens -, -, 5 give 5 and -, +, 5 give -5.
        if (Tok().Text == "-") negative = !negative;
        signedValue = true;
        Next();
    }
    // The digits are converted before the sign is applied, so 9223372036854775808 becomes a float
    // even after a minus.
    if (Is(TQdrTokenKind::tkInteger) && TryStrToInt64(Tok().Text, v.Integer)) {
        v.ValueKind = TQdrSQLValue::Kind::Integer;
        if (negative) v.Integer = -v.Integer;
    } else if (Is(TQdrTokenKind::tkInteger) || Is(TQdrTokenKind::tkFloat)) {
        // Integers beyond 64 bits are read as floats.
        if (!TryStrToFloat(Tok().Text, v.Float)) Fail(error);
        v.ValueKind = TQdrSQLValue::Kind::Float;
        if (negative) v.Float = -v.Float;
    } else if (signedValue) {
        // A sign may stand only before a number, so - NULL ends here.
        Fail(error);
    } else if (IsKw(kw::kNULL)) {
        v.ValueKind = TQdrSQLValue::Kind::Null;
    } else if (IsKw(kw::kNOW)) {
        v.ValueKind = TQdrSQLValue::Kind::Now;
    } else if (IsKw(kw::kTRUE) || IsKw(kw::kFALSE)) {
        v.ValueKind = TQdrSQLValue::Kind::Boolean;
        v.Boolean = IsKw(kw::kTRUE);
    } else if (Is(TQdrTokenKind::tkString)) {
        v.ValueKind = TQdrSQLValue::Kind::Text;
        v.Text = Tok().Text;
    } else if (Is(TQdrTokenKind::tkParam)) {
        v.ValueKind = TQdrSQLValue::Kind::Param;
        if (Tok().Value) v.Param = *Tok().Value;
    } else {
        Fail(error);
    }
    Next();
    return v;
}

}  // namespace traxel
