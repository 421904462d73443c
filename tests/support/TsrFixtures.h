#pragma once
// Fixtures for Tessera tests: a database to build tables in (a compound
// container or a folder) and tables of every level with every column type,
// built with the table builder so each test shows the data it starts from;
// and the reason number of the engine error a call raises.
// Header-only: the shared support library links only the platform layer.
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Variant.h"
#include "support/TempDir.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TfsOSFileSystem.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/table/TTsrTableFiles.h"
#include "tsr/writer/TTsrTableBuilder.h"

namespace tsrfix {

using traxel::Bytes;
using traxel::Variant;

// A database in a temporary folder: a single-file container or the folder.
class TsrTestDb {
public:
    enum Kind { Container, Directory };

    explicit TsrTestDb(Kind kind, const std::string& containerName = "test.tsrd") : kind_(kind) {
        if (kind == Container) {
            path_ = dir_.File(containerName);
            traxel::CreateCompoundFile(path_);
        }
        Reopen();
    }
    ~TsrTestDb() { Shut(); }

    traxel::TfsFileSystem* Fs() { return fs_.get(); }
    // The folder that linked BLOB names resolve against.
    const std::string& Folder() const { return dir_.Path(); }
    const std::string& ContainerPath() const { return path_; }
    Kind GetKind() const { return kind_; }

    // Closes and opens the file system again, so reads come from disk.
    void Reopen() {
        Shut();
        if (kind_ == Container) {
            auto fs = std::make_unique<traxel::TfsCompoundFileIntf>(path_, false, false);
            fs->Open();
            fs_ = std::move(fs);
        } else {
            fs_ = std::make_unique<traxel::TfsOSFileSystem>(dir_.Path());
        }
    }
    void Shut() {
        if (fs_) fs_->Close();
        fs_.reset();
    }

private:
    Kind kind_;
    TempDir dir_;
    std::string path_;
    std::unique_ptr<traxel::TfsFileSystem> fs_;
};

// The engine's reason number of the error a call raises; 0 when it runs
// through.
inline int ReasonOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const traxel::ETsrEngine& e) {
        return e.Reason;
    }
    return 0;
}

inline traxel::TTsrColumnSpec Col(const std::string& name, uint8_t code, int size = 0, int precision = 0) {
    traxel::TTsrColumnSpec c;
    c.Name = name;
    c.TypeCode = code;
    c.Size = size;
    c.Precision = precision;
    return c;
}

// Every column type that the level can hold.
inline traxel::TTsrTableSpec AllTypesSpec(int level, const std::string& name = "Alltypes") {
    namespace code = traxel::tsrcode;
    traxel::TTsrTableSpec s;
    s.TableName = name;
    s.Level = level;
    auto& c = s.Columns;
    c.push_back(Col("Id", code::AutoInc));
    c.push_back(Col("Name", code::String, 20));
    c.push_back(Col("Letter", code::Char));
    c.push_back(Col("Small", code::SmallInt));
    c.push_back(Col("Amount", code::Float, 0, 2));
    c.push_back(Col("Tiny", code::Byte));
    c.push_back(Col("Flag", code::Boolean));
    c.push_back(Col("Born", code::Date));
    c.push_back(Col("Notes", code::Memo));
    auto e = Col("Colour", code::Enum);
    e.EnumValues = {"rot", "grün", "blau"};
    c.push_back(e);
    auto l = Col("Parent", code::Link);
    l.RefTable = "@";
    c.push_back(l);
    c.push_back(Col("Picture", code::Blob));
    c.push_back(Col("Start", code::Time, 0, 2));
    c.push_back(Col("Stamp", code::Time, 0, 4));
    if (level >= 3) {
        c.push_back(Col("Count", code::Integer));
        c.push_back(Col("Moment", code::DateTime));
        c.push_back(Col("Wide", code::WideString, 12));
        c.push_back(Col("WideNotes", code::WideMemo));
        c.push_back(Col("Big", code::LargeInt));
        c.push_back(Col("Key", code::Guid));
    }
    if (level >= 4) c.push_back(Col("LongText", code::String, 300));
    return s;
}

inline std::string GuidText(int i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-1234-5678-9ABC-%012X}", unsigned(0xA0000000u + unsigned(i)), unsigned(i * 7919));
    return buf;
}

inline Bytes PictureBytes(int i, size_t n) {
    Bytes b(n);
    for (size_t k = 0; k < n; ++k) b[k] = uint8_t((k * 31 + size_t(i) * 7) & 0xFF);
    return b;
}

// The value of one column in row i of AllTypesSpec. Whole minutes for
// 2-byte times, values a 6-byte real holds exactly.
inline Variant AllTypesValue(const traxel::TTsrColumnSpec& c, int i) {
    namespace code = traxel::tsrcode;
    switch (c.TypeCode) {
        case code::AutoInc: return Variant();
        case code::String:
            if (c.Size > 255) return Variant(std::string(280, char('a' + i % 26)) + "ü");
            return Variant("Müller " + std::to_string(i));
        case code::Char: return Variant(i % 2 ? "ä" : "Z");
        case code::SmallInt: return Variant(-300 + i);
        case code::Float: return Variant(1234.5 + i * 0.25);
        case code::Byte: return Variant(200 + i % 50);
        case code::Boolean: return Variant(i % 2 == 0);
        case code::Date: return Variant::FromDateTime(traxel::EncodeDate(2006, 8, 1 + i % 28));
        case code::Memo: return Variant("Zeile eins " + std::to_string(i) + "\r\nZeile zwei äöü");
        case code::Enum: return Variant(c.EnumValues[size_t(i) % c.EnumValues.size()]);
        case code::Link: return Variant(i + 1);
        case code::Blob: return Variant(PictureBytes(i, 100 + size_t(i) * 37));
        case code::Time:
            return Variant::FromDateTime(c.Precision <= 2 ? traxel::EncodeTime(10, i % 60, 0, 0)
                                                          : traxel::EncodeTime(10, 15, 30, 500 + i));
        case code::Integer: return Variant(100000 * i - 7);
        case code::DateTime:
            return Variant::FromDateTime(traxel::EncodeDate(1999, 12, 31) + traxel::EncodeTime(23, 59, 58, i));
        case code::WideString: return Variant("Wide Ω " + std::to_string(i));
        case code::WideMemo: return Variant("Breit Ω\r\nzwei " + std::to_string(i));
        case code::LargeInt: return Variant(int64_t(1) << 40 | i);
        case code::Guid: return Variant(GuidText(i));
        default: return Variant::Null();
    }
}

// Row i of AllTypesSpec: present values, with NULLs in every third row where
// the column allows them.
inline std::vector<Variant> AllTypesRow(const traxel::TTsrTableSpec& spec, int i) {
    namespace code = traxel::tsrcode;
    std::vector<Variant> row;
    bool nulls = i % 3 == 2;
    for (const auto& c : spec.Columns) {
        bool neverNull = c.TypeCode == code::AutoInc || c.TypeCode == code::String || c.TypeCode == code::Char ||
                         c.TypeCode == code::WideString;
        row.emplace_back(nulls && !neverNull ? Variant::Null() : AllTypesValue(c, i));
    }
    return row;
}

// What reading gives back for a written value: the AutoInc number, the
// date-time form of dates and times, texts as they are.
inline Variant Expected(const traxel::TTsrTableSpec& spec, size_t col, const Variant& written, int rowNumber) {
    namespace code = traxel::tsrcode;
    uint8_t t = spec.Columns[col].TypeCode;
    if (t == code::AutoInc) return written.IsClear() ? Variant(spec.AutoIncStart + rowNumber - 1) : written;
    if (written.IsNull()) {
        return Variant::Null();
    }
    return written;
}

// Every row of a table, values as TTsrTableFiles::ReadRow gives them.
inline std::vector<std::vector<Variant>> ReadAllRows(traxel::TfsFileSystem* fs, const std::string& dataFile,
                                                     const std::string& password = "",
                                                     const std::string& folder = "") {
    traxel::TTsrTableFiles files(fs, dataFile, folder);
    files.Open(true, false, password);
    std::vector<std::vector<Variant>> rows;
    for (int32_t n = files.Data().FirstRecord(); n != traxel::kTsrNoRecord; n = files.Data().NextRecord(n))
        rows.push_back(files.ReadRow(n));
    files.Close();
    return rows;
}

// Compares a value read back with the value written (dates and times to the
// millisecond, 6-byte reals to their precision).
inline bool SameValue(const Variant& a, const Variant& b) {
    if (a.IsClear() || b.IsClear()) return a.IsClear() && b.IsClear();
    if (a.Type() == traxel::VarType::Float || b.Type() == traxel::VarType::Float ||
        a.Type() == traxel::VarType::DateTime || b.Type() == traxel::VarType::DateTime) {
        double x = a.AsFloat(), y = b.AsFloat();
        return std::fabs(x - y) <= 1e-9 * std::max(1.0, std::fabs(x));
    }
    if (a.Type() == traxel::VarType::Bytes || b.Type() == traxel::VarType::Bytes) return a.AsBytes() == b.AsBytes();
    return a.AsString() == b.AsString();
}

// The customer table of the multi-process tests: level 4, an AutoInc id,
// "Name n" and a memo "Memo n" in record n (counted from 0).
inline void BuildCustomerTable(traxel::TfsFileSystem* fs, int records) {
    traxel::TTsrTableSpec s;
    s.TableName = "Kunden";
    s.Level = 4;
    s.Columns = {Col("Id", traxel::tsrcode::AutoInc), Col("Name", traxel::tsrcode::String, 20),
                 Col("Notes", traxel::tsrcode::Memo)};
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < records; ++i)
        rows.push_back({Variant(), Variant("Name " + std::to_string(i)), Variant("Memo " + std::to_string(i))});
    BuildTable(fs, s, rows);
}

// A table of numbered records: record n (counted from 1) holds N = n and
// Text = "Satz n". The size of Text sets the record size.
inline traxel::TTsrTableSpec NumberedSpec(int level, const std::string& name = "Posten", int textSize = 30) {
    traxel::TTsrTableSpec s;
    s.TableName = name;
    s.Level = level;
    s.Columns = {Col("N", traxel::tsrcode::Integer), Col("Text", traxel::tsrcode::String, textSize)};
    return s;
}
inline std::vector<std::vector<Variant>> NumberedRows(int records) {
    std::vector<std::vector<Variant>> rows;
    for (int n = 1; n <= records; ++n) rows.push_back({Variant(n), Variant("Satz " + std::to_string(n))});
    return rows;
}

// The repair's step before the rewrite, as the program takes it: the
// auto-increment columns of the table opened in repair mode lose their
// stored indication.
inline void ClearAutoIncIndications(traxel::TTsrTable& t) {
    for (traxel::TTsrFieldDef& d : t.FieldDefsTsr())
        if (d.DataTypeTsr == traxel::TTsrDataType::dtAutoInc) d.Specification.clear();
}

}  // namespace tsrfix
