#pragma once
// Field defaults that are expressions rather than constants. A default held
// as text is an expression when the text parses as exactly one expression
// that references no field, evaluates to a value, and that value's text
// differs from the default's own text: "NOW" (the current date and time) or
// a double-quoted text ("Arial" in double quotes gives Arial) are
// expressions, "0" or a text that evaluates to itself are constants. An
// expression default keeps its text and is evaluated whenever a new record
// is initialised.
//
// The built-in parser knows the forms defaults use: numbers (optionally
// signed), quoted texts, NULL, TRUE/FALSE and NOW. The SQL layer may install
// a fuller parser of its expression language.
#include <functional>
#include <memory>
#include <string>

#include "qdr/schema/TQdrVariant.h"

namespace traxel {

class TQdrDefaultExpression {
public:
    virtual ~TQdrDefaultExpression() = default;
    virtual const std::string& Text() const = 0;
    virtual bool ReferencesField() const = 0;
    // False when the expression yields no value (NULL).
    virtual bool Evaluate(TQdrVariant& out) const = 0;
};

// Parses one whole expression; nullptr when the text is not exactly one.
using TQdrDefaultExpressionParser = std::function<std::unique_ptr<TQdrDefaultExpression>(const std::string&)>;
void SetDefaultExpressionParser(TQdrDefaultExpressionParser parser);  // empty: built-in parser
std::unique_ptr<TQdrDefaultExpression> ParseDefaultExpression(const std::string& text);
std::unique_ptr<TQdrDefaultExpression> ParseBuiltinDefaultExpression(const std::string& text);

// The parsed expression when the default is an expression, else nullptr.
std::shared_ptr<const TQdrDefaultExpression> DefaultExpressionOf(const TQdrVariant& defaultValue);
inline bool IsDefaultExpression(const TQdrVariant& defaultValue) {
    return DefaultExpressionOf(defaultValue) != nullptr;
}

}  // namespace traxel
