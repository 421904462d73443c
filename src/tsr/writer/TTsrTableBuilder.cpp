/*
 * Turns a table description into files that take rows. MakeTableHeader checks the spec and derives
 * the whole header in memory; the constructor then picks the cipher, serialises the header and
 * only after that creates the files, so a refused spec or password leaves nothing behind in the
 * file system. From there files_ owns the table: Append hands rows to it together with the
 * per-column raw BLOB flags, and Close ends the work. Failures surface as exceptions, except in
 * the destructor.
 */
#include "tsr/writer/TTsrTableBuilder.h"

#include <cctype>
#include <random>

#include "platform/OsFile.h"
#include "tsr/crypt/TsrCipherSelect.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/table/TsrHeaderReader.h"
#include "tsr/table/TsrHeaderWriter.h"
#include "tsr/table/TsrNames.h"

namespace traxel {

namespace {

constexpr int kMaxShortString = 255;
constexpr int kMaxString = 32767;
constexpr size_t kMaxEnumValues = 15;
constexpr int kLevel12NameRoom = 35;
constexpr uint16_t kAutoIncPrecision = 10;

// The name goes into the exception, so the caller learns which column or table was refused.
[[noreturn]] void Refuse(int16_t reason, const std::string& name) { throw ETsrEngine(reason, name); }

// Only letters, digits and the underscore pass, and a leading digit is accepted. The loop variable
// is unsigned because isalnum is undefined for the negative values that bytes above 127 have where
// char is signed.
bool ValidOldName(const std::string& name) {
    if (name.empty()) return false;
    for (unsigned char ch : name)
        if (!(std::isalnum(ch) || ch == '_')) return false;
    return true;
}

// Stops at the first rule broken, so a column with several problems reports one reason. MakeColumn
// relies on these checks having passed: the narrowing to uint16_t and the enumeration count need
// the bounds set here.
void CheckColumnSpec(const TTsrColumnSpec& s, int level) {
    if (!IsKnownTypeCode(s.TypeCode) || s.TypeCode == tsrcode::Unused14 || s.TypeCode == tsrcode::Unused15)
        Refuse(tsr_reason::UnknownFieldType, s.Name);
    if (level <= 2 && s.TypeCode > 15) Refuse(tsr_reason::NotSupportedByLevel, s.Name);
    if (level <= 2 && s.TypeCode >= tsrcode::Integer) Refuse(tsr_reason::NotSupportedByLevel, s.Name);
    bool isString = s.TypeCode == tsrcode::String || s.TypeCode == tsrcode::WideString;
    if (isString && (s.Size < 1 || s.Size > kMaxString)) Refuse(tsr_reason::NotSupportedByLevel, s.Name);
    // Strings of 256 to 32767 characters need level 4: size 300 is refused at level 3 and accepted
    // at level 4.
    if (isString && s.Size > kMaxShortString && level < 4) Refuse(tsr_reason::NotSupportedByLevel, s.Name);
    if (CharCount(s.Name) > size_t(kTsrMaxNameLength) || s.Name.empty())
        Refuse(tsr_reason::InvalidColumnIdentifier, s.Name);
    if (level <= 3 && !ValidOldName(s.Name)) Refuse(tsr_reason::InvalidColumnIdentifier, s.Name);
    // Name and referenced table share 35 bytes, two of them reserved. A 20-byte name leaves 13
    // bytes for RefTable (20 + 13 + 2 = 35); without a RefTable the name may have 33.
    if (level <= 2 && s.Name.size() + s.RefTable.size() + 2 > size_t(kLevel12NameRoom))
        Refuse(tsr_reason::InvalidColumnIdentifier, s.Name);
    if (s.TypeCode == tsrcode::Enum && (s.EnumValues.empty() || s.EnumValues.size() > kMaxEnumValues))
        Refuse(tsr_reason::InvalidParameter, s.Name);
}

// A precision outside 1 to 4, the spec's default 0 included, falls back to the level's own: 3 from
// level 4 on, 2 below.
int TimePrecision(const TTsrColumnSpec& s, int level) {
    if (s.Precision >= 1 && s.Precision <= 4) return s.Precision;
    return level >= 4 ? 3 : 2;
}

// Works in a fixed order: check, value size and precision by type, flags, and last the slot size,
// which adds the indicator byte to the value size. An AutoInc column takes 4 bytes, or 5 with an
// indicator.
TColumnDefinition MakeColumn(const TTsrColumnSpec& s, int level, int32_t autoIncStart) {
    CheckColumnSpec(s, level);
    TColumnDefinition c;
    c.Name = s.Name;
    c.TypeCode = s.TypeCode;
    c.RefTable = s.RefTable;
    c.EnumValues = s.EnumValues;
    c.CalcText = s.CalcText;
    c.RangeMin = s.RangeMin;
    c.RangeMax = s.RangeMax;
    int value = 0;
    switch (s.TypeCode) {
        case tsrcode::String:
            value = StringValueSize(s.Size);
            c.Precision = uint16_t(std::min(s.Size, kTsrMaxNameLength));
            break;
        case tsrcode::WideString:
            value = WideStringValueSize(s.Size);
            c.Precision = uint16_t(std::min(s.Size, kTsrMaxNameLength));
            break;
        case tsrcode::Float:
            value = ValueSizeOfCode(s.TypeCode, level, 0);
            // Just the low four bits are kept, so 18 decimals would be stored as 2.
            c.Precision = uint16_t(s.Precision & 0x0F);
            break;
        case tsrcode::Time:
            // The precision comes first because the value size of a time is computed from it.
            c.Precision = uint16_t(TimePrecision(s, level));
            value = ValueSizeOfCode(s.TypeCode, level, c.Precision);
            break;
        case tsrcode::Enum:
            value = 1;
            c.Precision = uint16_t(s.EnumValues.size());
            break;
        case tsrcode::AutoInc:
            value = 4;
            // A negative start value leaves the precision at 0; MakeTableHeader then lets the
            // counter begin at 1.
            c.Precision = autoIncStart >= 0 ? kAutoIncPrecision : 0;
            break;
        case tsrcode::Link: value = 4; c.Precision = 1; break;
        case tsrcode::Relation: value = ValueSizeOfCode(s.TypeCode, level, 0); break;
        default: value = ValueSizeOfCode(s.TypeCode, level, 0); c.Precision = 2; break;
    }
    // The type has the last word: a nullable spec for a type that cannot be NULL at this level
    // silently becomes a column that is not nullable.
    bool nullAllowed = s.NullAllowed && CodeCanBeNull(s.TypeCode, level);
    if (nullAllowed) c.Flags |= tsrflag::NullAllowed;
    if (nullAllowed && CodeTakesIndicator(s.TypeCode, level)) c.Flags |= tsrflag::NullIndicator;
    if (!s.CalcText.empty()) c.Flags |= tsrflag::Calculated;
    if (s.RangeChecked) c.Flags |= tsrflag::RangeChecked;
    c.SlotSize = value + (c.HasIndicator() ? 1 : 0);
    return c;
}

}  // namespace

// Works on the spec alone and touches no file, so it can also serve to test whether a level can
// hold a set of columns.
TTsrTableHeader MakeTableHeader(const TTsrTableSpec& spec) {
    TTsrTableHeader h;
    // A level outside the range is not refused but replaced by the highest one; level 0 gives
    // kTsrMaxLevel. Everything below must use h.TableLevel, not spec.Level.
    h.TableLevel = spec.Level < 1 || spec.Level > kTsrMaxLevel ? kTsrMaxLevel : spec.Level;
    // An empty column list is reported with the same reason as too many columns.
    if (spec.Columns.empty() || spec.Columns.size() > size_t(kTsrMaxColumns))
        Refuse(tsr_reason::TooManyColumns, spec.TableName);
    int recordSize = 0;
    for (const auto& s : spec.Columns) {
        TColumnDefinition c = MakeColumn(s, h.TableLevel, spec.AutoIncStart);
        // Each new column is compared with those already accepted, so the error names the later
        // one of two equal names.
        for (const auto& other : h.Columns)
            if (TsrSameName(other.Name, c.Name)) Refuse(tsr_reason::DuplicateIdentifier, c.Name);
        recordSize += c.SlotSize;
        if (c.TypeCode == tsrcode::AutoInc) h.AutoIncNames.push_back(c.Name);
        h.Columns.push_back(std::move(c));
    }
    if (recordSize > kTsrMaxRecordSize) Refuse(tsr_reason::TooManyColumns, spec.TableName);
    // The indication replaces the AutoInc column's own name, but only when the table has such a
    // column; otherwise it is ignored.
    if (!spec.AutoIncIndication.empty() && !h.AutoIncNames.empty()) h.AutoIncNames = spec.AutoIncIndication;
    h.CandidateKeys = spec.CandidateKeys;
    h.Constraints = spec.Constraints;
    h.ForeignKeys = spec.ForeignKeys;
    // The header never carries a record size below 1.
    h.RecordSize = std::max(recordSize, 1);
    h.StoredColumnCount = int(h.Columns.size());
    h.LangDriver = spec.LangDriver;
    h.Capacity = spec.Capacity;
    h.Indexes = spec.Indexes;
    h.AutoIncCounter = spec.AutoIncStart >= 0 ? spec.AutoIncStart : 1;
    h.EncryptionType = spec.Encryption;
    h.EncryptionByte = uint8_t(spec.Encryption);
    h.PasswordField = PasswordFieldFor(spec.Encryption, spec.Password, h.TableLevel);
    // Runs last, once the columns and their slot sizes are final.
    ComputeColumnLayout(h);
    return h;
}

// An existing extension is kept whatever it is: "Kunden" becomes "Kunden.dat", while "Kunden.old"
// stays.
std::string TTsrTableBuilder::DataFileName(const std::string& tableName) {
    return ExtractFileExt(tableName).empty() ? tableName + ".dat" : tableName;
}

TTsrTableBuilder::TTsrTableBuilder(TfsFileSystem* fileSystem, const TTsrTableSpec& spec,
                                   const std::string& databaseFolder) {
    TTsrTableDefinition def;
    def.Header = MakeTableHeader(spec);
    // Takes the level from the header, where it is already corrected, so that cipher and password
    // field are made for the same level.
    def.Cipher = MakeCipherForType(spec.Encryption, spec.Password, def.Header.TableLevel);
    if (!def.Cipher) throw EDatabaseError("The password does not fit the table's encryption type");
    // The generator starts from the spec's seed, so the same seed repeats the same random
    // sequence.
    std::mt19937 rng(spec.Seed);
    Bytes header = WriteTableHeader(def.Header, *def.Cipher, rng);
    // One flag per column in column order, matching the order of the values given to Append.
    for (const auto& c : spec.Columns) rawBlob_.push_back(c.RawBlob);
    files_ = std::make_unique<TTsrTableFiles>(fileSystem, DataFileName(spec.TableName), databaseFolder);
    // The definition is moved away here, so the header bytes have to be written before this call.
    files_->Create(std::move(def), header, spec.BlobBlockSize);
}

TTsrTableBuilder::~TTsrTableBuilder() {
    try {
        Close();
    } catch (...) {
        // Destructors do not throw; Close() reports failures.
    }
}

// Written pages are flushed now and then, so the page cache can reuse them
// and a large table is built in bounded memory.
constexpr int64_t kFlushEvery = 4096;

// The row is counted only after AppendRow returns, so a row that throws does not count. Flushes
// fall on rows 4096, 8192 and so on.
void TTsrTableBuilder::Append(const std::vector<Variant>& values) {
    files_->AppendRow(values, rawBlob_);
    if (++appended_ % kFlushEvery == 0) files_->Flush();
}

// files_ stays set afterwards, so the destructor calls files_->Close() once more after an explicit
// Close; that second call has to remain harmless.
void TTsrTableBuilder::Close() {
    if (files_) files_->Close();
}

void BuildTable(TfsFileSystem* fileSystem, const TTsrTableSpec& spec, const std::vector<std::vector<Variant>>& rows) {
    TTsrTableBuilder b(fileSystem, spec);
    for (const auto& r : rows) b.Append(r);
    // Closing explicitly lets a failure reach the caller; the destructor would swallow it.
    b.Close();
}

}  // namespace traxel
