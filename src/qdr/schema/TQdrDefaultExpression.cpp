/*
 * Decides whether a text default is a constant or an expression, and evaluates the literal forms.
 * DefaultExpressionOf hands the text to ParseDefaultExpression, which uses the installed parser or
 * else the built-in one, then evaluates the result once as a trial and compares its text with the
 * original. The installed parser is process-wide state guarded by a mutex.
 */
#include "qdr/schema/TQdrDefaultExpression.h"

#include <mutex>

#include "platform/CodePage.h"
#include "platform/Number.h"
#include "platform/TextTrim.h"

namespace traxel {

namespace {

enum class LiteralKind { Null, Boolean, Integer, Float, Text, Now };

// A literal default: the forms the schema scripts use.
class TLiteralExpression : public TQdrDefaultExpression {
public:
    TLiteralExpression(std::string text, LiteralKind kind, std::string literal)
        : text_(std::move(text)), kind_(kind), literal_(std::move(literal)) {}
    const std::string& Text() const override { return text_; }
    bool ReferencesField() const override { return false; }
    // NULL returns false and leaves out untouched. Numbers are converted at each call, with the
    // success flag ignored because the parser has already accepted the same text. NOW reads the
    // clock here, so each evaluation gives the current time.
    bool Evaluate(TQdrVariant& out) const override {
        switch (kind_) {
            case LiteralKind::Null: return false;
            case LiteralKind::Boolean: out.SetAsBoolean(literal_ == "TRUE"); return true;
            case LiteralKind::Integer: {
                int64_t v = 0;
                TryStrToInt64(literal_, v);
                out.SetAsInt64(v);
                return true;
            }
            case LiteralKind::Float: {
                double d = 0;
                TryStrToFloat(literal_, d);
                out.SetAsDouble(d);
                return true;
            }
            case LiteralKind::Text: out.SetText(literal_, TQdrStorageType::stString); return true;
            case LiteralKind::Now: out.SetAsDateTime(Now()); return true;
        }
        return false;
    }

private:
    std::string text_;
    LiteralKind kind_;
    std::string literal_;
};

// A quoted text whose doubled quote characters stand for one; false when the
// closing quote is not the last character.
bool UnquoteWhole(const std::string& t, std::string& out) {
    if (t.size() < 2) return false;
    char q = t[0];
    if ((q != '"' && q != '\'') || t.back() != q) return false;
    out.clear();
    for (size_t i = 1; i + 1 < t.size(); ++i) {
        if (t[i] == q) {
            // An inner quote must be part of a doubled pair lying wholly before the closing quote:
            // 'It''s' gives It's, while 'a'' fails because the pair would use up the closing
            // quote.
            if (i + 2 < t.size() && t[i + 1] == q) {
                out += q;
                ++i;
                continue;
            }
            return false;
        }
        out += t[i];
    }
    return true;
}

std::mutex& ParserMutex() {
    static std::mutex m;
    return m;
}
TQdrDefaultExpressionParser& InstalledParser() {
    static TQdrDefaultExpressionParser parser;
    return parser;
}

}  // namespace

std::unique_ptr<TQdrDefaultExpression> ParseBuiltinDefaultExpression(const std::string& text) {
    std::string t = TrimSpaceTabLineEnds(text);
    if (t.empty()) return nullptr;
    // The upper-case copy serves the keyword tests; a quoted text is taken from t and keeps its
    // letter case.
    std::string upper = AnsiUpperCase(t);
    std::string literal;
    auto make = [&](LiteralKind kind, std::string lit) {
        return std::make_unique<TLiteralExpression>(text, kind, std::move(lit));
    };
    if (upper == "NULL") return make(LiteralKind::Null, "");
    if (upper == "TRUE" || upper == "FALSE") return make(LiteralKind::Boolean, upper);
    if (upper == "NOW") return make(LiteralKind::Now, "");
    if (UnquoteWhole(t, literal)) return make(LiteralKind::Text, literal);
    int64_t i;
    // Texts with x, X or $ are kept away from the integer conversion. A text that is no integer,
    // such as 1.5, gets a second try as a floating-point number.
    if (t.find_first_of("xX$") == std::string::npos && TryStrToInt64(t, i)) return make(LiteralKind::Integer, t);
    double d;
    if (TryStrToFloat(t, d)) return make(LiteralKind::Float, t);
    return nullptr;
}

void SetDefaultExpressionParser(TQdrDefaultExpressionParser parser) {
    std::lock_guard<std::mutex> lock(ParserMutex());
    InstalledParser() = std::move(parser);
}

std::unique_ptr<TQdrDefaultExpression> ParseDefaultExpression(const std::string& text) {
    TQdrDefaultExpressionParser parser;
    {
        // The parser is copied under the lock and called after its release, so a parser that
        // itself calls SetDefaultExpressionParser does not deadlock.
        std::lock_guard<std::mutex> lock(ParserMutex());
        parser = InstalledParser();
    }
    try {
        // An installed parser replaces the built-in one completely: when it returns nullptr there
        // is no second attempt.
        return parser ? parser(text) : ParseBuiltinDefaultExpression(text);
    } catch (const std::exception&) {
        return nullptr;  // any parse failure means "not an expression"
    }
}

std::shared_ptr<const TQdrDefaultExpression> DefaultExpressionOf(const TQdrVariant& defaultValue) {
    if (!IsStringStorageType(defaultValue.DataType()) || defaultValue.IsNull()) return nullptr;
    std::string text = defaultValue.AsText();
    if (text.empty()) return nullptr;
    std::shared_ptr<const TQdrDefaultExpression> expr = ParseDefaultExpression(text);
    if (!expr || expr->ReferencesField()) return nullptr;
    TQdrVariant value;
    try {
        if (!expr->Evaluate(value) || value.IsNull()) return nullptr;
        // 007 evaluates to 7, whose text differs, so it is an expression; 7 gives back its own
        // text and stays a constant.
        if (value.AsText() == text) return nullptr;
    } catch (const std::exception&) {
        return nullptr;
    }
    return expr;
}

}  // namespace traxel
