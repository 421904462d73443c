#include "qdr/sql/TQdrSQLCommand.h"

#include "platform/Number.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/sql/SqlErrors.h"

namespace traxel {

TQdrSQLCommand::TQdrSQLCommand(TQdrLexer& lexer) : lexer_(lexer), token_(nullptr) { Current(); }

void TQdrSQLCommand::Next() { token_ = &lexer_.NextToken(&found_); }

void TQdrSQLCommand::Current() { token_ = &lexer_.CurrentToken(&found_); }

void TQdrSQLCommand::NextExpect(TQdrTokenKinds kinds, int32_t code, const char* message, int32_t endCode) {
    Next();
    if (!found_) FailEnd(endCode ? endCode : sqlerr::kUnexpectedEnd);
    if (kinds != 0 && !IsAny(kinds)) Fail(code, message);
}

void TQdrSQLCommand::Fail(int32_t code, const char* message) const {
    throw EQdrException(message, {token_->Text, token_->Line, token_->Column}, code);
}

void TQdrSQLCommand::FailExpected(int32_t code, const std::string& expected) const {
    throw EQdrException(sqlerr::kTokenExpectedText, {expected, token_->Text, token_->Line, token_->Column}, code);
}

void TQdrSQLCommand::FailEnd(int32_t code) const {
    const TToken& last = lexer_.LastToken();
    throw EQdrException(sqlerr::kUnexpectedEndText, {last.Line, last.Column}, code);
}

void TQdrSQLCommand::ExpectStatementEnd() const {
    if (found_) Fail(sqlerr::kUnexpectedTokenAtEnd, sqlerr::kUnexpectedTokenText);
}

std::string TQdrSQLCommand::TokenName() const {
    if (token_->Kind == TQdrTokenKind::tkParam)
        return token_->Value && !token_->Value->IsNull() ? token_->Value->AsText() : "";
    return token_->Text;
}

TQdrSQLValue TQdrSQLCommand::ParseValue(int32_t errorCode) {
    TQdrSQLValue v;
    bool negative = false, signedValue = false;
    while (IsOperator("-") || IsOperator("+")) {
        if (Tok().Text == "-") negative = !negative;
        signedValue = true;
        Next();
    }
    if (Is(TQdrTokenKind::tkInteger) && TryStrToInt64(Tok().Text, v.Integer)) {
        v.ValueKind = TQdrSQLValue::Kind::Integer;
        if (negative) v.Integer = -v.Integer;
    } else if (Is(TQdrTokenKind::tkInteger) || Is(TQdrTokenKind::tkFloat)) {
        // Integers beyond 64 bits are read as floats.
        if (!TryStrToFloat(Tok().Text, v.Float)) Fail(errorCode, sqlerr::kErrorParsingParamText);
        v.ValueKind = TQdrSQLValue::Kind::Float;
        if (negative) v.Float = -v.Float;
    } else if (signedValue) {
        Fail(errorCode, sqlerr::kErrorParsingParamText);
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
        Fail(errorCode, sqlerr::kErrorParsingParamText);
    }
    Next();
    return v;
}

}  // namespace traxel
