// The lexer: the whole script text is split into statements and tokens when
// the lexer is made (raising the native lexical errors), then parsers walk
// the tokens of the current statement.
#include "qdr/sql/TQdrLexer.h"

#include <cstring>

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

namespace {

// --- splitting the text into statements and tokens -----------------------

bool IsWhitespace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
// Tests ASCII digits only, independent of the locale.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsExponent(char c) { return c == 'E' || c == 'e'; }
// Bytes 0x80-0xBF continue a UTF-8 character; they take no column of their own.
bool IsContinuationByte(char c) { return (uint8_t(c) & 0xC0) == 0x80; }

// Characters that always start a new token, also in the middle of a word.
// "!" is among them so that "a!=b" reads as a, "!", "=", b.
bool IsBreakChar(char c) { return c != '\0' && std::strchr("><=(),/*:?|!", c) != nullptr; }
// Operators that make a one-character token.
bool IsSingleOperator(char c) { return c != '\0' && std::strchr("-+*/=!", c) != nullptr; }

// Walks the text once, byte by byte, with at most one token open in tok_. OpenToken starts it,
// AppendToOpen extends it, and CloseToken settles its kind and moves it to the last statement in
// out_. A statement is created by its first token, so stray semicolons and comments alone produce
// none. An object serves for one Run(), which gives the result away.
class Splitter {
public:
    Splitter(const std::string& text, const TQdrSQLParams* params) : t_(text), params_(params) {}

    std::vector<TSQLCommand> Run() {
        while (i_ < t_.size()) Step();
        // The last statement needs no semicolon; its checks run here.
        EndStatement();
        return std::move(out_);
    }

private:
    // Looking past the end yields '\0', which spares the callers a bounds test.
    char At(size_t k) const { return k < t_.size() ? t_[k] : '\0'; }

    // Moves past one byte, keeping the line and column counters.
    void Advance() {
        char c = t_[i_++];
        if (c == '\n') {
            ++line_;
            col_ = 1;
        } else if (c != '\r' && !IsContinuationByte(c)) {
            // Only the first byte of a character counts, and a carriage return does not, so CRLF
            // and LF scripts report the same places.
            ++col_;
        }
    }

    // Handles one character, or a whole comment or quoted text. Quoted texts are read to their end
    // inside OpenToken and comments by their own methods, so a ";" within them does not come by
    // here and end the statement.
    void Step() {
        char c = t_[i_];
        if (c == ';') {
            EndStatement();
            ++col_;
            ++i_;
            return;
        }
        if (c == '-' && At(i_ + 1) == '-') return SkipLineComment();
        if (c == '/' && At(i_ + 1) == '*') return SkipBlockComment();
        bool ws = IsWhitespace(c);
        bool starts = !ws && StartsToken(c);
        // The old token has to be closed before OpenToken overwrites tok_.
        if (open_ && (ws || starts)) CloseToken();
        if (starts) return OpenToken(c);
        if (!ws && open_) AppendToOpen(c);
        prev_ = c;
        Advance();
    }

    // A comment ends an open token: the scripts never glue a comment to a word.
    void SkipLineComment() {
        CloseToken();
        // The line break is skipped together with the comment, so the line is counted here instead
        // of in Advance().
        ++line_;
        col_ = 1;
        size_t end = t_.find('\n', i_);
        i_ = end == std::string::npos ? t_.size() : end + 1;
    }

    // The comment's own characters take no columns; only its delimiters do.
    void SkipBlockComment() {
        CloseToken();
        col_ += 2;
        i_ += 2;
        while (i_ < t_.size()) {
            if (t_[i_] == '*' && At(i_ + 1) == '/') {
                col_ += 2;
                i_ += 2;
                return;
            }
            if (t_[i_] == '\n') {
                ++line_;
                col_ = 1;
            }
            ++i_;
        }
    }

    // Decides whether c begins a new token or belongs to the open one. Only names, numbers, dots
    // and unquoted parameters are still open between steps; the other kinds are closed in
    // OpenToken.
    bool StartsToken(char c) const {
        if (!open_) return true;
        if (IsBreakChar(c)) return true;
        TQdrTokenKind k = tok_.Kind;
        // A dot continues a number but splits words: 1.5 is one token, db.t is three.
        if (c == '.') return k != TQdrTokenKind::tkInteger;
        // A digit directly after a dot makes a number, as in .5; anything else leaves the dot
        // alone.
        if (k == TQdrTokenKind::tkDot) return !IsDigit(c);
        if (k == TQdrTokenKind::tkName) return c == '+' || c == '-';
        // A sign belongs to a number only right after its exponent letter: 1e-3 is one token,
        // while 1-3 is three.
        if (k == TQdrTokenKind::tkInteger) return (c == '+' || c == '-') && !IsExponent(prev_);
        return false;
    }

    // Called only when StartsToken said no. A number accepts digits, dots, exponent letters and
    // exponent signs, so 12ab fails at the a.
    void AppendToOpen(char c) {
        if (tok_.Kind == TQdrTokenKind::tkInteger && !IsDigit(c) && c != '.' && !IsExponent(c) && c != '+' &&
            c != '-') {
            // Name the whole character, also when it takes several bytes.
            size_t len = 1;
            while (IsContinuationByte(At(i_ + len))) ++len;
            throw EQdrException(qdrerr::kInvalidNumericSymbol, {t_.substr(i_, len), line_, col_});
        }
        // For .5 the dot token becomes a number here, and CloseToken then makes it a float because
        // its text has a dot.
        if (tok_.Kind == TQdrTokenKind::tkDot && IsDigit(c)) tok_.Kind = TQdrTokenKind::tkInteger;
        tok_.Text += c;
    }

    void OpenToken(char c) {
        // Parentheses and unclosed texts are tracked per statement, so the counters start again
        // with its first token.
        if (!stmtOpen_) {
            out_.emplace_back();
            stmtOpen_ = true;
            depth_ = 0;
            unterminated_ = false;
        }
        tok_ = TToken{};
        tok_.Text.assign(1, c);
        // The place is taken before any Advance(), so a quoted token reports its opening quote.
        tok_.Line = line_;
        tok_.Column = col_;
        tok_.KeywordNo = kNoKeyword;
        open_ = true;
        backquoted_ = false;

        // Quoted text gets its own kind and is not looked up as a keyword: 'select' stays a
        // string.
        if (c == '\'' || c == '"' || c == '[') {
            tok_.Kind = c == '[' ? TQdrTokenKind::tkBracketName : TQdrTokenKind::tkString;
            Advance();
            tok_.Text = ReadQuoted(c == '[' ? ']' : c);
            return CloseToken();
        }
        if (c == '`') {
            tok_.Kind = TQdrTokenKind::tkName;
            backquoted_ = true;
            Advance();
            tok_.Text = ReadBackquoted();
            return CloseToken();
        }
        char next = At(i_ + 1);
        // For :"my name" the colon and the quote are skipped, then the colon is put back in front
        // of the text, since CloseToken recognizes a parameter by it.
        if (c == ':' && (next == '\'' || next == '"' || next == '[')) {
            tok_.Kind = TQdrTokenKind::tkName;
            Advance();
            Advance();
            tok_.Text = ":" + ReadQuoted(next == '[' ? ']' : next);
            return CloseToken();
        }
        switch (c) {
            case '(':
                ++depth_;
                // The place of the latest "(" is kept, and EndStatement reports it when one is
                // left open.
                openLine_ = line_;
                openCol_ = col_;
                tok_.Kind = TQdrTokenKind::tkOpenParen;
                break;
            case ')':
                --depth_;
                closeLine_ = line_;
                closeCol_ = col_;
                tok_.Kind = TQdrTokenKind::tkCloseParen;
                break;
            case ',': tok_.Kind = TQdrTokenKind::tkComma; break;
            case '.': tok_.Kind = TQdrTokenKind::tkDot; break;
            default: tok_.Kind = IsDigit(c) ? TQdrTokenKind::tkInteger : TQdrTokenKind::tkName; break;
        }
        prev_ = c;
        Advance();
        // These are complete after one character. Words, numbers, dots and parameters stay open
        // and grow in the next steps.
        if (c == '(' || c == ')' || c == ',' || IsSingleOperator(c)) return CloseToken();
        if (c == '|' || c == '<' || c == '>') {
            char n = At(i_);
            // Joins "||", "<=", "<>" and ">=" into one token; any other character after the first
            // is left for the next step.
            bool takes = (c == '|' && n == '|') || (c == '<' && (n == '=' || n == '>')) || (c == '>' && n == '=');
            if (takes) {
                tok_.Text += n;
                prev_ = n;
                Advance();
            }
            CloseToken();
        }
    }

    // Reads up to the closing character (a doubled one stands for one). An
    // unclosed text runs to the end of the script and is reported when the
    // statement ends.
    std::string ReadQuoted(char closing) {
        std::string text;
        while (i_ < t_.size()) {
            char ch = t_[i_];
            if (ch == closing) {
                Advance();
                // The character after the closing one decides: 'it''s' goes on and yields it's. At
                // the end of the script At() gives '\0', which ends the text.
                if (At(i_) != closing) return text;
                text += closing;
                Advance();
                continue;
            }
            text += ch;
            Advance();
        }
        MarkUnterminated();
        return text;
    }

    // A backslash takes the next character literally, except that a
    // backslash before the backquote ends the name like a plain backquote.
    std::string ReadBackquoted() {
        std::string text;
        while (i_ < t_.size()) {
            char ch = t_[i_];
            // A backslash as the very last character of the script has nothing to take and is kept
            // as it is.
            if (ch == '\\' && i_ + 1 < t_.size()) {
                char n = t_[i_ + 1];
                Advance();
                Advance();
                if (n == '`') return text;
                text += n;
                continue;
            }
            if (ch == '`') {
                Advance();
                if (At(i_) != '`') return text;
                text += '`';
                Advance();
                continue;
            }
            text += ch;
            Advance();
        }
        MarkUnterminated();
        return text;
    }

    // Records the place where the token began and does not throw, so the checks in EndStatement
    // decide which error comes first.
    void MarkUnterminated() {
        if (unterminated_) return;
        unterminated_ = true;
        unLine_ = tok_.Line;
        unCol_ = tok_.Column;
    }

    // Does nothing when no token is open, so callers need not test for it.
    void CloseToken() {
        if (!open_) return;
        open_ = false;
        switch (tok_.Kind) {
            case TQdrTokenKind::tkInteger:
                // A number with a dot or an exponent is a float, also when the exponent has no
                // digits yet.
                if (tok_.Text.find_first_of(".Ee") != std::string::npos) tok_.Kind = TQdrTokenKind::tkFloat;
                break;
            case TQdrTokenKind::tkName:
                if (backquoted_) {
                    // A word of the list does get the keyword kind here; only its number is
                    // cleared, so tests for a particular keyword do not match it.
                    LookUpKeyword();
                    tok_.KeywordNo = kNoKeyword;  // a backquoted word is a name, never a keyword
                } else if (tok_.Text[0] == ':') {
                    MakeNamedParam();
                } else if (tok_.Text[0] == '?') {
                    MakePositionalParam();
                } else {
                    LookUpKeyword();
                }
                break;
            default: break;
        }
        // OpenToken has made sure that a statement exists, and it gives tok_ a fresh value before
        // the next use.
        out_.back().Tokens.push_back(std::move(tok_));
    }

    void LookUpKeyword() {
        int no = KeywordNumber(tok_.Text);
        if (no > 0) {
            tok_.Kind = TQdrTokenKind::tkKeyword;
            tok_.KeywordNo = uint16_t(no);
        }
    }

    // Parameters are resolved while the text is split, so they have to be in the list before the
    // lexer is made. A missing one stops the whole script.
    void MakeNamedParam() {
        std::string name = tok_.Text.substr(1);
        const TQdrSQLParam* p = params_ ? params_->Find(name) : nullptr;
        if (!p) throw EQdrException(qdrerr::kParamNotFound, {name});
        tok_.Kind = TQdrTokenKind::tkParam;
        tok_.Text = name;
        tok_.Value = p->Value;
    }

    void MakePositionalParam() {
        // The count runs through the whole script and does not restart with a statement: in "? ;
        // ?" the second mark is Param2 and takes the value at index 1, whatever that parameter is
        // called in the list.
        int index = positional_;
        std::string name = "Param" + std::to_string(index + 1);
        if (!params_) throw EQdrException(qdrerr::kParamNotFound, {name});
        if (index >= params_->Count()) {
            std::string msg;
            QdrFormat(qdrerr::kListIndexText, {index}, msg);
            throw Exception(msg);
        }
        ++positional_;
        tok_.Kind = TQdrTokenKind::tkParam;
        tok_.Text = name;
        tok_.Value = (*params_)[index].Value;
    }

    // Runs at each ";" and once at the end of the text. Parentheses are checked before unclosed
    // quotes, so a text left open inside a parenthesis is reported as a missing ")".
    void EndStatement() {
        CloseToken();
        if (stmtOpen_) {
            if (depth_ > 0)
                throw EQdrException(qdrerr::kMissingCloseParen, {openLine_, openCol_});
            if (depth_ < 0)
                throw EQdrException(qdrerr::kUnexpectedCloseParen, {closeLine_, closeCol_});
            if (unterminated_)
                throw EQdrException(qdrerr::kUnterminatedString, {unLine_, unCol_});
        }
        stmtOpen_ = false;
        prev_ = ' ';
    }

    // Text and parameters are not owned; they have to live until Run() returns.
    const std::string& t_;
    const TQdrSQLParams* params_;
    std::vector<TSQLCommand> out_;
    size_t i_ = 0;
    int line_ = 1, col_ = 1;
    bool open_ = false, backquoted_ = false, stmtOpen_ = false;
    TToken tok_;
    int depth_ = 0;
    int openLine_ = 0, openCol_ = 0, closeLine_ = 0, closeCol_ = 0;
    bool unterminated_ = false;
    int unLine_ = 0, unCol_ = 0;
    char prev_ = ' ';
    int positional_ = 0;
};

// One shared token, static so that references handed out for positions past the end stay valid.
const TToken& EndToken() {
    static const TToken end;
    return end;
}
}  // namespace

TQdrLexer::TQdrLexer(const std::string& text, const TQdrSQLParams* params)
    : statements_(Splitter(text, params).Run()) {}

// A new lexer stands before the first statement, so this has to be called once before tokens can
// be read. After the last statement the index stays at StatementCount().
bool TQdrLexer::NextStatement() {
    if (current_ < StatementCount()) ++current_;
    return current_ < StatementCount();
}

// Null before the first NextStatement() and after the last statement; the readers below then yield
// the end token.
const TSQLCommand* TQdrLexer::Current() const {
    if (current_ < 0 || current_ >= StatementCount()) return nullptr;
    return &statements_[size_t(current_)];
}

TSQLCommand* TQdrLexer::Current() {
    if (current_ < 0 || current_ >= StatementCount()) return nullptr;
    return &statements_[size_t(current_)];
}

// Holds the bounds check for the reading methods, so any cursor value, even a negative one, gives
// the end token instead of a bad access.
const TToken& TQdrLexer::TokenAt(int index, bool* found) const {
    const TSQLCommand* s = Current();
    bool ok = s && index >= 0 && index < s->Count();
    if (found) *found = ok;
    return ok ? s->Tokens[size_t(index)] : EndToken();
}

const TToken& TQdrLexer::CurrentToken(bool* found) const { return TokenAt(Position(), found); }

const TToken& TQdrLexer::NextToken(bool* found) {
    TSQLCommand* s = Current();
    // The cursor stops at one past Count(): with 3 tokens it goes no further than 4, however often
    // this is called.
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
    // The index is stored even when it lies outside the statement; only the result tells.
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
    // A backquoted word from the keyword list has no number, so it passes only when any keyword is
    // asked for.
    return number == kNoKeyword || token.KeywordNo == number;
}

}  // namespace traxel
