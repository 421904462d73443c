#pragma once
// The tagged value of field values and parameters: empty, null, integer,
// float, currency, boolean, date-time, string (UTF-8), byte array and array
// of variants. Conversions follow the platform's rules; a value that cannot
// be converted raises EConvertError.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/DateTime.h"

namespace traxel {

enum class VarType : uint8_t { Empty, Null, Integer, Float, Currency, Boolean, DateTime, String, Bytes, Array };

const char* VarTypeName(VarType t);

class Variant {
public:
    Variant() = default;  // empty
    Variant(int v) : type_(VarType::Integer), v_(int64_t(v)) {}
    Variant(int64_t v) : type_(VarType::Integer), v_(v) {}
    Variant(uint32_t v) : type_(VarType::Integer), v_(int64_t(v)) {}
    Variant(double v) : type_(VarType::Float), v_(v) {}
    Variant(bool v) : type_(VarType::Boolean), v_(v) {}
    Variant(const char* s) : type_(VarType::String), v_(std::string(s)) {}
    Variant(std::string s) : type_(VarType::String), v_(std::move(s)) {}
    Variant(Bytes b) : type_(VarType::Bytes), v_(std::move(b)) {}
    Variant(std::vector<Variant> a) : type_(VarType::Array), v_(std::move(a)) {}

    static Variant Null() {
        Variant v;
        v.type_ = VarType::Null;
        return v;
    }
    // Currency is held scaled by 10000, four decimals exactly.
    static Variant FromCurrencyScaled(int64_t scaled) {
        Variant v(scaled);
        v.type_ = VarType::Currency;
        return v;
    }
    static Variant FromCurrency(double value);
    static Variant FromDateTime(TDateTime dt) {
        Variant v(dt);
        v.type_ = VarType::DateTime;
        return v;
    }

    // Makes this a string holding `text`. A Variant that already holds a
    // string keeps its storage, so a value refilled record after record
    // does not allocate each time.
    void AssignString(std::string_view text) {
        if (type_ == VarType::String) {
            std::get<std::string>(v_).assign(text);
            return;
        }
        v_ = std::string(text);
        type_ = VarType::String;
    }

    // Makes this a string and hands out its storage to be written in place:
    // the storage of the former text when this held one, so a decoder that
    // refills the value record after record does not allocate each time.
    std::string& StringStorage() {
        if (type_ != VarType::String) {
            v_ = std::string();
            type_ = VarType::String;
        }
        return *std::get_if<std::string>(&v_);
    }

    // The same for numbers, truth values and date-times: the value is
    // written into place when the Variant already holds one of its kind.
    void AssignInteger(int64_t x) { AssignScalar(VarType::Integer, x); }
    void AssignFloat(double x) { AssignScalar(VarType::Float, x); }
    void AssignBoolean(bool x) { AssignScalar(VarType::Boolean, x); }
    void AssignDateTime(TDateTime x) { AssignScalar(VarType::DateTime, x); }

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }
    bool IsNull() const { return type_ == VarType::Null; }
    // Null or empty: "no value" for the purposes of fields and filters.
    bool IsClear() const { return type_ == VarType::Empty || type_ == VarType::Null; }
    bool IsNumeric() const {
        return type_ == VarType::Integer || type_ == VarType::Float || type_ == VarType::Currency;
    }
    bool IsArray() const { return type_ == VarType::Array; }

    int64_t AsInt64() const;
    int32_t AsInteger() const;
    double AsFloat() const;
    int64_t AsCurrencyScaled() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    // Text form: "" for empty and null, "True"/"False", FloatToStr, the
    // date-time text of the platform, raw bytes for a byte array.
    std::string AsString() const;
    // The text of a string Variant (IsString) without a copy.
    const std::string& StringRef() const { return std::get<std::string>(v_); }
    bool IsString() const { return type_ == VarType::String; }
    Bytes AsBytes() const;
    const std::vector<Variant>& AsArray() const;

    // Equality of type-converted values (null equals only null / empty).
    bool operator==(const Variant& o) const { return Compare(*this, o) == 0; }
    bool operator!=(const Variant& o) const { return !(*this == o); }
    // Total order: empty/null first, then values compared after conversion
    // to a common type (numbers numerically, texts case-sensitively).
    static int Compare(const Variant& a, const Variant& b);
    // Identity of type and value, without conversion.
    bool SameAs(const Variant& o) const { return type_ == o.type_ && v_ == o.v_; }

private:
    template <typename T>
    void AssignScalar(VarType type, T x) {
        if (T* p = std::get_if<T>(&v_)) *p = x;
        else v_.template emplace<T>(x);
        type_ = type;
    }
    [[noreturn]] void CannotConvert(VarType to) const;
    VarType type_ = VarType::Empty;
    std::variant<std::monostate, int64_t, double, bool, std::string, Bytes, std::vector<Variant>> v_;
};

// Reads a number from text, accepting a decimal comma when the text has no
// "." (German users type 12,5).
bool TextToDoubleLenient(const std::string& text, double& out);

}  // namespace traxel
