// The SQL lexer: token kinds, quoting, comments, numbers, parameters,
// statement splitting, positions and the lexical errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdr/errors/EQdrException.h"
#include "qdr/sql/TQdrLexer.h"

namespace traxel {
namespace {

// Tags are chosen to read well in the expected strings of the cases: a parenthesis or comma is its
// own tag, so "(" appears as "(:(", while a dot is spelled out as "dot:.". The switch has no
// default, and the final return covers only a value outside the listed kinds.
const char* KindName(TQdrTokenKind k) {
    switch (k) {
        case TQdrTokenKind::tkEnd: return "end";
        case TQdrTokenKind::tkName: return "name";
        case TQdrTokenKind::tkString: return "str";
        case TQdrTokenKind::tkBracketName: return "br";
        case TQdrTokenKind::tkInteger: return "int";
        case TQdrTokenKind::tkFloat: return "float";
        case TQdrTokenKind::tkKeyword: return "kw";
        case TQdrTokenKind::tkParam: return "param";
        case TQdrTokenKind::tkOpenParen: return "(";
        case TQdrTokenKind::tkCloseParen: return ")";
        case TQdrTokenKind::tkComma: return ",";
        case TQdrTokenKind::tkDot: return "dot";
    }
    return "?";
}

// All statements of a text as "kind:text" words, statements separated by " ; ".
std::string Describe(const std::string& text, const TQdrSQLParams* params = nullptr) {
    // The text is split completely inside the constructor, so a lexical error leaves Describe as
    // an exception. Without a parameter list, text containing a parameter cannot be described this
    // way.
    TQdrLexer lexer(text, params);
    std::string out;
    for (const auto& s : lexer.Statements()) {
        // The separator goes in only between statements, so "a;;b;" comes out as "name:a ;
        // name:b": neither the doubled nor the trailing semicolon yields an empty statement.
        if (!out.empty()) out += " ; ";
        std::string words;
        for (const auto& t : s.Tokens) {
            if (!words.empty()) words += ' ';
            words += std::string(KindName(t.Kind)) + ":" + t.Text;
        }
        out += words;
    }
    return out;
}

struct LexCase {
    const char* text;
    // Expected result in the format Describe builds; empty when the text holds only blanks and
    // comments.
    const char* tokens;
};

class TQdrLexerTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(TQdrLexerTokens, SplitsTextIntoKindsAndTexts) {
    EXPECT_EQ(Describe(GetParam().text), GetParam().tokens) << GetParam().text;
}

// The cases fix some rules that are easy to break. A doubled closing quote stands for one, so
// [a]]b] gives a]b. A semicolon inside quotes or a comment does not split. A sign is a name token
// of its own, so "-5" is two tokens, but in "1e-5" it belongs to the exponent. "<=", ">=", "<>"
// and "||" are single tokens, whereas "!=" is two.
INSTANTIATE_TEST_SUITE_P(
    Cases, TQdrLexerTokens,
    ::testing::Values(
        LexCase{"DROP TABLE 'User';", "kw:DROP kw:TABLE str:User"},
        LexCase{"[AHV-Nr] VARCHAR(20)", "br:AHV-Nr kw:VARCHAR (:( int:20 ):)"},
        LexCase{"'It''s'", "str:It's"},
        LexCase{"[a]]b]", "br:a]b"},
        LexCase{"\"dq\"\"x\"", "str:dq\"x"},
        LexCase{"2.8 1E5 4", "float:2.8 float:1E5 int:4"},
        LexCase{"-5", "name:- int:5"},
        LexCase{".5", "float:.5"},
        LexCase{"1e-5", "float:1e-5"},
        LexCase{"1+2", "int:1 name:+ int:2"},
        LexCase{"a<=b", "name:a name:<= name:b"},
        LexCase{"a<>b a>=b a>b", "name:a name:<> name:b name:a name:>= name:b name:a name:> name:b"},
        LexCase{"a!=b", "name:a name:! name:= name:b"},
        LexCase{"x||y", "name:x name:|| name:y"},
        LexCase{"now NOW Now Quader", "kw:now kw:NOW kw:Now name:Quader"},
        LexCase{"Tab.Feld", "name:Tab dot:. name:Feld"},
        LexCase{"a;b", "name:a ; name:b"},
        LexCase{"a;;b;", "name:a ; name:b"},
        LexCase{"'x;y' z", "str:x;y name:z"},
        LexCase{"a-b", "name:a name:- name:b"},
        LexCase{"L_2_1 AHV_F#1$", "name:L_2_1 name:AHV_F#1$"},
        LexCase{"(a,b)", "(:( name:a ,:, name:b ):)"},
        LexCase{"x*y/z", "name:x name:* name:y name:/ name:z"},
        LexCase{"`Date` `a\\`b", "kw:Date name:a name:b"},
        LexCase{"`x``y`", "name:x`y"},
        LexCase{"END-EXEC", "kw:END name:- kw:EXEC"},
        LexCase{"a -- note ; b\nc", "name:a name:c"},
        LexCase{"a /* x ; y */ b", "name:a name:b"},
        LexCase{"  -- only a comment\n /* and another */ ", ""},
        LexCase{"ungültig [ungültig]", "name:ungültig br:ungültig"}));

// The numbers are literal positions, so inserting or moving a keyword in the list shifts them and
// fails here. Letter case plays no part in the lookup.
TEST(TQdrLexer, KeywordNumbersFollowTheListOrder) {
    TQdrLexer lexer("date Table INDEX if ACTION rndup Quader", nullptr);
    ASSERT_EQ(lexer.StatementCount(), 1);
    const auto& t = lexer.Statements()[0].Tokens;
    EXPECT_EQ(t[0].KeywordNo, 53);
    EXPECT_EQ(t[1].KeywordNo, 194);
    EXPECT_EQ(t[2].KeywordNo, 237);
    EXPECT_EQ(t[3].KeywordNo, 265);
    EXPECT_EQ(t[4].KeywordNo, 1);
    EXPECT_EQ(t[5].KeywordNo, 291);
    EXPECT_EQ(t[6].KeywordNo, kNoKeyword);
    EXPECT_EQ(TQdrLexer::KeywordNumber("Varchar"), KeywordNumber("VARCHAR"));
    // END-EXEC has a number as a whole word, although the lexer splits the same text into END, "-"
    // and EXEC.
    EXPECT_EQ(TQdrLexer::KeywordNumber("END-EXEC"), 74);
    EXPECT_EQ(TQdrLexer::KeywordNumber("Quader"), -1);
}

// A backquoted keyword still has the kind tkKeyword but carries kNoKeyword as its number, so a
// test for a particular keyword such as 53 does not match it. Passed as the wanted number,
// kNoKeyword instead accepts the ordinary Date token, whose own number is 53.
TEST(TQdrLexer, BackquotedKeywordMatchesNoKeywordTest) {
    TQdrLexer lexer("`Date` Date", nullptr);
    const auto& t = lexer.Statements()[0].Tokens;
    EXPECT_EQ(t[0].KeywordNo, kNoKeyword);
    EXPECT_FALSE(TQdrLexer::IsKeyword(t[0], 53));
    EXPECT_TRUE(TQdrLexer::IsKeyword(t[1], 53));
    EXPECT_TRUE(TQdrLexer::IsKeyword(t[1], kNoKeyword));
}

struct PosCase {
    const char* text;
    int index;  // token index in the first statement
    // Lines and columns both count from 1.
    int line;
    int column;
};

class TQdrLexerPositions : public ::testing::TestWithParam<PosCase> {};

TEST_P(TQdrLexerPositions, TokenCarriesLineAndColumnOfItsFirstCharacter) {
    const PosCase& c = GetParam();
    TQdrLexer lexer(c.text, nullptr);
    ASSERT_GE(lexer.StatementCount(), 1);
    const auto& t = lexer.Statements()[0].Tokens.at(size_t(c.index));
    EXPECT_EQ(t.Line, c.line) << c.text;
    EXPECT_EQ(t.Column, c.column) << c.text;
}

INSTANTIATE_TEST_SUITE_P(Cases, TQdrLexerPositions,
                         ::testing::Values(PosCase{"DROP  TABLE", 1, 1, 7},
                                           PosCase{"a\n  b", 1, 2, 3},
                                           PosCase{"-- comment line\nx", 0, 2, 1},
                                           PosCase{"a -- comment\n  b", 1, 2, 3},
                                           PosCase{"a\r\nb", 1, 2, 1},
                                           PosCase{"x 'a\nb' y", 2, 2, 4},
                                           PosCase{"ü x", 1, 1, 3},
                                           PosCase{"  'q'", 0, 1, 3}));

TEST(TQdrLexer, SecondStatementPositionsCountFromTheScriptStart) {
    TQdrLexer lexer("DROP TABLE a;\nCREATE TABLE b (x INTEGER);", nullptr);
    ASSERT_EQ(lexer.StatementCount(), 2);
    const auto& t = lexer.Statements()[1].Tokens;
    EXPECT_EQ(t[0].Line, 2);
    EXPECT_EQ(t[0].Column, 1);
    EXPECT_EQ(t[3].Text, "(");
    // "CREATE TABLE b " takes up 15 columns, which puts the parenthesis at 16.
    EXPECT_EQ(t[3].Column, 16);
}

struct ErrCase {
    const char* text;
    int32_t code;
    const char* message;  // the formatted part before " - Native error"
};

class TQdrLexerErrors : public ::testing::TestWithParam<ErrCase> {};

// Constructing the lexer is enough to raise the error; no statement has to be read first.
TEST_P(TQdrLexerErrors, RaisesNativeErrorWithPosition) {
    const ErrCase& c = GetParam();
    try {
        TQdrLexer lexer(c.text, nullptr);
        FAIL() << "no error for " << c.text;
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, c.code) << c.text;
        // Only the beginning is compared, so the text that follows the position may change without
        // failing the cases.
        EXPECT_EQ(e.Message().substr(0, std::string(c.message).size()), c.message) << e.Message();
    }
}

// An unterminated string is reported at its opening quote, a bad number at the offending
// character. For the missing ")" the position is the last opening parenthesis, column 19, not the
// outer one at 16. Parentheses are checked in later statements as well, with columns counted from
// the start of the line.
INSTANTIATE_TEST_SUITE_P(
    Cases, TQdrLexerErrors,
    ::testing::Values(
        ErrCase{"SELECT 12abc", 30062, "Invalid numeric symbol 'a' at line 1, column 10"},
        ErrCase{"x\n 'abc", 30061, "Unterminated string at line 2, column 2"},
        ErrCase{"a [b", 30061, "Unterminated string at line 1, column 3"},
        ErrCase{"CREATE TABLE T (a (b);", 30059, "Missing symbol ')' at line 1, column 19"},
        ErrCase{"CREATE TABLE T (a) b);", 30060, "Unexpected symbol ')' found at line 1, column 21"},
        ErrCase{"DROP TABLE T; CREATE TABLE U (a)) ", 30060, "Unexpected symbol ')' found at line 1, column 33"},
        ErrCase{"INSERT INTO T VALUES (:p)", 30358, "Value for parameter 'p' not found"},
        ErrCase{"INSERT INTO T VALUES (?)", 30358, "Value for parameter 'Param1' not found"}));

// Two complete statements precede the open string, yet the constructor throws, so a caller never
// gets to run the first part of a broken script.
TEST(TQdrLexer, ErrorInLastStatementLeavesNoStatements) {
    EXPECT_THROW(TQdrLexer("DROP TABLE a; DROP TABLE b; DROP TABLE 'c", nullptr), EQdrException);
}

TEST(TQdrLexer, ParametersTakeTheirValuesByNameAndPosition) {
    TQdrSQLParams params;
    TQdrVariant one, two, three;
    one.SetAsInt64(1);
    two.SetText("zwei", TQdrStorageType::stString);
    three.SetAsDouble(3.5);
    params.Add("Nr", one);
    params.Add("Text", two);
    params.Add("Third", three);
    // Names match without regard to letter case and may be bracketed or quoted after the colon.
    // Question marks are numbered among themselves: the first one is the third parameter in the
    // text but becomes Param1 and takes the first list entry, which :nr has already used.
    TQdrLexer lexer("VALUES (:nr, :[text], ?, ?, :\"THIRD\")", &params);
    // The pointers refer to tokens held by the lexer, so it has to outlive them.
    std::vector<const TToken*> ps;
    for (const auto& t : lexer.Statements()[0].Tokens)
        if (t.Kind == TQdrTokenKind::tkParam) ps.push_back(&t);
    ASSERT_EQ(ps.size(), 5u);
    EXPECT_EQ(ps[0]->Text, "nr");
    EXPECT_EQ(ps[0]->Value->AsInt64(), 1);
    EXPECT_EQ(ps[1]->Text, "text");
    EXPECT_EQ(ps[1]->Value->AsText(), "zwei");
    EXPECT_EQ(ps[2]->Text, "Param1");
    EXPECT_EQ(ps[2]->Value->AsInt64(), 1);
    EXPECT_EQ(ps[3]->Text, "Param2");
    EXPECT_EQ(ps[3]->Value->AsText(), "zwei");
    EXPECT_EQ(ps[4]->Value->AsDouble(), 3.5);
}

// The first question mark finds the single entry; the second has no entry at position 2, and
// construction fails.
TEST(TQdrLexer, PositionalParameterBeyondTheListFails) {
    TQdrSQLParams params;
    params.Add("a", TQdrVariant());
    EXPECT_THROW(TQdrLexer("VALUES (?, ?)", &params), Exception);
}

TEST(TQdrLexer, CursorMovesThroughStatementsAndTokens) {
    TQdrLexer lexer("DROP TABLE T; COMMIT", nullptr);
    EXPECT_EQ(lexer.StatementCount(), 2);
    // Starts as true so that the check below proves the call really writes false.
    bool found = true;
    lexer.CurrentToken(&found);
    EXPECT_FALSE(found);  // before the first statement
    ASSERT_TRUE(lexer.NextStatement());
    EXPECT_EQ(lexer.CurrentToken(&found).Text, "DROP");
    EXPECT_TRUE(found);
    EXPECT_EQ(lexer.PeekToken().Text, "TABLE");
    // Peeking has returned TABLE without moving the cursor off DROP.
    EXPECT_EQ(lexer.Position(), 0);
    EXPECT_EQ(lexer.NextToken().Text, "TABLE");
    EXPECT_EQ(lexer.NextToken().Text, "T");
    // Reading past the last token gives an empty end token instead of throwing, and the position
    // then equals the token count, 3.
    const TToken& end = lexer.NextToken(&found);
    EXPECT_FALSE(found);
    EXPECT_EQ(end.Kind, TQdrTokenKind::tkEnd);
    EXPECT_TRUE(end.Text.empty());
    EXPECT_EQ(lexer.Position(), 3);
    EXPECT_EQ(lexer.SetPositionAndRead(1).Text, "TABLE");
    EXPECT_FALSE(lexer.SetPosition(5));
    // Moving on works from any position in the current statement and puts the cursor on the first
    // token of the next.
    ASSERT_TRUE(lexer.NextStatement());
    EXPECT_EQ(lexer.CurrentToken().Text, "COMMIT");
    EXPECT_FALSE(lexer.NextStatement());
    // Asking again after the last statement keeps returning false.
    EXPECT_FALSE(lexer.NextStatement());
}

}  // namespace
}  // namespace traxel
