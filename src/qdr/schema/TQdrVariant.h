#pragma once
// The engine's typed value: a storage type, a null flag and the value's bytes
// in the storage format of its type (the same bytes a record slot holds):
// single-byte texts as Windows-1252 characters with a terminating zero, wide
// texts as UTF-16LE units with a terminating zero unit, numbers little-endian
// at their width, dates as day numbers (0001-01-01 = 1), times as
// milliseconds since midnight, date-times as both, logicals as int16,
// currency as a double, byte strings and BLOBs as their raw bytes.
// Field defaults and check bounds are held in this form and persisted with
// the table's definitions.
#include <cstdint>
#include <string>

#include "platform/ByteIO.h"
#include "platform/DateTime.h"
#include "platform/Variant.h"
#include "qdr/schema/QdrTypes.h"

namespace traxel {

class TQdrVariant {
public:
    TQdrVariant() = default;  // null, no type
    explicit TQdrVariant(TQdrStorageType type) : type_(type) {}

    TQdrStorageType DataType() const { return type_; }
    bool IsNull() const { return null_; }
    int32_t DataLength() const { return int32_t(data_.size()); }
    const Bytes& Data() const { return data_; }

    void SetNull() { null_ = true; data_.clear(); }
    void SetNull(TQdrStorageType type) { type_ = type; SetNull(); }
    // Raw bytes in the storage format of the type (the caller vouches for them).
    void SetData(TQdrStorageType type, Bytes data);

    // Text: a value without a type (or of a text type) takes the text as it
    // is; a typed value parses it into its own type (raising when it does not
    // convert). AsText gives the platform's text form; "" for null.
    void SetAsText(const std::string& text);
    std::string AsText() const;
    // Stores the text in the given text-like type (string, wide, memo kinds,
    // byte kinds) without conversion rules.
    void SetText(const std::string& text, TQdrStorageType type);

    void SetAsInt64(int64_t value, TQdrStorageType type = TQdrStorageType::stLargeInt);
    void SetAsDouble(double value, TQdrStorageType type = TQdrStorageType::stDouble);
    void SetAsBoolean(bool value);
    void SetAsDateTime(TDateTime value, TQdrStorageType type = TQdrStorageType::stDateTime);
    void SetAsBytes(const Bytes& value, TQdrStorageType type = TQdrStorageType::stVarBytes);

    // Typed readings of a non-null value; raise when the value's type has no
    // such reading (for example a text that is not a number).
    int64_t AsInt64() const;
    double AsDouble() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    Bytes AsBytes() const;  // texts without their terminator

    // Converts the value in place to another storage type; an impossible
    // conversion raises native error 30061 and leaves the value unchanged.
    void ConvertTo(TQdrStorageType type);

    void Assign(const TQdrVariant& source) { *this = source; }

    // Stream form: uint8 type, uint8 null marker (nonzero = null), and for a
    // value an int32 byte count followed by the bytes.
    void SaveToStream(ByteWriter& w) const;
    void LoadFromStream(ByteReader& r);

    // Bridges to the dataset framework's variant.
    Variant ToVariant() const;
    static TQdrVariant FromVariant(const Variant& v);
    // The bytes FromVariant(v) converted to `type` holds, written into
    // `out` (room for 8 bytes) without the two heap copies of that road,
    // for a value of the column's own kind: an integer into an integer
    // type it fits, a number into a double or currency, a logical value,
    // a date-and-time into a date or date-and-time. False (nothing
    // written) for anything else, which takes the road (and meets its
    // errors there).
    static bool EncodeSameKind(const Variant& v, TQdrStorageType type, uint8_t* out, size_t& size);

    bool operator==(const TQdrVariant& o) const {
        return type_ == o.type_ && null_ == o.null_ && data_ == o.data_;
    }

private:
    [[noreturn]] void CannotConvert(TQdrStorageType to) const;
    int64_t IntegerValue() const;   // integer-kind storage types
    double FloatValue() const;      // float-kind storage types
    TQdrStorageType type_ = TQdrStorageType::stNone;
    bool null_ = true;
    Bytes data_;
};

// x87 80-bit extended floats, the storage form of stExtended.
void EncodeExtended(double value, uint8_t out[10]);
double DecodeExtended(const uint8_t in[10]);

// Storage-type groups by value kind.
bool IsIntegerStorageType(TQdrStorageType t);   // 5-11
bool IsFloatStorageType(TQdrStorageType t);     // 12-14, 22
bool IsDateTimeStorageType(TQdrStorageType t);  // 15-17
// Fixed byte width of a value of the type; 0 for the variable-length kinds.
int32_t FixedValueSize(TQdrStorageType t);

}  // namespace traxel
