/*
 * Builds filter conditions from a field, an operator and a value and applies them to a dataset.
 * The field's type letter decides how a value is written: texts and dates in quotes, numbers bare,
 * with null handled apart. FilterByField reads one line of user input and sets the filter itself,
 * AddFilter narrows the filter in force, and FilterLine only returns text for the caller to join.
 */
#include "datautil/Filters.h"

#include "datautil/ExportSupport.h"
#include "datautil/FieldValues.h"
#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "platform/DateTime.h"
#include "platform/TextTrim.h"
#include "platform/UiServices.h"
#include "util/DateText.h"
#include "util/TextSearch.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

// Dates below this many days (before April 1900) are taken as misreadings.
constexpr double kMinFilterDate = 100;

bool IsTessera(const TDataSet& dataSet) { return dataSet.ClassName().rfind("TTsr", 0) == 0; }

// Tessera tables compare with null through "is" and "is not".
std::string NullOperator(const TDataSet& dataSet, const std::string& op) {
    // Operators other than "=" and "<>" pass through unchanged even for these tables.
    if (!IsTessera(dataSet)) return op;
    if (op == "=") return "is";
    if (op == "<>") return "is not";
    return op;
}

// "M?ller*" becomes "M_ller%". A "%" or "_" already in the value keeps its meaning as a wildcard.
std::string Wildcards(const std::string& value) { return ReplaceEvery(ReplaceEvery(value, "*", "%"), "?", "_"); }

std::string FilterPrompt(const std::string& field) {
    return "Feld: " + field + "\n" + "= , < , > , <= , >= , <>  (Vergleich und Wert)" + "\n\n" +
           "leer  (Filter aufheben)" + "\n" + "+     (Filter erweitern)";
}

// Takes a leading comparison ("<", ">", "=", then "=" or ">") off the input.
std::string TakeOperator(std::string& input) {
    // ">=5" gives ">=" and leaves "5"; a plain "5" gives "=".
    std::string op = "=";
    if (!input.empty() && (input[0] == '<' || input[0] == '>' || input[0] == '=')) {
        op = input.substr(0, 1);
        input.erase(0, 1);
        if (!input.empty() && (input[0] == '=' || input[0] == '>')) {
            op += input[0];
            input.erase(0, 1);
        }
    }
    // Trimming after the operator lets "> 5" read the same as ">5".
    input = TrimSpaceTabLineEnds(input);
    return op;
}

}  // namespace

std::string QuotedFilterValue(const std::string& value) { return "'" + ReplaceEvery(value, "'", "''") + "'"; }

bool AddFilter(TDataSet& dataSet, const std::string& condition) {
    // An empty condition changes nothing and just reports the current state.
    if (condition.empty()) return dataSet.Filtered();
    try {
        // A filter text left over while filtering was off is dropped, or switching on would bring
        // it back into force.
        if (!dataSet.Filtered()) dataSet.SetFilter("");
        const std::string old = dataSet.Filter();
        // Adding the same condition twice in a row does not lengthen the filter. The parentheses
        // keep an "or" in the old text together: "[B] > 2" added to "[A] = 1" gives "[B] > 2 and
        // ([A] = 1)".
        if (old.rfind(condition, 0) != 0) dataSet.SetFilter(old.empty() ? condition : condition + " and (" + old + ")");
        dataSet.SetFiltered(true);
    } catch (const Exception&) {
    }
    return dataSet.Filtered();
}

bool FilterByField(TDataSet& dataSet, const std::string& field, const std::string& input) {
    if (!dataSet.Active() || !dataSet.FindField(field)) return false;
    // The text in force is kept for two uses: to extend it, and to put it back when the dataset
    // refuses the new one.
    const std::string old = dataSet.Filtered() ? dataSet.Filter() : std::string();
    std::string text = input;
    if (text == "?") {
        text.clear();
        // Cancelling the question leaves the filter untouched.
        if (!Ui().InputQuery("Datensatz filtern: (" + field + ")", FilterPrompt(field), text)) return false;
    }
    text = TrimSpaceTabLineEnds(text);
    size_t plus = text.find('+');
    const bool extend = plus != std::string::npos;
    if (extend) text.erase(plus, 1);
    if (text.empty() || text == "*") {
        dataSet.SetFiltered(false);
        return true;
    }
    try {
        const std::string t = FieldTypeLetter(dataSet, field, 0);
        std::string op = TakeOperator(text);
        std::string value = text;
        // Null is tested after the operator is taken off, so "<>null" works too. It must stay
        // unquoted, or it would be compared as a text.
        if (AnsiLowerCase(text) != "null") {
            if (op == "=" && t == "s") {
                // The added star makes a text match as a prefix: "ab" on the text field NAME ends
                // as "[NAME] like 'ab%'", while "<5" on a number field QTY ends as "[QTY] < 5".
                if (value.empty() || value.back() != '*') value += '*';
                op = "like";
                value = Wildcards(value);
            }
            if (t == "s" || t == "d") value = QuotedFilterValue(value);
        } else {
            op = NullOperator(dataSet, op);
        }
        const std::string condition = "[" + field + "] " + op + " " + value;
        dataSet.SetFilter(extend && !old.empty() ? old + " and " + condition : condition);
        dataSet.SetFiltered(true);
        return true;
    } catch (const Exception&) {
        // The restoring step has its own handler, so a second failure still ends in a plain false.
        try {
            dataSet.SetFilter(old);
            dataSet.SetFiltered(true);
        } catch (const Exception&) {
        }
        return false;
    }
}

std::string FilterLine(TDataSet& dataSet, const std::string& connector, const std::string& field,
                       const std::string& value, const std::string& op) {
    if (field.empty() || value.empty() || op.empty()) return "";
    const std::string t = FieldTypeLetter(dataSet, field, 0);
    std::string v = value;
    std::string o = op;
    if (AnsiLowerCase(value) == "null") {
        o = NullOperator(dataSet, op);
    } else {
        // Only a null test gets past an unknown field or type, because it is handled above without
        // the type letter.
        if (t.empty()) return "";
        if (t == "s") v = QuotedFilterValue(value);
        if (t == "b") {
            bool flag = TextToBool(value);
            // The client dataset gets its booleans as numbers, the others as words.
            if (dataSet.ClassName() == "TClientDataSet")
                v = flag ? "-1" : "0";
            else
                v = flag ? "true" : "false";
        }
        if (t == "d") {
            TDateTime dt = TextToDateTime(value);
            // A time without a date is a fraction below 1 and is refused here as well.
            if (dt < kMinFilterDate) return "";
            // A midnight time is cut off, so a pure date is compared without a time part.
            v = QuotedFilterValue(ReplaceEvery(DateToStr(dt) + " " + TimeToStr(dt), " 00:00:00", ""));
        }
        // Unlike FilterByField this adds no star: "ab" matches only the whole text, "ab*" every
        // text that starts with it.
        if (o == "=" && t == "s") {
            o = "like";
            v = Wildcards(v);
        }
    }
    std::string line = connector.empty() ? "" : connector + " ";
    // The blank at the end lets the caller join lines directly: "and", QTY, "5" and ">" give "and
    // [QTY] > 5 ".
    return line + "[" + field + "] " + o + " " + v + " ";
}

}  // namespace traxel
