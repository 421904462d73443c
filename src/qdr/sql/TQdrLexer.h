#pragma once
// The SQL lexer: splits the whole text of a script into statements, each a
// list of tokens, before anything is parsed or run. Every lexical error is
// raised while the text is split, so a script with a lexical error anywhere
// runs none of its statements. Parsers read the tokens of the current
// statement through a cursor.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qdr/schema/TQdrVariant.h"
#include "qdr/sql/QdrKeywords.h"
#include "qdr/sql/TQdrSQLParams.h"

namespace traxel {

enum class TQdrTokenKind : uint8_t {
    tkEnd = 0,          // no token: past the end of the statement
    tkName = 1,         // a word, an operator or a backquoted name
    tkString = 2,       // text in single or double quotes
    tkBracketName = 3,  // text in square brackets
    tkInteger = 4,      // a number without "." and without "E"
    tkFloat = 5,        // a number with "." or "E"
    tkKeyword = 6,      // a word of the keyword list
    tkParam = 7,        // ":name", ":" + quoted name, or "?"
    tkOpenParen = 8,
    tkCloseParen = 9,
    tkComma = 10,
    tkDot = 11,         // "." outside a number
};

struct TToken {
    TQdrTokenKind Kind = TQdrTokenKind::tkEnd;
    uint16_t KeywordNo = kNoKeyword;
    // The characters; quoted tokens without their quotes and with doubled
    // quote characters reduced to one; parameters their name.
    std::string Text;
    std::optional<TQdrVariant> Value;  // parameters only
    int32_t Line = 0;    // from 1
    int32_t Column = 0;  // from 1; the opening quote for quoted tokens
};

// One statement: its tokens and the cursor over them.
struct TSQLCommand {
    std::vector<TToken> Tokens;
    int Cursor = 0;
    int Count() const { return int(Tokens.size()); }
};

class TQdrLexer {
public:
    // Splits the whole text; raises the first lexical error. params may be
    // null (then any parameter in the text is an error).
    TQdrLexer(const std::string& text, const TQdrSQLParams* params);

    int StatementCount() const { return int(statements_.size()); }
    int CurrentStatementIndex() const { return current_; }
    // Moves to the next statement; false when there is none (the index still
    // advances).
    bool NextStatement();

    // The token at the cursor; past the end a tkEnd token and found = false.
    const TToken& CurrentToken(bool* found = nullptr) const;
    // Moves one token forward (also past the end) and yields the token there.
    const TToken& NextToken(bool* found = nullptr);
    // The token after the cursor, without moving.
    const TToken& PeekToken(bool* found = nullptr) const;
    int Position() const;
    // Moves the cursor; true when the index is inside the statement.
    bool SetPosition(int index);
    const TToken& SetPositionAndRead(int index, bool* found = nullptr);
    // The last token of the current statement (a tkEnd token when none);
    // end-of-statement errors report its place.
    const TToken& LastToken() const;

    // True for a keyword token of that number; kNoKeyword matches any keyword.
    static bool IsKeyword(const TToken& token, uint16_t number);
    static int KeywordNumber(const std::string& text) { return traxel::KeywordNumber(text); }

    const std::vector<TSQLCommand>& Statements() const { return statements_; }

private:
    const TSQLCommand* Current() const;
    TSQLCommand* Current();
    const TToken& TokenAt(int index, bool* found) const;

    std::vector<TSQLCommand> statements_;
    int current_ = -1;
};

}  // namespace traxel
