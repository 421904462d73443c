// The level-5 header: fixed fields, the index list, and the enciphered
// definition block that starts with the password check string.
#include "platform/TextLines.h"
#include "tsr/crypt/TsrCheckString.h"
#include "tsr/crypt/TsrCipherSelect.h"
#include "tsr/crypt/TsrPasswordKey.h"
#include "tsr/table/TTsrHeaderCursor.h"
#include "tsr/table/TsrHeaderReader.h"
#include "tsr/table/TsrNames.h"

namespace traxel {

namespace {

// Running past the end of the data raises EByteRangeError, which ReadLevel5Header translates into
// an ETsrEngine reason.
std::u16string ReadUnits(ByteReader& r, size_t n) {
    std::u16string s(n, u'\0');
    for (auto& u : s) u = char16_t(r.U16());
    return s;
}

// The leading 16-bit length counts UTF-16 units, not bytes.
std::string WText(ByteReader& r) { return Utf16ToUtf8(ReadUnits(r, r.U16())); }

// "A","B" or A,B: the AutoInc indication's column names.
std::vector<std::string> SplitNames(const std::string& text) {
    // Quotes are dropped and a comma between them belongs to the name. Empty text gives no names,
    // but a trailing comma adds an empty last one.
    std::vector<std::string> out;
    std::string cur;
    bool quoted = false;
    for (char ch : text) {
        if (ch == '"') {
            quoted = !quoted;
        } else if (ch == ',' && !quoted) {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty() || !out.empty()) out.push_back(cur);
    return out;
}

// The common fields are followed by a tail that depends on the type code. No length is stored for
// the column as a whole, so a tail read wrongly shifts all columns and lists after it.
TColumnDefinition ReadColumn(ByteReader& r) {
    TColumnDefinition c;
    c.TypeCode = r.U8();
    c.Name = CutToChars(WText(r), kTsrMaxNameLength);
    // Unlike in levels 1 to 4, the flags are taken as stored, without ConvertOldFormFlags, and the
    // slot size is the full size, without adding 1.
    c.Flags = r.U32();
    c.SlotSize = r.U16();
    c.CalcText = WText(r);
    switch (c.TypeCode) {
        case tsrcode::String:
        case tsrcode::WideString:
            c.FurtherText = WText(r);
            r.Skip(2);
            break;
        case tsrcode::Memo:
        case tsrcode::WideMemo: c.FurtherText = WText(r); break;
        case tsrcode::Link:
        case tsrcode::Relation: c.RefTable = WText(r); break;
        case tsrcode::Float:
        case tsrcode::Time: c.Precision = r.U8(); break;
        case tsrcode::Enum: {
            // A carriage return anywhere in the list is dropped, not only
            // before a line end.
            std::string values = WText(r);
            std::erase(values, '\r');
            c.EnumValues = SplitLines(values);
            // Here the number of values follows from the text itself; in the classic headers the
            // stored precision supplies it.
            c.Precision = uint16_t(c.EnumValues.size());
            break;
        }
        default: break;
    }
    return c;
}

void ReadKeyLists(ByteReader& r, TTsrTableHeader& h) {
    // Three counted lists follow each other without separators, so their order and fields are
    // fixed. A count larger than the block can hold ends in EByteRangeError, reported as an
    // unknown table version.
    size_t keys = r.U16();
    for (size_t i = 0; i < keys; ++i) {
        TTsrCandidateKeyDef k;
        k.Kind = r.U8();
        k.Name = WText(r);
        k.Fields = WText(r);
        h.CandidateKeys.push_back(k);
    }
    size_t checks = r.U16();
    for (size_t i = 0; i < checks; ++i) {
        TConstraint k;
        k.Name = WText(r);
        k.Expression = WText(r);
        k.Extra = WText(r);
        h.Constraints.push_back(k);
    }
    size_t fks = r.U16();
    for (size_t i = 0; i < fks; ++i) {
        TTsrForeignKeyDef k;
        for (auto& t : k.Texts) t = WText(r);
        k.Options[0] = r.U8();
        k.Options[1] = r.U8();
        h.ForeignKeys.push_back(k);
    }
}

// The definition after the check string and the password field.
void ReadDefinitionBody(ByteReader& r, TTsrTableHeader& h, const std::string& fileName) {
    h.LangDriver = WText(r);
    h.Capacity = r.I32();
    r.Skip(4);
    h.RecordSize = r.U16();
    r.Skip(2);
    std::string autoInc = WText(r);
    // The extra byte follows a non-empty AutoInc text and is absent otherwise; skipping it
    // unconditionally would misalign the column count.
    if (!autoInc.empty()) {
        r.Skip(1);
        h.AutoIncNames = SplitNames(autoInc);
    }
    h.StoredColumnCount = r.U16();
    // Checked before the loop, so that a damaged count is refused before any column is read.
    if (h.StoredColumnCount == 0 || h.StoredColumnCount > kTsrMaxColumns || h.RecordSize == 0 ||
        h.RecordSize > kTsrMaxRecordSize || h.Capacity <= 0)
        throw ETsrEngine(tsr_reason::UnknownTableVersion, fileName);
    for (int i = 0; i < h.StoredColumnCount; ++i) {
        h.Columns.push_back(ReadColumn(r));
        // Counts from 1 and records the place in the file, which stays valid when
        // NormalizeDefinition removes columns.
        h.Columns.back().StoredNumber = i + 1;
    }
    ReadKeyLists(r, h);
}

void ReadIndexList5(TTsrHeaderCursor& cur, TTsrTableHeader& h) {
    cur.Seek(tsrhdr::L5IndexList);
    Bytes area = cur.Take(tsrhdr::L5IndexListSize);
    ByteReader r(area);
    // The count is capped at the entries the fixed area has room for.
    size_t count = std::min<size_t>(r.U16(), tsrhdr::L5IndexEntries);
    for (size_t i = 0; i < count; ++i) {
        // Each entry gets a reader of its own at a fixed stride, so a name shorter than its field
        // does not shift the next entry. Entry 2 begins 2 + 2 × L5IndexEntrySize bytes into the
        // area.
        ByteReader e(area.data() + 2 + i * tsrhdr::L5IndexEntrySize, tsrhdr::L5IndexEntrySize);
        size_t len = std::min<size_t>(e.U16(), tsrhdr::L5IndexEntryChars);
        h.Indexes.push_back(Utf16ToUtf8(ReadUnits(e, len)));
    }
}

}  // namespace

// The fields up to the definition length are read as they stand; the block after them is
// enciphered. It is decrypted in place, its check string and password field are tested, and only
// then is the definition parsed and normalised.
TTsrTableDefinition ReadLevel5Header(TTsrByteSource& source, const TTsrHeaderContext& ctx) {
    TTsrTableDefinition def;
    TTsrTableHeader& h = def.Header;
    h.TableLevel = 5;
    TTsrHeaderCursor cur(source, ctx.FileName, 5);
    cur.Seek(tsrhdr::L5EncryptionType);
    h.EncryptionByte = cur.U8();
    h.RecordCountOffset = tsrhdr::CountOffsetLevel5;
    // Read without another seek, so the count has to follow the encryption byte directly.
    h.RecordCount = cur.I32();
    cur.Seek(tsrhdr::L5AutoIncCounter);
    h.AutoIncCounterOffset = tsrhdr::L5AutoIncCounter;
    h.AutoIncCounter = cur.I32();
    ReadIndexList5(cur, h);
    cur.Seek(tsrhdr::L5DefinitionLength);
    int32_t length = cur.I32();
    // A negative length has to be refused here, since the cast to size_t below would turn it into
    // a huge one.
    if (length <= 0) throw ETsrEngine(tsr_reason::UnknownTableVersion, ctx.FileName);
    h.DefinitionBlockLength = uint32_t(length);
    Bytes block = cur.Take(size_t(length));
    // The records begin right after the definition block, where the cursor now stands.
    h.DataStart = cur.Position();

    TTsrCipherChoice choice;
    if (!SelectCipherLevel5(h.EncryptionByte, ctx.Password, choice))
        throw ETsrEngine(tsr_reason::InvalidCredentials, ctx.FileName);
    h.EncryptionType = choice.Type;
    def.Cipher = std::move(choice.Cipher);
    def.Cipher->Decrypt(block.data(), block.size());

    ByteReader r(block);
    try {
        // A wrong password decrypts to arbitrary bytes, so a bad length, a bad check string and
        // running off the block all count as wrong credentials here. Once this has passed, the
        // same range error in the definition body means a damaged header instead.
        if (r.U16() != kTsrCheckStringLength || !IsValidCheckString(ReadUnits(r, kTsrCheckStringLength)))
            throw ETsrEngine(tsr_reason::InvalidCredentials, ctx.FileName);
        size_t n = std::min<size_t>(r.U16(), tsrhdr::L5PasswordChars);
        // The field has a fixed width. All its units are read, whatever the stored length, so that
        // the reader stands at the start of the definition body; the surplus is cut off
        // afterwards.
        std::u16string field = ReadUnits(r, tsrhdr::L5PasswordChars).substr(0, n);
        h.PasswordField = Utf16ToUtf8(ScramblePassword16(field));
    } catch (const EByteRangeError&) {
        throw ETsrEngine(tsr_reason::InvalidCredentials, ctx.FileName);
    }
    // For this type a valid check string is not enough: the stored password must also equal the
    // supplied one, byte for byte in UTF-8.
    if (h.EncryptionType == TTsrEncryptionType::PasswordOnly && h.PasswordField != ctx.Password)
        throw ETsrEngine(tsr_reason::InvalidCredentials, ctx.FileName);
    try {
        ReadDefinitionBody(r, h, ctx.FileName);
    } catch (const EByteRangeError&) {
        throw ETsrEngine(tsr_reason::UnknownTableVersion, ctx.FileName);
    }
    NormalizeDefinition(h, ctx.FileName);
    return def;
}

int DetectTableLevel(TTsrByteSource& source, const std::string& fileName) {
    TTsrHeaderCursor cur(source, fileName, 3);
    // Level 1 files have no magic, so whatever their first four bytes are, a mismatch means level
    // 1. A file with the magic must therefore state a level from 2 to 5.
    if (cur.U32() != tsrhdr::TableMagic) return 1;
    int level = cur.U16();
    if (level > kTsrMaxLevel || level < 2) throw ETsrEngine(tsr_reason::UnknownTableVersion, fileName);
    return level;
}

TTsrTableDefinition ReadDefinition(TTsrByteSource& source, const TTsrHeaderContext& context) {
    int level = DetectTableLevel(source, context.FileName);
    if (level == 5) return ReadLevel5Header(source, context);
    return ReadClassicHeader(source, level, context);
}

}  // namespace traxel
