#pragma once
// The base of every statement object: the parsing operations all statements
// share (a cursor over the current statement's tokens, expectations with
// their native errors) and the literal values that defaults and INSERT rows
// use. A statement is parsed completely before it runs.
#include <cstdint>
#include <initializer_list>
#include <string>

#include "qdr/sql/TQdrLexer.h"
#include "qdr/sql/TQdrSQLTarget.h"
#include "qdr/sql/TQdrSQLValue.h"

namespace traxel {

// A set of token kinds, one bit per kind.
using TQdrTokenKinds = uint32_t;
constexpr TQdrTokenKinds KindsOf(std::initializer_list<TQdrTokenKind> kinds) {
    TQdrTokenKinds set = 0;
    for (TQdrTokenKind k : kinds) set |= 1u << unsigned(k);
    return set;
}
// The kinds that may name a table or a column.
constexpr TQdrTokenKinds kNameKinds = KindsOf(
    {TQdrTokenKind::tkName, TQdrTokenKind::tkString, TQdrTokenKind::tkBracketName, TQdrTokenKind::tkKeyword});
constexpr TQdrTokenKinds kTableNameKinds = kNameKinds | KindsOf({TQdrTokenKind::tkParam});

class TQdrSQLCommand {
public:
    explicit TQdrSQLCommand(TQdrLexer& lexer);
    virtual ~TQdrSQLCommand() = default;
    TQdrSQLCommand(const TQdrSQLCommand&) = delete;
    TQdrSQLCommand& operator=(const TQdrSQLCommand&) = delete;

    // Reads the statement from the lexer's cursor on.
    virtual void Parse() = 0;
    virtual void Execute(TQdrSQLTarget& target) = 0;
    virtual std::string ClassName() const = 0;
    int64_t RowsAffected() const { return rowsAffected_; }

protected:
    const TToken& Tok() const { return *token_; }
    bool Found() const { return found_; }
    bool Is(TQdrTokenKind kind) const { return found_ && token_->Kind == kind; }
    bool IsAny(TQdrTokenKinds kinds) const { return found_ && (kinds & (1u << unsigned(token_->Kind))) != 0; }
    bool IsKw(uint16_t number) const { return found_ && TQdrLexer::IsKeyword(*token_, number); }
    bool IsOperator(const char* text) const { return Is(TQdrTokenKind::tkName) && token_->Text == text; }

    // Moves to the next token without checks / re-reads the token at the cursor.
    void Next();
    void Current();
    // Moves to the next token; at the end of the statement raises endError
    // (an "Unexpected end of SQL command" entry, at the last token); when the
    // token's kind is not among kinds raises error (token text, line, column).
    void NextExpect(TQdrTokenKinds kinds, const qdrerr::TQdrError& error, const qdrerr::TQdrError& endError = qdrerr::kUnexpectedEnd);
    // Moves to the next token, which must exist (else endError).
    void NextRequired(const qdrerr::TQdrError& endError = qdrerr::kUnexpectedEnd);
    // Raises error formatted with the current token's text, line and column.
    [[noreturn]] void Fail(const qdrerr::TQdrError& error) const;
    // "Token '%s' expected, but '%s' found ..." with the expected text.
    [[noreturn]] void FailExpected(const qdrerr::TQdrError& error, const std::string& expected) const;
    // "Unexpected end of SQL command ..." at the statement's last token.
    [[noreturn]] void FailEnd(const qdrerr::TQdrError& error) const;
    // Raises 30246 when a token is left after the parsed statement.
    void ExpectStatementEnd() const;
    // The name a token stands for: its text, or a parameter's value as text.
    std::string TokenName() const;
    // A literal value from the current token on; leaves the cursor on the
    // token after it. An unreadable value raises error.
    TQdrSQLValue ParseValue(const qdrerr::TQdrError& error);

    TQdrLexer& lexer_;
    int64_t rowsAffected_ = 0;

private:
    const TToken* token_;
    bool found_ = false;
};

}  // namespace traxel
