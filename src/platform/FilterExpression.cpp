/*
 * Turns a filter text into a tree of conditions and tests that tree against a dataset's field
 * values. Lex cuts the text into tokens, Parser builds the nodes by recursive descent, and
 * Evaluate walks them through EvalBool and EvalCompare. Syntax errors are raised as EDatabaseError
 * while parsing. The tree holds field names only, which are looked up in the dataset at each
 * evaluation, so it keeps no pointer to a field. LikeMatch serves the like operator and can also
 * be called by itself.
 */
#include "platform/FilterExpression.h"

#include <vector>

#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "platform/Number.h"
#include "platform/Wildcard.h"

namespace traxel {

namespace {

enum class Tok { End, Field, Name, String, Number, LParen, RParen, Op };

// Brackets and the end mark carry no text. Names keep the case they were written in; the parser
// ignores case when it looks for keywords.
struct Token {
    Tok kind = Tok::End;
    std::string text;  // field name, literal text, operator or lower-cased word
    size_t pos = 0;
};

// Positions are counted from 0 inside and reported from 1.
[[noreturn]] void Fail(const std::string& what, size_t pos) {
    throw EDatabaseError("Filter expression incorrect: " + what + " at position " + std::to_string(pos + 1));
}

// The list closes with an End token. The parser steps only over tokens it has recognised and never
// over End, so Peek always has a token to return.
std::vector<Token> Lex(const std::string& s) {
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        char c = s[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token t;
        t.pos = i;
        // Bracketed names may hold blanks and keywords; the first ] ends the name, as there is no
        // way to escape one.
        if (c == '[') {
            size_t end = s.find(']', i + 1);
            if (end == std::string::npos) Fail("missing ]", i);
            t.kind = Tok::Field;
            t.text = s.substr(i + 1, end - i - 1);
            i = end + 1;
        } else if (c == '\'' || c == '"') {
            // A doubled quote inside a quoted text stands for one quote.
            std::string v;
            size_t j = i + 1;
            for (;;) {
                // The error points to the opening quote, not to the end of the text where the
                // missing one was noticed.
                if (j >= s.size()) Fail("unterminated text", i);
                if (s[j] == c) {
                    if (j + 1 < s.size() && s[j + 1] == c) {
                        v += c;
                        j += 2;
                        continue;
                    }
                    break;
                }
                v += s[j++];
            }
            t.kind = Tok::String;
            t.text = v;
            i = j + 1;
        } else if (c == '(' || c == ')') {
            t.kind = c == '(' ? Tok::LParen : Tok::RParen;
            ++i;
        } else if (c == '=' || c == '<' || c == '>') {
            t.kind = Tok::Op;
            t.text = c;
            // Only <=, <> and >= are joined, so "=<" becomes two operators and fails in the
            // parser.
            if (i + 1 < s.size() && ((c == '<' && (s[i + 1] == '=' || s[i + 1] == '>')) || (c == '>' && s[i + 1] == '=')))
                t.text += s[++i];
            ++i;
        } else if ((c >= '0' && c <= '9') || ((c == '-' || c == '.') && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9')) {
            size_t j = i + 1;
            while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == '.' || s[j] == 'e' || s[j] == 'E')) ++j;
            t.kind = Tok::Number;
            t.text = s.substr(i, j - i);
            i = j;
        } else if (uint8_t(c) >= 0x80 || std::isalpha(uint8_t(c)) || c == '_') {
            size_t j = i;
            while (j < s.size() && (uint8_t(s[j]) >= 0x80 || std::isalnum(uint8_t(s[j])) || s[j] == '_' || s[j] == '.' || s[j] == '$'))
                ++j;
            t.kind = Tok::Name;
            t.text = s.substr(i, j - i);
            i = j;
        } else {
            Fail(std::string("unexpected character '") + c + "'", i);
        }
        out.push_back(t);
    }
    Token end;
    end.pos = s.size();
    out.push_back(end);
    return out;
}

}  // namespace

// And, Or, Compare and Like use both children; Not and IsNull use only a; the rest have none.
// negate turns Like into "not like" and IsNull into "is not null".
struct FilterExpression::Node {
    enum Kind { Field, Literal, Null, Compare, Like, IsNull, And, Or, Not } kind;
    std::string text;  // field name or operator
    Variant value;     // literal
    bool negate = false;
    std::unique_ptr<Node> a, b;
};

namespace {

using Node = FilterExpression::Node;

std::unique_ptr<Node> MakeNode(Node::Kind k) {
    auto n = std::make_unique<Node>();
    n->kind = k;
    return n;
}

// One method per level of precedence, from the loosest to the tightest: or, and, not, comparison,
// operand. Thus "a = 1 or b = 2 and c = 3" groups as a = 1 or (b = 2 and c = 3).
class Parser {
public:
    explicit Parser(const std::string& text) : toks_(Lex(text)) {}

    std::unique_ptr<Node> ParseAll() {
        auto n = ParseOr();
        // Whatever the grammar could not use is an error. In "a < b < c" the second < ends up
        // here, because ParseComparison takes one operator only.
        if (Peek().kind != Tok::End) Fail("unexpected '" + Peek().text + "'", Peek().pos);
        return n;
    }

private:
    const Token& Peek() const { return toks_[pos_]; }
    bool IsWord(const char* w) const { return Peek().kind == Tok::Name && SameText(Peek().text, w); }

    std::unique_ptr<Node> ParseOr() {
        auto left = ParseAnd();
        // Each further "or" takes the tree so far as its left child, so chains group from the left
        // and are evaluated in written order.
        while (IsWord("or")) {
            ++pos_;
            auto n = MakeNode(Node::Or);
            n->a = std::move(left);
            n->b = ParseAnd();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParseAnd() {
        auto left = ParseNot();
        while (IsWord("and")) {
            ++pos_;
            auto n = MakeNode(Node::And);
            n->a = std::move(left);
            n->b = ParseNot();
            left = std::move(n);
        }
        return left;
    }

    std::unique_ptr<Node> ParseNot() {
        if (IsWord("not")) {
            ++pos_;
            auto n = MakeNode(Node::Not);
            // Calling itself allows repeated "not". As the operand is a whole comparison, "not a =
            // 1" means not (a = 1).
            n->a = ParseNot();
            return n;
        }
        return ParseComparison();
    }

    std::unique_ptr<Node> ParseComparison() {
        auto left = ParseOperand();
        if (Peek().kind == Tok::Op) {
            auto n = MakeNode(Node::Compare);
            n->text = toks_[pos_++].text;
            n->a = std::move(left);
            n->b = ParseOperand();
            return n;
        }
        bool negate = false;
        // Looks one token ahead so that "not" is consumed only when "like" follows; otherwise it
        // stays in place and is reported as unexpected.
        if (IsWord("not") && pos_ + 1 < toks_.size() && toks_[pos_ + 1].kind == Tok::Name &&
            SameText(toks_[pos_ + 1].text, "like")) {
            negate = true;
            ++pos_;
        }
        if (IsWord("like")) {
            ++pos_;
            auto n = MakeNode(Node::Like);
            n->negate = negate;
            n->a = std::move(left);
            n->b = ParseOperand();
            return n;
        }
        if (IsWord("is")) {
            ++pos_;
            auto n = MakeNode(Node::IsNull);
            if (IsWord("not")) {
                ++pos_;
                n->negate = true;
            }
            if (!IsWord("null")) Fail("null expected", Peek().pos);
            ++pos_;
            n->a = std::move(left);
            return n;
        }
        // No operator followed, so the operand is the condition itself, such as a boolean field or
        // a group in parentheses.
        return left;
    }

    std::unique_ptr<Node> ParseOperand() {
        // The reference stays valid after pos_ moves on, because toks_ does not change once the
        // parser is constructed.
        const Token& t = Peek();
        switch (t.kind) {
            case Tok::LParen: {
                ++pos_;
                auto n = ParseOr();
                if (Peek().kind != Tok::RParen) Fail(") expected", Peek().pos);
                ++pos_;
                return n;
            }
            case Tok::Field: {
                auto n = MakeNode(Node::Field);
                n->text = t.text;
                ++pos_;
                return n;
            }
            case Tok::String: {
                auto n = MakeNode(Node::Literal);
                n->value = Variant(t.text);
                ++pos_;
                return n;
            }
            case Tok::Number: {
                auto n = MakeNode(Node::Literal);
                int64_t i;
                double d;
                // Whole numbers are tried first so that large ones stay exact: 9007199254740993
                // would become 9007199254740992 as a double.
                if (TryStrToInt64(t.text, i))
                    n->value = Variant(i);
                else if (TryStrToFloat(t.text, d))
                    n->value = Variant(d);
                else
                    Fail("invalid number '" + t.text + "'", t.pos);
                ++pos_;
                return n;
            }
            case Tok::Name: {
                // null, true and false are words only when written bare. A field with such a name,
                // or with one of the reserved words below, must be put in brackets, which makes it
                // a Field token and skips these tests.
                if (SameText(t.text, "null")) {
                    ++pos_;
                    return MakeNode(Node::Null);
                }
                if (SameText(t.text, "true") || SameText(t.text, "false")) {
                    auto n = MakeNode(Node::Literal);
                    n->value = Variant(SameText(t.text, "true"));
                    ++pos_;
                    return n;
                }
                static const char* const kReserved[] = {"and", "or", "not", "like", "is"};
                for (const char* w : kReserved)
                    if (SameText(t.text, w)) Fail("operand expected", t.pos);
                auto n = MakeNode(Node::Field);
                n->text = t.text;
                ++pos_;
                return n;
            }
            default: Fail("operand expected", t.pos);
        }
    }

    std::vector<Token> toks_;
    size_t pos_ = 0;
};

// A value with the field it came from (for type-aware comparisons).
struct Operand {
    Variant value;
    // Null for literals; otherwise it points to the dataset's field, which is not owned here.
    TField* field = nullptr;
};

Operand EvalOperand(const Node& n, TDataSet& ds) {
    Operand o;
    if (n.kind == Node::Field) {
        o.field = &ds.FieldByName(n.text);
        o.value = o.field->Value();
    } else if (n.kind == Node::Literal) {
        o.value = n.value;
    } else {
        o.value = Variant::Null();
    }
    return o;
}

// For a field its declared type decides, for a literal the type of its value.
bool IsTextual(const Operand& o) {
    return o.field ? (IsStringType(o.field->DataType()) || IsMemoType(o.field->DataType()))
                   : o.value.Type() == VarType::String;
}

// Brings a literal to the type of the field it is compared with, so a text
// such as '07.03.2005' compares with a date field as a date.
Variant AlignTo(const Operand& target, const Operand& other) {
    // Only a literal facing a field is converted. Two fields, two literals and missing values are
    // left as they are.
    if (!target.field || other.field || other.value.IsClear()) return other.value;
    try {
        return TField::Coerce(target.field->DataType(), other.value, target.field->FieldName());
    } catch (const Exception&) {
        // A literal that does not fit the field's type is compared in its own type instead of
        // ending the evaluation with an error.
        return other.value;
    }
}

bool EvalBool(const Node& n, TDataSet& ds, unsigned options);

bool EvalCompare(const Node& n, TDataSet& ds, unsigned options) {
    Operand l = EvalOperand(*n.a, ds), r = EvalOperand(*n.b, ds);
    const std::string& op = n.text;
    // A comparison with null asks whether the value is there at all.
    if (n.a->kind == Node::Null || n.b->kind == Node::Null) {
        // The side that is not the word null is the one examined. Only = and <> have a meaning
        // here; the ordering operators let no record pass.
        bool isNull = (n.a->kind == Node::Null ? r.value : l.value).IsClear();
        if (op == "=") return isNull;
        if (op == "<>") return !isNull;
        return false;
    }
    // Otherwise a missing value compares as unknown: the record does not pass.
    if (l.value.IsClear() || r.value.IsClear()) return false;
    int c;
    if (IsTextual(l) && IsTextual(r)) {
        std::string a = l.value.AsString(), b = r.value.AsString();
        if (options & foCaseInsensitive) {
            a = AnsiLowerCase(a);
            b = AnsiLowerCase(b);
        }
        // Partial comparison: a literal ending in "*" matches by prefix.
        if (!(options & foNoPartialCompare) && op == "=" && !b.empty() && b.back() == '*' && !r.field)
            return a.compare(0, b.size() - 1, b, 0, b.size() - 1) == 0;
        c = a.compare(b);
        c = c < 0 ? -1 : (c > 0 ? 1 : 0);
    } else {
        // At most one side is converted, and either side may hold the literal, so 5 < [x] works
        // like [x] > 5.
        c = Variant::Compare(l.field ? l.value : AlignTo(r, l), r.field ? r.value : AlignTo(l, r));
    }
    if (op == "=") return c == 0;
    if (op == "<>") return c != 0;
    if (op == "<") return c < 0;
    if (op == ">") return c > 0;
    if (op == "<=") return c <= 0;
    // Lex produces six operators and five are handled above, which leaves >=.
    return c >= 0;
}

bool EvalBool(const Node& n, TDataSet& ds, unsigned options) {
    switch (n.kind) {
        // The right side is evaluated only when the left has not settled the result, so its fields
        // may not be looked up at all.
        case Node::And: return EvalBool(*n.a, ds, options) && EvalBool(*n.b, ds, options);
        case Node::Or: return EvalBool(*n.a, ds, options) || EvalBool(*n.b, ds, options);
        case Node::Not: return !EvalBool(*n.a, ds, options);
        case Node::Compare: return EvalCompare(n, ds, options);
        case Node::IsNull: return EvalOperand(*n.a, ds).value.IsClear() != n.negate;
        case Node::Like: {
            Operand l = EvalOperand(*n.a, ds), r = EvalOperand(*n.b, ds);
            // This comes before negate is applied, so a record with a missing value passes neither
            // "like" nor "not like".
            if (l.value.IsClear() || r.value.IsClear()) return false;
            return LikeMatch(l.value.AsString(), r.value.AsString(), options & foCaseInsensitive) != n.negate;
        }
        case Node::Field:
        case Node::Literal: {
            // A bare value passes when it is present and reads as true.
            Variant v = EvalOperand(n, ds).value;
            return !v.IsClear() && v.AsBoolean();
        }
        case Node::Null: return false;
    }
    return false;
}

// Works in code points, not bytes, so that the wildcard _ stands for one character even where that
// takes several bytes.
std::u32string Decode(const std::string& s, bool lower) {
    std::u32string out;
    size_t pos = 0;
    while (pos < s.size()) {
        char32_t c = NextCodePoint(s, pos);
        out += lower ? LowerChar(c) : c;
    }
    return out;
}

}  // namespace

bool LikeMatch(const std::string& text, const std::string& pattern, bool caseInsensitive) {
    // Both sides are lowered alike; the wildcards % and _ have no case and keep their meaning.
    std::u32string t = Decode(text, caseInsensitive), p = Decode(pattern, caseInsensitive);
    return WildcardMatch(t, p, U'%', U'_');
}

FilterExpression::FilterExpression(std::unique_ptr<Node> root) : root_(std::move(root)) {}
// Defined here because destroying root_ needs the complete Node type.
FilterExpression::~FilterExpression() = default;

std::unique_ptr<FilterExpression> FilterExpression::Parse(const std::string& text) {
    Parser p(text);
    return std::unique_ptr<FilterExpression>(new FilterExpression(p.ParseAll()));
}

// Evaluation leaves the tree unchanged, so one parsed filter can be applied to record after
// record, with different options if needed.
bool FilterExpression::Evaluate(TDataSet& dataSet, unsigned options) const {
    return EvalBool(*root_, dataSet, options);
}

}  // namespace traxel
