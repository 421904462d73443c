#pragma once
// Filter texts built from a field, an operator and a value, in the filter
// language of the datasets ([Field] names, quoted texts, = < > <= >= <>,
// like with % and _, is [not] null). Quotes inside a quoted value are
// doubled, so a value can never end its text early and change the filter.
#include <string>

namespace traxel {

class TDataSet;

// Adds a condition in front of the current filter ("cond and (old)") and
// switches filtering on. Returns the filtered state afterwards.
bool AddFilter(TDataSet& dataSet, const std::string& condition);

// Filters by one field from the user's input: "=", "<", ">", "<=", ">=",
// "<>" and a value ("=" by default; texts match as prefix), "null", empty or
// "*" to switch the filter off, a "+" to extend the current filter; "?" asks
// for the input. True when a filter was set or cleared.
bool FilterByField(TDataSet& dataSet, const std::string& field, const std::string& input);

// One line of a filter text: connector + " [field] operator value "; empty
// when field, value or operator is empty or the value does not fit.
std::string FilterLine(TDataSet& dataSet, const std::string& connector, const std::string& field,
                       const std::string& value, const std::string& op);

// A value between single quotes, inner quotes doubled.
std::string QuotedFilterValue(const std::string& value);

}  // namespace traxel
