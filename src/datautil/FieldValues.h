#pragma once
// Field values read and written as text or Variants with fixed, forgiving
// rules. A field is named by its name, or by its 0-based position when the
// text is all digits. None of these raises: an error gives the empty result.
#include <string>

#include "platform/Variant.h"

namespace traxel {

class TDataSet;
class TField;

// The field a name or a digits-only position names; nullptr when none.
TField* FindFieldByText(TDataSet& dataSet, const std::string& field);

// Type letter of a field: "s" texts, "i" integers, "b" boolean, "f" float,
// "c" currency and BCD, "d" dates and times, "a" auto-increment, "x" BLOB,
// "m" memo, empty for every other type and a missing field. Mode 0 turns
// "i", "f", "c" and "a" into "n"; mode 1 turns "a" into "i".
std::string FieldTypeLetter(TDataSet& dataSet, const std::string& field, int mode = -1);

// True when the field's type belongs to one of the letters (a comma list),
// or, for a text of more than one character, when it occurs in the lower-
// cased type name ("blob" in "ftblob").
bool FieldIsType(TDataSet& dataSet, const std::string& field, const std::string& letters);

// Sets a text, number, boolean, date, memo or BLOB field from a text-like
// value; puts the dataset into edit state first. An empty text clears it.
bool SetFieldText(TDataSet& dataSet, const std::string& field, const Variant& value);

// The value; for a null field 0 (numbers, dates), false (booleans) or an
// empty text (anything else).
void FieldValueOrZero(TDataSet& dataSet, const std::string& field, Variant& value);

// The value as text; empty for a missing or null field.
std::string FieldText(TDataSet& dataSet, const std::string& field);

// The value as the exports show it: BLOBs as "0x" + hexadecimal, currency
// with two decimals, floats with their declared decimals; empty for a
// missing or null field.
std::string FieldDisplayText(TDataSet& dataSet, const std::string& field);

}  // namespace traxel
