#pragma once
// A field: one column of a dataset's current record. Values live in the
// dataset's record buffer; the field converts them to and from the column's
// type on the way in and out.
#include <functional>
#include <string>

#include "platform/FieldDefs.h"
#include "platform/Variant.h"

namespace traxel {

class TDataSet;

class TField {
public:
    TField(TDataSet& dataSet, const TFieldDef& def, int index);

    const std::string& FieldName() const { return name_; }
    TFieldType DataType() const { return type_; }
    int Size() const { return size_; }
    int Precision() const { return precision_; }
    int Index() const { return index_; }  // 0-based position in Fields
    int FieldNo() const { return index_ + 1; }
    TDataSet& DataSet() const { return *dataSet_; }
    bool IsBlob() const { return IsBlobType(type_); }

    bool Required = false;
    bool ReadOnly = false;
    bool Visible = true;
    std::string DisplayLabel;
    std::string DisplayName() const { return DisplayLabel.empty() ? name_ : DisplayLabel; }
    int DisplayWidth() const;
    void SetDisplayWidth(int width) { displayWidth_ = width; }

    bool IsNull() const;
    void Clear() { SetValue(Variant::Null()); }
    // The value in the framework's form for the type: integers for integer
    // types, double for floats, currency for ftCurrency/ftBCD, date-time,
    // boolean, UTF-8 text for strings and memos, bytes for byte and BLOB
    // fields; Null when the field holds no value.
    Variant Value() const;
    // The same value without a copy: the dataset's buffered value, valid
    // until the record or the field's value changes (defined inline in
    // TDataSet.h).
    const Variant& LoadedValue() const;
    // Converts to the field's type (EConvertError / EDatabaseError when the
    // value does not fit) and stores it; an empty text clears a non-text field.
    void SetValue(const Variant& value);

    std::string AsString() const;
    void SetAsString(const std::string& text) { SetValue(Variant(text)); }
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    bool AsBoolean() const;
    TDateTime AsDateTime() const;
    void SetAsInteger(int64_t v) { SetValue(Variant(v)); }
    void SetAsFloat(double v) { SetValue(Variant(v)); }
    void SetAsBoolean(bool v) { SetValue(Variant(v)); }
    void SetAsDateTime(TDateTime v) { SetValue(Variant::FromDateTime(v)); }

    // The text a grid shows: the type's display form ("(MEMO)"/"(memo)" for
    // memo fields, "(BLOB)"/"(blob)" for binary ones, as the classic grid did).
    std::string DisplayText() const;
    // The text an editor shows and takes.
    std::string Text() const { return AsString(); }
    void SetEditText(const std::string& text) { SetAsString(text); }

    // BLOB streams: the whole content as bytes (memo text as UTF-8 bytes).
    Bytes SaveToBytes() const;
    void LoadFromBytes(const Bytes& data);
    void SaveToFile(const std::string& path) const;
    void LoadFromFile(const std::string& path);

    std::function<void(TField&)> OnChange;

    // Converts a value to the form a field of the given type holds.
    static Variant Coerce(TFieldType type, const Variant& value, const std::string& fieldName);
    // The same into an existing value: a value that already has the
    // field's form is assigned in place, so a text keeps the storage of the
    // text before it.
    static void CoerceInto(TFieldType type, const Variant& value, const std::string& fieldName, Variant& out);

private:
    TDataSet* dataSet_;
    std::string name_;
    TFieldType type_;
    int size_;
    int precision_;
    int index_;
    int displayWidth_ = -1;
};

}  // namespace traxel
