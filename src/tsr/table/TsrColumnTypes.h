#pragma once
// Column type codes of Tessera tables: what each code occupies in a record,
// the dataset type and field type it is offered as, and which codes can be
// NULL or carry a null-indicator byte at each table level.
#include <cstdint>

#include "platform/FieldType.h"

namespace traxel {

// Dataset-level column type.
enum class TTsrDataType {
    dtUnknown, dtString, dtSmallInt, dtFloat, dtByte, dtBoolean, dtDate, dtMemo, dtEnum, dtAutoInc, dtLink,
    dtBlob, dtRelation, dtTime, dtInteger, dtDateTime, dtWideString, dtWideMemo, dtLargeInt, dtGuid
};

// The one-byte type codes as stored in column definitions.
namespace tsrcode {
inline constexpr uint8_t Char = 0;
inline constexpr uint8_t String = 1;
inline constexpr uint8_t SmallInt = 2;
inline constexpr uint8_t Float = 3;
inline constexpr uint8_t Byte = 4;
inline constexpr uint8_t Boolean = 5;
inline constexpr uint8_t Date = 6;
inline constexpr uint8_t Memo = 7;
inline constexpr uint8_t Enum = 8;
inline constexpr uint8_t AutoInc = 9;
inline constexpr uint8_t Link = 10;
inline constexpr uint8_t Blob = 11;
inline constexpr uint8_t Relation = 12;
inline constexpr uint8_t Time = 13;
inline constexpr uint8_t Unused14 = 14;
inline constexpr uint8_t Unused15 = 15;
inline constexpr uint8_t Integer = 16;
inline constexpr uint8_t DateTime = 17;
inline constexpr uint8_t WideString = 18;
inline constexpr uint8_t WideMemo = 19;
inline constexpr uint8_t LargeInt = 20;
inline constexpr uint8_t Guid = 21;
inline constexpr uint8_t MaxCode = 21;
}  // namespace tsrcode

// Column flag bits (current form).
namespace tsrflag {
inline constexpr uint32_t Calculated = 1;
inline constexpr uint32_t RangeChecked = 2;
inline constexpr uint32_t NullIndicator = 8;
inline constexpr uint32_t NullAllowed = 32;
inline constexpr uint32_t OldIndicatorMark = 64;  // codes 9 and 10: what old-form bit 3 meant
inline constexpr uint32_t CurrentForm = 128;       // level 4: the flags are stored in current form
}  // namespace tsrflag

inline constexpr int kTsrMaxLevel = 5;
inline constexpr int kTsrMaxColumns = 1000;
inline constexpr int kTsrMaxRecordSize = 32767;
inline constexpr int kTsrMaxNameLength = 40;

bool IsKnownTypeCode(uint8_t code);
TTsrDataType DataTypeOfCode(uint8_t code);
TFieldType FieldTypeOfCode(uint8_t code);
const char* DataTypeName(TTsrDataType t);

// Bytes of the value part of a slot for a fixed-size type, without the
// indicator; 0 for strings (sized by their length) and relations in levels
// 1-3. Floating point is 6 bytes in level 1, time depends on the precision.
int ValueSizeOfCode(uint8_t code, int level, int precision);
// Slot bytes of an 8-bit string of n characters (length byte or word).
int StringValueSize(int chars);
// Slot bytes of a UTF-16 string of n characters.
int WideStringValueSize(int chars);

// Whether a column of this code can be NULL at this level.
bool CodeCanBeNull(uint8_t code, int level);
// Codes whose value 0 stands for NULL: they never carry an indicator byte.
bool CodeNullsByZero(uint8_t code);
// Whether a column of this code carries an indicator byte when NULL is
// allowed at this level.
bool CodeTakesIndicator(uint8_t code, int level);

// Converts old-form flags (only the low 4 bits stored) to the current form.
uint32_t ConvertOldFormFlags(uint32_t stored, uint8_t code, int level);

}  // namespace traxel
