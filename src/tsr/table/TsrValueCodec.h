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

#include "platform/Variant.h"
#include "tsr/table/TsrTableDefinition.h"

namespace traxel {

// Decodes column `col` of a record of `recordSize` bytes. NULL values come
// back as Variant::Null().
Variant DecodeValue(const TColumnDefinition& col, int level, const uint8_t* record, size_t recordSize);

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
