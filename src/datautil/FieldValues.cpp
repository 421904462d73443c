/*
 * Reads and writes single fields of a dataset's current record with conversions chosen by field
 * type. Each function finds its field through FindFieldByText, and most decisions rest on the
 * one-letter type codes. Writing converts the value first, then asks for edit state, then stores;
 * posting is left to the caller. The readers and the writer catch the library's exceptions and
 * turn them into an empty text or false.
 */
#include "datautil/FieldValues.h"

#include <cstdio>

#include "datautil/BlobAccess.h"
#include "datautil/DataSetCommand.h"
#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "platform/Number.h"
#include "util/DateText.h"
#include "util/TextSearch.h"
#include "util/Tokens.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

// Binary types other than ftBlob fall to the empty letter, which makes SetFieldText refuse them.
std::string LetterOfType(TFieldType t) {
    switch (t) {
        case TFieldType::ftString:
        case TFieldType::ftFixedChar:
        case TFieldType::ftWideString: return "s";
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord: return "i";
        case TFieldType::ftBoolean: return "b";
        case TFieldType::ftFloat: return "f";
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD: return "c";
        case TFieldType::ftDate:
        case TFieldType::ftTime:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp: return "d";
        case TFieldType::ftAutoInc: return "a";
        case TFieldType::ftBlob: return "x";
        case TFieldType::ftMemo: return "m";
        default: return "";
    }
}

// The letters a field's class accepts in FieldIsType.
std::string_view AcceptedLetters(TFieldType t) {
    // A type can answer to several letters, and not always both ways: a currency field accepts
    // "f", but a float field does not accept "c". The letter "n" stands for all the number types.
    if (IsStringType(t)) return "s";
    if (IsDateTimeType(t)) return "d";
    switch (t) {
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord: return "in";
        case TFieldType::ftBoolean: return "b";
        case TFieldType::ftFloat: return "nf";
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD: return "cinf";
        case TFieldType::ftAutoInc: return "ina";
        case TFieldType::ftMemo: return "m";
        default: return "";
    }
}

// A memo typed on one line: its separator stands for the line breaks; a
// comma stands for a tab (commas are common in texts) and ";" for "|".
std::string MemoLines(const std::string& text) {
    // When the comma is found, only tabs become line breaks, so "Hello, world" stays on one line.
    // With "|" as the separator, "a|b" becomes two lines.
    std::string sep = DetectSeparator(text);
    if (sep == ",") sep = "\t";
    if (sep == ";") sep = "|";
    return ReplaceText(text, sep, "\r\n");
}

}  // namespace

TField* FindFieldByText(TDataSet& dataSet, const std::string& field) {
    if (!dataSet.Active() || field.empty()) return nullptr;
    // Digits are taken as a position before any name is tried, so a field whose name is all digits
    // can be reached only by its position.
    if (IsDigits(field)) {
        int64_t index = 0;
        // A number too large to convert, or one at or past the field count, names no field.
        if (!TryStrToInt64(field, index) || index < 0 || index >= dataSet.FieldCount()) return nullptr;
        return &dataSet.Fields(int(index));
    }
    return dataSet.FindField(field);
}

std::string FieldTypeLetter(TDataSet& dataSet, const std::string& field, int mode) {
    TField* f = FindFieldByText(dataSet, field);
    if (!f) return "";
    std::string letter = LetterOfType(f->DataType());
    // With the default mode of -1 neither rule applies and the exact letter is returned.
    if (mode == 0 && (letter == "i" || letter == "f" || letter == "c" || letter == "a")) return "n";
    if (mode == 1 && letter == "a") return "i";
    return letter;
}

bool FieldIsType(TDataSet& dataSet, const std::string& field, const std::string& letters) {
    TField* f = FindFieldByText(dataSet, field);
    if (!f) return false;
    std::string wanted = AnsiLowerCase(letters);
    // A single letter skips the search in the type name; otherwise "t" would be found in every
    // name that starts with "ft".
    if (wanted.size() > 1) {
        std::string typeName = AnsiLowerCase(FieldTypeName(f->DataType()));
        if (typeName.find(wanted) != std::string::npos) return true;
        // A text without a comma was meant as a type name and ends here. "s,m" goes on to the
        // list, where each one-letter code is tested.
        if (wanted.find(',') == std::string::npos) return false;
    }
    std::string_view accepted = AcceptedLetters(f->DataType());
    for (const std::string& code : SplitTokens(wanted, ","))
        if (code.size() == 1 && accepted.find(code[0]) != std::string_view::npos) return true;
    return false;
}

bool SetFieldText(TDataSet& dataSet, const std::string& field, const Variant& value) {
    try {
        const std::string t = FieldTypeLetter(dataSet, field, 0);
        // A missing field has an empty letter as well, so this also guards the use of f further
        // down, which has no null test.
        if (!InList(t, "s,n,b,d,m,x") || t.empty()) return false;
        std::string text = VarText(value);
        // One pair of enclosing quotes is removed. A value of just two quotes becomes empty and so
        // clears the field.
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        Variant converted(text);
        if (t == "n") converted = Variant(TextToFloat(text));
        if (t == "b") converted = Variant(TextToBool(text));
        if (t == "d") {
            // Zero counts as no date: it turns into an empty text, which clears the field instead
            // of storing day zero.
            TDateTime dt = TextToDateTime(text);
            converted = dt == 0 ? Variant(std::string()) : Variant::FromDateTime(dt);
        }
        if (t == "m") converted = Variant(MemoLines(text));
        // Edit state is requested only after the conversions, so a value that raises an error
        // there leaves the dataset's state as it was.
        if (!DataSetCommand(dataSet, "edit", false)) return false;
        TField* f = FindFieldByText(dataSet, field);
        if (text.empty() || VarText(converted).empty()) {
            f->Clear();
        } else if (t == "x" && text.rfind("0x", 0) == 0) {
            // This takes the "0x" form that FieldDisplayText produces. A text without the prefix
            // is stored as it stands.
            HexToBlob(text, dataSet, field);
        } else {
            f->SetValue(converted);
        }
        return true;
    } catch (const Exception&) {
        return false;
    }
}

void FieldValueOrZero(TDataSet& dataSet, const std::string& field, Variant& value) {
    try {
        TField* f = FindFieldByText(dataSet, field);
        if (!f) {
            // A missing field gives an empty text, not 0, because there is no type to choose a
            // zero for.
            value = Variant(std::string());
            return;
        }
        Variant v = f->Value();
        if (!v.IsClear()) {
            value = v;
            return;
        }
        // Mode 0 brings integers, floats, currency and auto-increment fields together under "n",
        // so one test covers them.
        std::string t = FieldTypeLetter(dataSet, field, 0);
        if (t == "n" || t == "d")
            value = Variant(0);
        else if (f->DataType() == TFieldType::ftBoolean)
            value = Variant(false);
        else
            value = Variant(std::string());
    } catch (const Exception&) {
        value = Variant(std::string());
    }
}

std::string FieldText(TDataSet& dataSet, const std::string& field) {
    try {
        TField* f = FindFieldByText(dataSet, field);
        if (!f || f->IsNull()) return "";
        // This is the field's own text form; the fixed decimals and the hexadecimal form belong to
        // FieldDisplayText.
        return f->AsString();
    } catch (const Exception&) {
        return "";
    }
}

std::string FieldDisplayText(TDataSet& dataSet, const std::string& field) {
    try {
        TField* f = FindFieldByText(dataSet, field);
        if (!f || f->IsNull()) return "";
        // Every binary type (pictures, byte fields, OLE objects) is shown as
        // a BLOB is: its raw bytes would break text lines and files.
        if (IsBinaryType(f->DataType())) {
            std::string hex = BytesToHex(f->SaveToBytes());
            // An empty binary value shows as nothing rather than as a bare "0x".
            return hex.empty() ? "" : "0x" + hex;
        }
        switch (f->DataType()) {
            case TFieldType::ftCurrency:
            case TFieldType::ftBCD: return FormatFixed(f->AsFloat(), 2);
            case TFieldType::ftFloat:
                // The decimals are capped at 60, so a declared precision of 75 is formatted with
                // 60. A precision of 0 means none was declared, and the value keeps its own text
                // form instead of being rounded to a whole number.
                if (f->Precision() > 0) return FormatFixed(f->AsFloat(), f->Precision() > 60 ? 60 : f->Precision());
                return f->AsString();
            default: return f->AsString();
        }
    } catch (const Exception&) {
        return "";
    }
}

}  // namespace traxel
