#pragma once
// Column values in a record: decoding a slot into a Variant and encoding a
// Variant into a slot. Every access stays inside the column's slot, and a
// slot too small for its type reads as NULL, so a damaged definition can
// never make a read leave the record.
//
// Values as Variants:
// - strings, single characters, wide strings, GUIDs ("{...}"): UTF-8 text;
// - small, byte, integer, large integer, AutoInc, link, relation, the
//   enumeration position and the first block of memo, BLOB and wide memo:
//   integers;
// - boolean: Boolean; floating point: Float;
// - date, time (time of day) and date-time: date-time values.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Variant.h"
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

// A column value decoded without a Variant, for readers that take whole
// tables: the reader keeps one per column and every record refills it, a
// text reusing the storage of the text before. The kinds match the Variant
// forms above.
struct TTsrValue {
    enum class Kind : uint8_t { Null, Integer, Float, Boolean, DateTime, Text };
    Kind Type = Kind::Null;
    int64_t Int = 0;   // Integer; Boolean as 0 / 1
    double Float = 0;  // Float; DateTime as days since 30 December 1899
    std::string Text;  // Text, UTF-8

    bool IsNull() const { return Type == Kind::Null; }
    Variant ToVariant() const;
};

// Decodes column `col` of a record of `recordSize` bytes. NULL values come
// back as Variant::Null().
Variant DecodeValue(const TColumnDefinition& col, int level, const uint8_t* record, size_t recordSize);
void DecodeValueInto(const TColumnDefinition& col, int level, const uint8_t* record, size_t recordSize,
                     TTsrValue& out);

// Writes the value into the column's slot (indicator 1 for a value, 0 and
// zero bytes for NULL). Texts longer than the slot are cut.
void EncodeValue(const TColumnDefinition& col, int level, const Variant& value, uint8_t* record, size_t recordSize);

// The time of day of a time column in milliseconds, as the dataset offers it.
int32_t TimeValueMSecs(const Variant& timeValue);

// The n-th enumeration value (1-based); "" when n is outside the list.
std::string EnumText(const TColumnDefinition& col, int64_t n);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" from the 16 bytes of a GUID and
// back; ParseGuid returns false for a text of another form.
std::string GuidToText(const uint8_t* p);
bool ParseGuid(const std::string& text, uint8_t* p);

}  // namespace traxel
