#pragma once
// Which old column may feed which new one when a table is restructured, and
// the conversion of an old value to the new column's type.
#include <cstdint>

#include "platform/Variant.h"

namespace traxel {

enum class TTsrColumnCategory { Integer, Float, Text, Time, Date, DateTime, Blob, None };

TTsrColumnCategory ColumnCategoryOf(uint8_t typeCode);
// Whether a new column of newCode can take the value of an old column of oldCode.
bool ColumnCanFeed(uint8_t newCode, uint8_t oldCode);
// The old value as the new column takes it: same-category values as they
// are, others through their text form; a value that does not convert is NULL.
Variant ConvertColumnValue(const Variant& oldValue, uint8_t oldCode, uint8_t newCode);

}  // namespace traxel
