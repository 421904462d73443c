#pragma once
// Field values between the dataset framework (Variants) and a record's
// memory image: the slot of each field in its storage format, the null
// bitmap, and BLOB values held by the table's BLOB manager.
#include <cstdint>

#include "platform/Variant.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/TQdrVariant.h"

namespace traxel {

class TQdrDiskBlobManager;

// Stores the value (converted to the field's storage type) into the slot
// and clears the null bit. No value, or an empty text of a text-kind
// column, sets the null bit instead: an empty string is stored as null.
void StoreFieldValue(const TQdrFieldDef& field, int index, const Variant& value, uint8_t* image,
                     TQdrDiskBlobManager* blobs);
// Stores an engine value as it is (already of the field's storage type or
// convertible to it); BLOB-kind fields are left alone.
void StoreEngineValue(const TQdrFieldDef& field, int index, TQdrVariant value, uint8_t* image);
// The bytes a BLOB-kind field stores for a value (not null, not an empty
// text): the value converted to the field's storage type.
Bytes BlobFieldBytes(const TQdrFieldDef& field, const Variant& value);
// The engine value of a non-BLOB field (null when the bit is set).
TQdrVariant EngineValueOf(const TQdrFieldDef& field, int index, const uint8_t* image);
// The framework's value of the field; false when the field is null.
bool ReadFieldValue(const TQdrFieldDef& field, int index, uint8_t* image, TQdrDiskBlobManager* blobs,
                    int32_t session, Variant& value);

}  // namespace traxel
