/*
 * Turns open datasets into text, CSV or JSON on one output stream. Callers bracket their Table
 * calls with Begin and End; in JSON these two write the outer object, so leaving either out gives
 * text that no parser accepts. Table passes the dataset to the writer for the chosen format, and
 * tables_ tells that writer whether a separator must come first. Values go from the field's type
 * to a ValueKind and then to a plain text, which JSON quotes unless it is a number or a boolean.
 */
#include "app/cli/DumpWriter.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/DateTime.h"
#include "platform/TField.h"
#include "platform/FieldType.h"
#include "platform/Number.h"

namespace traxel::cli {

namespace {

// The natural walk of a table is bounded by its record count and a margin,
// so a cursor that never reaches its end cannot hang the dump.
constexpr long kRecordMargin = 16;

enum class ValueKind { Number, Boolean, Date, Time, DateTime, Bytes, Text };

// Groups the field types that share one written form. A type without a case here becomes Text and
// is read with AsString, so a further binary type must be listed under Bytes to come out as hex.
ValueKind KindOf(TFieldType t) {
    switch (t) {
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftWord:
        case TFieldType::ftAutoInc: case TFieldType::ftLargeint: case TFieldType::ftFloat:
        case TFieldType::ftCurrency: case TFieldType::ftBCD: case TFieldType::ftFMTBcd:
            return ValueKind::Number;
        case TFieldType::ftBoolean: return ValueKind::Boolean;
        case TFieldType::ftDate: return ValueKind::Date;
        case TFieldType::ftTime: return ValueKind::Time;
        case TFieldType::ftDateTime: case TFieldType::ftTimeStamp: return ValueKind::DateTime;
        case TFieldType::ftBytes: case TFieldType::ftVarBytes: case TFieldType::ftBlob:
        case TFieldType::ftGraphic: case TFieldType::ftTypedBinary:
            return ValueKind::Bytes;
        default: return ValueKind::Text;
    }
}

std::string DateText(TDateTime dt) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    char buf[32];
    // Zero-padded from year to day, so dates sort correctly as text: 5 March 2024 gives
    // 2024-03-05.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string TimeText(TDateTime dt) {
    int h, mi, s, ms;
    DecodeTime(dt, h, mi, s, ms);
    char buf[32];
    // Milliseconds keep three digits: 40 ms after 9:05:07 gives 09:05:07.040, not .40.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", h, mi, s, ms);
    return buf;
}

// Writes two digits per byte, high half first: the bytes 1F and 0A give 0x1F0A. An empty value
// gives a bare 0x, which keeps it apart from null in the text form.
std::string HexText(const Bytes& b) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out = "0x";
    out.reserve(2 + 2 * b.size());
    for (uint8_t c : b) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

std::string NumberText(const Variant& v) {
    // Whole numbers stay out of the double path, because a double cannot hold every integer above
    // 2^53 and the last digits could change.
    if (v.Type() == VarType::Integer || v.Type() == VarType::Boolean) return std::to_string(v.AsInt64());
    const double d = v.AsFloat();
    // JSON has no form for NaN or infinity. Text and CSV share this function, so they show the
    // word null here, while a field that is really null is left empty there.
    if (!std::isfinite(d)) return "null";
    // The shortest text that reads back to the same number.
    return ShortestGeneral(d, 17);
}

// The value's form without JSON quoting (the value is not null).
std::string PlainValue(const TField& f, const Variant& v) {
    switch (KindOf(f.DataType())) {
        case ValueKind::Number: return NumberText(v);
        case ValueKind::Boolean: return v.AsBoolean() ? "true" : "false";
        case ValueKind::Date: return DateText(v.AsDateTime());
        case ValueKind::Time: return TimeText(v.AsDateTime());
        case ValueKind::DateTime: return DateText(v.AsDateTime()) + "T" + TimeText(v.AsDateTime());
        case ValueKind::Bytes: return HexText(v.AsBytes());
        default: return v.AsString();
    }
}

// Calls body for every record of the dataset from the first on.
template <typename Body>
void ForEachRecord(TDataSet& ds, Body body) {
    ds.First();
    // A negative record count is taken as 0, so up to 16 records are still walked. A count of 100
    // lets body run at most 116 times, even if Eof never comes.
    const long limit = long(std::max(ds.RecordCount(), 0)) + kRecordMargin;
    for (long n = 0; !ds.Eof() && n < limit; ++n) {
        body();
        ds.Next();
    }
}

}  // namespace

std::vector<std::string> TablesToDump(const Args& args,
                                      const std::function<void(std::vector<std::string>&)>& listAll) {
    std::vector<std::string> names;
    const std::string only = args.Get("table");
    // The name given with --table is taken as typed, without a check against the database, and
    // listAll is not called.
    if (!only.empty())
        names.push_back(only);
    else
        listAll(names);
    return names;
}

// The comparison is case-sensitive, so "JSON" is refused. On false, format keeps the value the
// caller gave it.
bool ParseDumpFormat(const std::string& name, DumpFormat& format) {
    if (name == "text") format = DumpFormat::Text;
    else if (name == "csv") format = DumpFormat::Csv;
    else if (name == "json") format = DumpFormat::Json;
    else return false;
    return true;
}

std::string DumpJsonValue(const TField& f) {
    const Variant v = f.Value();
    // Null is handled before PlainValue, which expects a value to convert.
    if (v.IsClear()) return "null";
    const ValueKind k = KindOf(f.DataType());
    const std::string plain = PlainValue(f, v);
    // Dates, times and bytes are quoted like text because JSON has no literal for them: the
    // integer 42 is written bare, the string 42 in quotes.
    return k == ValueKind::Number || k == ValueKind::Boolean ? plain : JsonQuote(plain);
}

std::string DumpTextValue(const TField& f) {
    const Variant v = f.Value();
    // Null and an empty string look the same in this form; only the JSON form tells them apart.
    return v.IsClear() ? std::string() : PlainValue(f, v);
}

DumpWriter::DumpWriter(std::ostream& out, DumpFormat format, std::string file, std::string kind)
    : out_(out), format_(format), file_(std::move(file)), kind_(std::move(kind)) {}

void DumpWriter::Begin() {
    if (format_ == DumpFormat::Json)
        out_ << "{\"file\": " << JsonQuote(file_) << ", \"kind\": " << JsonQuote(kind_) << ", \"tables\": [";
}

void DumpWriter::End() {
    if (format_ == DumpFormat::Json) out_ << "]}\n";
    out_.flush();
}

void DumpWriter::Table(const std::string& name, TDataSet& ds) {
    switch (format_) {
        case DumpFormat::Text: TextTable(name, ds); break;
        case DumpFormat::Csv: CsvTable(name, ds); break;
        case DumpFormat::Json: JsonTable(name, ds); break;
    }
    // Counted after the table is written, because the writers read tables_ as the number of tables
    // before their own.
    ++tables_;
}

void DumpWriter::TextTable(const std::string& name, TDataSet& ds) {
    if (tables_) out_ << "\n";
    out_ << "Table " << name << " (" << ds.RecordCount() << " records)\n";
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Fields(i);
        out_ << "  " << f.FieldName() << " " << FieldTypeName(f.DataType()) << " " << f.Size()
             << (f.Required ? " required" : "") << "\n";
    }
    // Counts the records really walked, so the last number can differ from the RecordCount in the
    // heading.
    long n = 0;
    ForEachRecord(ds, [&] {
        out_ << "Record " << ++n << "\n";
        for (int i = 0; i < ds.FieldCount(); ++i)
            out_ << "  " << ds.Fields(i).FieldName() << " = " << DumpTextValue(ds.Fields(i)) << "\n";
    });
}

void DumpWriter::CsvTable(const std::string& name, TDataSet& ds) {
    // Several tables in one stream: each starts with a line naming it.
    if (tables_) out_ << "\n";
    out_ << "# " << name << "\n";
    for (int i = 0; i < ds.FieldCount(); ++i) out_ << (i ? "," : "") << CsvField(ds.Fields(i).FieldName(), ',');
    out_ << "\n";
    ForEachRecord(ds, [&] {
        // A null still writes its empty cell, so each row has as many columns as the heading line.
        for (int i = 0; i < ds.FieldCount(); ++i) out_ << (i ? "," : "") << CsvField(DumpTextValue(ds.Fields(i)), ',');
        out_ << "\n";
    });
}

void DumpWriter::JsonTable(const std::string& name, TDataSet& ds) {
    out_ << (tables_ ? ", " : "") << "{\"name\": " << JsonQuote(name) << ", \"fields\": [";
    for (int i = 0; i < ds.FieldCount(); ++i) {
        const TField& f = ds.Fields(i);
        out_ << (i ? ", " : "") << "{\"name\": " << JsonQuote(f.FieldName())
             << ", \"type\": " << JsonQuote(FieldTypeName(f.DataType())) << ", \"size\": " << f.Size()
             << ", \"required\": " << (f.Required ? "true" : "false") << "}";
    }
    out_ << "], \"records\": [";
    bool first = true;
    ForEachRecord(ds, [&] {
        // The comma goes before a record rather than after it, since JSON allows none behind the
        // last one and the walk does not know which record that is.
        out_ << (first ? "" : ", ") << "{";
        first = false;
        for (int i = 0; i < ds.FieldCount(); ++i)
            out_ << (i ? ", " : "") << JsonQuote(ds.Fields(i).FieldName()) << ": " << DumpJsonValue(ds.Fields(i));
        out_ << "}";
    });
    out_ << "]}";
}

}  // namespace traxel::cli
