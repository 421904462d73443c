/*
 * Saves a client dataset to a binary file and loads it back. Write builds the whole image in
 * memory (header, field definitions, index definitions, rows) and only then touches the disk; Read
 * loads the whole file and parses it in the same order, replacing the dataset's definitions and
 * rows as it goes. Values carry no type tag, so both sides derive each value's encoding from its
 * field type through StorageOf. A change to one side's order or widths therefore needs the same
 * change in the other.
 */
#include "platform/ClientDataSetFile.h"

#include <cstring>

#include "platform/ByteIO.h"
#include "platform/TClientDataSet.h"
#include "platform/OsFile.h"

namespace traxel {

const unsigned char ClientDataSetFile::kMagic[6] = {0x96, 0x19, 0xE0, 0xBD, 0x01, 0x00};

namespace {

// Read accepts exactly this value, so raising it makes files written earlier unreadable unless
// Read also learns the old number.
constexpr uint16_t kVersion = 1;

enum class Storage { Int, Bool, Float, Currency, DateTime, Text, Bytes, Other };

// Types that match no test fall to Other and are stored as text. Moving a type to another group
// changes how its values are read from existing files.
Storage StorageOf(TFieldType t) {
    if (IsIntegerType(t)) return Storage::Int;
    if (t == TFieldType::ftBoolean) return Storage::Bool;
    if (t == TFieldType::ftFloat) return Storage::Float;
    if (t == TFieldType::ftCurrency || t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd) return Storage::Currency;
    if (IsDateTimeType(t)) return Storage::DateTime;
    if (IsStringType(t) || IsMemoType(t)) return Storage::Text;
    if (IsBlobType(t) || t == TFieldType::ftBytes || t == TFieldType::ftVarBytes) return Storage::Bytes;
    return Storage::Other;
}

void WriteText(ByteWriter& w, const std::string& s) {
    w.U32(uint32_t(s.size()));
    w.WriteString(s);
}

void WriteShort(ByteWriter& w, const std::string& s) {
    // Checked before the length is narrowed to 16 bits: 65535 bytes still fit, while 65536 would
    // be stored as length 0 and put the reader out of step.
    if (s.size() > 0xFFFF) throw EDatabaseError("Name too long for a client dataset file: " + s.substr(0, 40));
    w.U16(uint16_t(s.size()));
    w.WriteString(s);
}

std::string ReadShort(ByteReader& r) { return r.ReadString(r.U16()); }

}  // namespace

void ClientDataSetFile::Write(TClientDataSet& ds, const std::string& path) {
    ByteWriter w(4096);
    w.Write(kMagic, sizeof kMagic);
    w.U16(kVersion);
    w.U16(0);
    const TFieldDefs& defs = ds.FieldDefs();
    w.U32(uint32_t(defs.Count()));
    for (const TFieldDef& d : defs) {
        WriteShort(w, d.Name);
        w.U8(uint8_t(d.DataType));
        w.I32(d.Size);
        w.I32(d.Precision);
        w.U8(uint8_t((d.Required ? 1 : 0) | (d.ReadOnly ? 2 : 0)));
    }
    w.U32(uint32_t(ds.IndexDefs().Count()));
    for (const TIndexDef& x : ds.IndexDefs()) {
        WriteShort(w, x.Name);
        WriteShort(w, x.Fields);
        w.U32(x.Options);
    }
    const auto& rows = ds.Rows();
    w.U32(uint32_t(rows.size()));
    size_t n = size_t(defs.Count());
    // Rounded up to whole bytes: 8 fields take 1 byte, 9 take 2.
    std::vector<uint8_t> bitmap((n + 7) / 8);
    for (const auto& row : rows) {
        // The buffer is shared by all rows, so bits of the previous row must go first.
        std::fill(bitmap.begin(), bitmap.end(), 0);
        // Field 10 is bit 2 of byte 1, for example. A row shorter than the field list counts as
        // null in the fields it lacks.
        for (size_t i = 0; i < n; ++i)
            if (i < row.size() && !row[i].IsClear()) bitmap[i / 8] |= uint8_t(1u << (i % 8));
        w.Write(bitmap.data(), bitmap.size());
        for (size_t i = 0; i < n; ++i) {
            // Must skip exactly the fields whose bit is clear above, as Read takes the next
            // value's position from the bitmap alone.
            if (i >= row.size() || row[i].IsClear()) continue;
            const Variant& v = row[i];
            switch (StorageOf(defs[int(i)].DataType)) {
                case Storage::Int: w.I64(v.AsInt64()); break;
                case Storage::Bool: w.U8(v.AsBoolean() ? 1 : 0); break;
                case Storage::Float: w.Double(v.AsFloat()); break;
                case Storage::Currency: w.I64(v.AsCurrencyScaled()); break;
                case Storage::DateTime: w.Double(v.AsDateTime()); break;
                case Storage::Text:
                case Storage::Other: WriteText(w, v.AsString()); break;
                case Storage::Bytes: {
                    Bytes b = v.AsBytes();
                    w.U32(uint32_t(b.size()));
                    w.Write(b);
                    break;
                }
            }
        }
    }
    // Write beside the target, then rename over it, so a failure never
    // leaves a half-written backup under the real name.
    std::string tmp = path + ".tmp~";
    {
        // The enclosing block ends the life of f before the rename below.
        OsFile f(tmp, OpenMode::Create);
        f.WriteAt(0, w.Buffer().data(), w.Size());
        f.Sync();
    }
    int err = 0;
    if (!RenameReplace(tmp, path, &err)) {
        RemoveFile(tmp);
        throw EInOutError("Cannot write '" + path + "': " + SystemErrorText(err), err);
    }
}

void ClientDataSetFile::Read(TClientDataSet& ds, const std::string& path) {
    Bytes data = OsFile(path, OpenMode::ReadOnly).ReadAll();
    ByteReader r(data);
    try {
        // The size test comes first because memcmp reads the full length of the magic.
        if (data.size() < sizeof kMagic || std::memcmp(data.data(), kMagic, sizeof kMagic) != 0)
            throw EDatabaseError("'" + path + "' is not a client dataset file");
        r.Skip(sizeof kMagic);
        if (r.U16() != kVersion) throw EDatabaseError("'" + path + "' has an unknown client dataset version");
        // The reserved field is consumed but not checked.
        r.U16();
        TFieldDefs& defs = ds.FieldDefs();
        defs.Clear();
        uint32_t nf = r.U32();
        // A definition takes at least 12 bytes, so a count above the bytes left cannot be genuine
        // and is refused before the loop.
        if (nf > r.Remaining()) throw EByteRangeError("field count");
        for (uint32_t i = 0; i < nf; ++i) {
            std::string name = ReadShort(r);
            uint8_t type = r.U8();
            // Checked before the cast, so that only known values become a TFieldType.
            if (type >= kFieldTypeCount) throw EDatabaseError("Unknown field type in '" + path + "'");
            TFieldDef& d = defs.Add(name, TFieldType(type));
            d.Size = r.I32();
            d.Precision = r.I32();
            uint8_t flags = r.U8();
            d.Required = flags & 1;
            d.ReadOnly = flags & 2;
        }
        ds.IndexDefs().Clear();
        uint32_t ni = r.U32();
        if (ni > r.Remaining()) throw EByteRangeError("index count");
        for (uint32_t i = 0; i < ni; ++i) {
            std::string name = ReadShort(r);
            std::string fields = ReadShort(r);
            ds.IndexDefs().Add(name, fields, r.U32());
        }
        uint32_t nr = r.U32();
        size_t bitmapSize = (nf + 7) / 8;
        // Each record needs at least its bitmap: with 100 bytes left and a 2-byte bitmap, at most
        // 50 records fit. Dividing avoids the overflow a multiplication could bring, and the first
        // test avoids dividing by zero when there are no fields.
        if (bitmapSize > 0 && nr > r.Remaining() / bitmapSize) throw EByteRangeError("record count");
        ds.rows_.clear();
        ds.ids_.clear();
        // Holds because the ids below come from the rising nextId_, which is not reset here.
        ds.idsAscending_ = true;
        ds.rows_.reserve(nr);
        for (uint32_t k = 0; k < nr; ++k) {
            Bytes bitmap = r.ReadBytes(bitmapSize);
            TClientDataSet::Row row(nf, Variant::Null());
            for (uint32_t i = 0; i < nf; ++i) {
                // The row starts out all null, so a clear bit needs no more work and consumes no
                // value bytes.
                if (!(bitmap[i / 8] & (1u << (i % 8)))) continue;
                switch (StorageOf(defs[int(i)].DataType)) {
                    case Storage::Int: row[i] = Variant(r.I64()); break;
                    case Storage::Bool: row[i] = Variant(r.U8() != 0); break;
                    case Storage::Float: row[i] = Variant(r.Double()); break;
                    case Storage::Currency: row[i] = Variant::FromCurrencyScaled(r.I64()); break;
                    case Storage::DateTime: row[i] = Variant::FromDateTime(r.Double()); break;
                    case Storage::Text:
                    case Storage::Other: row[i] = Variant(r.ReadString(r.U32())); break;
                    case Storage::Bytes: row[i] = Variant(r.ReadBytes(r.U32())); break;
                }
            }
            ds.rows_.push_back(std::move(row));
            // rows_ and ids_ run in parallel: entry k of one belongs to entry k of the other, so
            // they grow and are cleared together.
            ds.ids_.push_back(ds.nextId_++);
        }
    } catch (const EByteRangeError&) {
        // The count checks above throw the same type, so an impossible count is also reported as
        // damage, with no partly loaded rows left behind.
        ds.rows_.clear();
        ds.ids_.clear();
        throw EDatabaseError("'" + path + "' is damaged: the client dataset file ends too early");
    }
}

}  // namespace traxel
