// The headers of levels 1 to 4: a fixed start, the index list, the column
// definitions and the variable lists that follow them.
#include <cctype>

#include "tsr/crypt/TsrCheckString.h"
#include "tsr/crypt/TsrCipherSelect.h"
#include "tsr/crypt/TsrPasswordKey.h"
#include "tsr/table/TTsrHeaderCursor.h"
#include "tsr/table/TsrDateCodec.h"
#include "tsr/table/TsrHeaderReader.h"
#include "tsr/table/TsrNames.h"

namespace traxel {

namespace {

using Cursor = TTsrHeaderCursor;

[[noreturn]] void Corrupt(const std::string& name) { throw ETsrEngine(tsr_reason::UnknownTableVersion, name); }

// A character whose lower and upper case differ is taken as a letter. The sharp s (0xDF) has no
// single-character capital, so it needs its own test.
bool IsNameChar(char32_t c) {
    if (c < 0x80) return std::isalnum(int(c)) || c == '_' || c == '.';
    return LowerChar(c) != UpperChar(c) || c == 0xDF;  // letters of the code page
}

// Levels 1-2: the name is the text up to the first character that is not a
// letter, digit, "_" or ".", with trailing "_" removed; a referenced table
// follows in parentheses.
void SplitOldName(const std::string& text, TColumnDefinition& c) {
    // NextCodePoint has already moved pos past the character that stops the loop, so end remembers
    // where the last accepted one finished. Kunde_(Kunden) gives the name Kunde and the referenced
    // table Kunden.
    size_t pos = 0, end = 0;
    while (pos < text.size()) {
        if (!IsNameChar(NextCodePoint(text, pos))) break;
        end = pos;
    }
    std::string name = text.substr(0, end);
    while (!name.empty() && name.back() == '_') name.pop_back();
    c.Name = name;
    size_t open = text.find('('), close = text.find(')');
    if (open != std::string::npos && close != std::string::npos && close > open)
        c.RefTable = text.substr(open + 1, close - open - 1);
}

// Level 3: the name may contain spaces; for links and relations the
// referenced table follows in parentheses.
void SplitLevel3Name(const std::string& text, TColumnDefinition& c) {
    std::string name = text;
    size_t open = text.find('(');
    // Other column types keep parentheses as part of their name. If the closing one is missing,
    // the name is still cut at the opening one and RefTable stays unset.
    if ((c.TypeCode == tsrcode::Link || c.TypeCode == tsrcode::Relation) && open != std::string::npos) {
        size_t close = text.find(')', open);
        if (close != std::string::npos) c.RefTable = text.substr(open + 1, close - open - 1);
        name = text.substr(0, open);
    }
    while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
    c.Name = name;
}

// The file stores the slot size less one, so a stored 3 means 4 bytes. Relations up to level 3
// occupy nothing in the record, whatever is stored.
int SlotFromStored(int stored, uint8_t code, int level) {
    if (code == tsrcode::Relation && level <= 3) return 0;
    return stored + 1;
}

// A time precision of 3 or 4 stored in levels 1-3 is derived from the slot.
void FixOldTimePrecision(TColumnDefinition& c, int storedSlot) {
    // storedSlot is the raw number, one below the slot size. A stored 3 is a 4-byte slot and gives
    // precision 3, for which ValueSizeOfCode expects 4 bytes; a stored 2 gives precision 2 and a
    // 2-byte value.
    if (c.TypeCode == tsrcode::Time && (c.Precision == 3 || c.Precision == 4)) c.Precision = storedSlot > 2 ? 3 : 2;
}

TColumnDefinition ReadOldColumn(Cursor& cur, int level) {
    TColumnDefinition c;
    // The whole fixed-size entry is taken at once, so the cursor stands at the next column however
    // much of the entry is used.
    Bytes raw = cur.Take(tsrhdr::Level12ColumnSize);
    ByteReader r(raw);
    c.LayoutByte = r.U8();
    r.Skip(1);
    uint8_t len = std::min<uint8_t>(r.U8(), tsrhdr::Level12NameBytes);
    // The full name field is read and then cut to the length byte, which keeps the fields after it
    // in place.
    std::string text = cur.Text(r.ReadString(tsrhdr::Level12NameBytes).substr(0, len));
    r.Skip(5);
    int storedSlot = r.U8();
    c.Precision = r.U8();
    uint8_t typeFlags = r.U8();
    // One byte holds the type in its low half and the old-form flags in its high half: 0x89 is
    // type 9 (AutoInc) with flags 8, converted to 96. The type cannot exceed 15, so no check for
    // unknown codes is needed here.
    c.TypeCode = typeFlags & 0x0F;
    c.Flags = ConvertOldFormFlags(typeFlags >> 4, c.TypeCode, level);
    c.SlotSize = SlotFromStored(storedSlot, c.TypeCode, level);
    SplitOldName(text, c);
    FixOldTimePrecision(c, storedSlot);
    return c;
}

TColumnDefinition ReadLevel3Column(Cursor& cur, const std::string& fileName) {
    TColumnDefinition c;
    Bytes raw = cur.Take(tsrhdr::Level3ColumnSize);
    ByteReader r(raw);
    c.LayoutByte = r.U8();
    r.Skip(1);
    uint8_t len = std::min<uint8_t>(r.U8(), tsrhdr::Level3NameBytes);
    std::string text = cur.Text(r.ReadString(tsrhdr::Level3NameBytes).substr(0, len));
    int storedSlot = r.U16();
    c.Precision = r.U16();
    c.TypeCode = r.U8();
    if (!IsKnownTypeCode(c.TypeCode)) Corrupt(fileName);
    c.Flags = ConvertOldFormFlags(r.U8(), c.TypeCode, 3);
    c.SlotSize = SlotFromStored(storedSlot, c.TypeCode, 3);
    // Needs TypeCode set already, since it decides whether parentheses name a referenced table.
    SplitLevel3Name(text, c);
    FixOldTimePrecision(c, storedSlot);
    return c;
}

// Level 4 columns vary in length and are read straight from the cursor, so each conditional field
// below has to be read exactly when its type has one.
TColumnDefinition ReadLevel4Column(Cursor& cur, const std::string& fileName) {
    TColumnDefinition c;
    c.Name = CutToChars(cur.Text16(), kTsrMaxNameLength);
    int storedSlot = cur.U16();
    c.TypeCode = cur.U8();
    if (!IsKnownTypeCode(c.TypeCode)) Corrupt(fileName);
    uint32_t flags = cur.U32();
    // The CurrentForm bit tells which form was stored. Converting current flags would lose
    // everything above the low four bits, such as NullAllowed on an Integer without an indicator.
    c.Flags = (flags & tsrflag::CurrentForm) ? flags : ConvertOldFormFlags(flags, c.TypeCode, 4);
    c.SlotSize = storedSlot + 1;
    if (c.TypeCode == tsrcode::Link || c.TypeCode == tsrcode::Relation) c.RefTable = cur.Text16();
    if (c.TypeCode == tsrcode::Float || c.TypeCode == tsrcode::Enum || c.TypeCode == tsrcode::Time)
        c.Precision = cur.U16();
    return c;
}

// The list fills an area of fixed size. Both branches end with a seek to the end of that area, so
// the columns are found there regardless of how many names were read.
void ReadIndexList(Cursor& cur, TTsrTableHeader& h, const TTsrHeaderContext& ctx) {
    uint64_t start = cur.Position();
    if (h.TableLevel == 1) {
        size_t count = cur.U16() & 0x0F;
        for (size_t i = 0; i < tsrhdr::Level1IndexNames; ++i) {
            std::string name = cur.ShortString(tsrhdr::Level1IndexNameBytes);
            // All the name places are read, but those at or beyond the count are not kept.
            if (i < count) h.Indexes.push_back(name);
        }
        Bytes cin;
        // The count can exceed the places in the header; the further names come from the .cin
        // companion. Without a usable companion the list just stays shorter than the count.
        if (count > tsrhdr::Level1IndexNames && ctx.ReadCompanion && ctx.ReadCompanion(".cin", cin)) {
            ByteReader r(cin.data(), std::min(cin.size(), tsrhdr::CinIndexBytes));
            try {
                for (size_t i = tsrhdr::Level1IndexNames; i < count; ++i) {
                    uint8_t len = std::min<uint8_t>(r.U8(), tsrhdr::Level1IndexNameBytes);
                    h.Indexes.push_back(cur.Text(r.ReadString(tsrhdr::Level1IndexNameBytes).substr(0, len)));
                }
            } catch (const EByteRangeError&) {
                // A short companion names fewer indexes.
            }
        }
        cur.Seek(start + tsrhdr::Level1IndexListSize);
        return;
    }
    size_t area = h.TableLevel == 4 ? tsrhdr::Level4IndexListSize : tsrhdr::Level23IndexListSize;
    // Each name takes its bytes plus a length byte, after the 2-byte count. Capping the count at
    // this room keeps the names within the area.
    size_t room = (area - 2) / (tsrhdr::Level24IndexNameBytes + 1);
    size_t count = std::min<size_t>(cur.U16(), room);
    for (size_t i = 0; i < count; ++i) h.Indexes.push_back(cur.ShortString(tsrhdr::Level24IndexNameBytes));
    cur.Seek(start + area);
}

std::string DropLeadingAt(std::string s) { return (!s.empty() && s[0] == '@') ? s.substr(1) : s; }

// Level 4: a count, then per entry a column number and its calculation text.
void ReadLevel4Calcs(Cursor& cur, TTsrTableHeader& h) {
    size_t calcs = cur.U16();
    for (size_t i = 0; i < calcs; ++i) {
        size_t col = cur.U16();
        std::string text = DropLeadingAt(cur.WText16());
        // The text is read before the column number is judged, so an entry with a number out of
        // range is ignored without losing the place. Numbers count from 1 in stored order, which
        // is why this has to run before NormalizeDefinition removes columns.
        if (col >= 1 && col <= h.Columns.size()) h.Columns[col - 1].CalcText = text;
    }
}

// Level 4: candidate keys, check constraints and foreign keys.
void ReadLevel4Keys(Cursor& cur, TTsrTableHeader& h) {
    // The lists match those of ReadKeyLists in level 5, except that constraints have no third text
    // here and the expressions lose a leading @.
    size_t keys = cur.U16();
    for (size_t i = 0; i < keys; ++i) {
        TTsrCandidateKeyDef k;
        k.Kind = cur.U8();
        k.Name = cur.Text16();
        k.Fields = cur.Text16();
        h.CandidateKeys.push_back(k);
    }
    size_t checks = cur.U16();
    for (size_t i = 0; i < checks; ++i) {
        TConstraint k;
        k.Name = cur.Text16();
        k.Expression = DropLeadingAt(cur.WText16());
        h.Constraints.push_back(k);
    }
    size_t fks = cur.U16();
    for (size_t i = 0; i < fks; ++i) {
        TTsrForeignKeyDef k;
        k.Texts[0] = cur.Text16();
        k.Texts[1] = cur.Text16();
        k.Texts[2] = cur.WText16();
        k.Texts[3] = cur.WText16();
        for (auto& o : k.Options) o = cur.U8();
        h.ForeignKeys.push_back(k);
    }
}

void ReadRanges(Cursor& cur, TTsrTableHeader& h) {
    for (auto& c : h.Columns) {
        // Limits are stored just for columns with the flag, in column order, so each flagged
        // column must consume its pair. In level 1 the pair is two 6-byte reals, 12 bytes
        // together; later levels use doubles.
        if (!(c.Flags & tsrflag::RangeChecked)) continue;
        if (h.TableLevel == 1) {
            Bytes b = cur.Take(12);
            c.RangeMin = Real48ToDouble(b.data());
            c.RangeMax = Real48ToDouble(b.data() + 6);
        } else {
            c.RangeMin = cur.Double();
            c.RangeMax = cur.Double();
        }
    }
}

void ReadAutoInc(Cursor& cur, TTsrTableHeader& h) {
    bool hasAutoInc = false;
    for (const auto& c : h.Columns) hasAutoInc |= c.TypeCode == tsrcode::AutoInc;
    // The AutoInc block exists only with such a column. Reading it without one would move the
    // cursor, and with it DataStart, into the records.
    if (!hasAutoInc) return;
    Bytes b = cur.Take(tsrhdr::AutoIncEntries * tsrhdr::AutoIncEntrySize);
    for (size_t i = 0; i < tsrhdr::AutoIncEntries; ++i) {
        const uint8_t* e = b.data() + i * tsrhdr::AutoIncEntrySize;
        TTsrAutoIncEntry entry{le::get16(e), le::get16(e + 2), e[4]};
        // Column number 0 ends the list early. The block was taken whole, so the counter is still
        // found directly behind it.
        if (entry.Column == 0) break;
        h.AutoIncEntries.push_back(entry);
    }
    // Taken before the read below moves the cursor past the counter.
    h.AutoIncCounterOffset = int64_t(cur.Position());
    h.AutoIncCounter = cur.I32();
}

// Chooses the cipher from the password field; level 4 also checks the
// verification block.
std::unique_ptr<TTsrEncryption> CheckClassicPassword(TTsrTableHeader& h, const Bytes& verify,
                                                     const TTsrHeaderContext& ctx) {
    TTsrCipherChoice choice;
    if (!SelectCipherClassic(h.PasswordField, ctx.Password, h.TableLevel, choice))
        throw ETsrEngine(tsr_reason::InvalidCredentials, ctx.FileName);
    h.EncryptionType = choice.Type;
    if (h.TableLevel == 4) {
        // Decrypts a copy, since verify is const. The text has to fit the record size and the
        // column count as stored, so StoredColumnCount must not be replaced by the number of
        // columns left after normalisation.
        Bytes unit = verify;
        choice.Cipher->Decrypt(unit.data(), unit.size());
        std::u16string text(unit.size() / 2, u'\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = char16_t(le::get16(unit.data() + 2 * i));
        if (!IsValidVerificationString(text, h.RecordSize, h.StoredColumnCount))
            throw ETsrEngine(tsr_reason::InvalidCredentials, ctx.FileName);
    }
    // The cipher is a member of a local, which a plain return would try to copy; a unique_ptr has
    // to be moved explicitly.
    return std::move(choice.Cipher);
}

}  // namespace

// The header has few fixed offsets: each part starts where the one before it ended, and the
// records start after the last. Any part read with a wrong length therefore spoils everything
// behind it, including DataStart.
TTsrTableDefinition ReadClassicHeader(TTsrByteSource& source, int level, const TTsrHeaderContext& ctx) {
    TTsrTableDefinition def;
    TTsrTableHeader& h = def.Header;
    h.TableLevel = level;
    Cursor cur(source, ctx.FileName, level);
    // The new cursor passes again over the 4-byte magic and the 2-byte level that DetectTableLevel
    // has read.
    if (level >= 2) cur.Skip(6);
    if (level >= 3) h.LangDriver = cur.ShortString(3);
    h.RecordCountOffset = uint32_t(cur.Position());
    h.RecordCount = cur.I32();
    h.RecordSize = cur.U16();
    // The top bit is not part of the count: 0x8005 means 5 columns.
    h.StoredColumnCount = cur.U16() & 0x7FFF;
    if (level == 4) h.Capacity = cur.I32();
    // Levels 1 to 3 store no capacity, so for them the test sees the header's initial value, which
    // has to be positive.
    if (h.StoredColumnCount == 0 || h.StoredColumnCount > kTsrMaxColumns || h.RecordSize == 0 ||
        h.RecordSize > kTsrMaxRecordSize || h.Capacity <= 0)
        Corrupt(ctx.FileName);
    ReadIndexList(cur, h, ctx);
    for (int i = 0; i < h.StoredColumnCount; ++i) {
        if (level <= 2) {
            h.Columns.push_back(ReadOldColumn(cur, level));
        } else if (level == 3) {
            h.Columns.push_back(ReadLevel3Column(cur, ctx.FileName));
        } else {
            h.Columns.push_back(ReadLevel4Column(cur, ctx.FileName));
        }
        h.Columns.back().StoredNumber = i + 1;
    }
    std::string field = ScramblePassword(cur.RawShortString(kTsrPasswordFieldLength));
    // The conversion follows the unscrambling, because the scrambled bytes are not yet text in any
    // code page.
    h.PasswordField = level <= 2 ? OemToAnsi(field) : field;
    Bytes verify;
    // The length counts 16-bit units, hence the doubling.
    if (level == 4) verify = cur.Take(size_t(cur.U16()) * 2);
    for (auto& c : h.Columns) {
        if (c.TypeCode != tsrcode::Enum) continue;
        // The low four bits of an enum's precision give its number of values, at most 15.
        for (int k = 0; k < (c.Precision & 0x0F); ++k) c.EnumValues.push_back(cur.ShortString(tsrhdr::EnumValueBytes));
    }
    if (level <= 3) {
        for (auto& c : h.Columns)
            if (c.Flags & tsrflag::Calculated) c.CalcText = cur.ShortString(tsrhdr::Level13CalcBytes);
    }
    if (level == 4) ReadLevel4Calcs(cur, h);
    ReadRanges(cur, h);
    if (level == 4) ReadLevel4Keys(cur, h);
    ReadAutoInc(cur, h);
    h.DataStart = cur.Position();
    NormalizeDefinition(h, ctx.FileName);
    // Runs after normalisation so that the final names are recorded. Matching by StoredNumber
    // rather than by position stays right when columns were removed; an entry for a removed column
    // adds no name.
    for (const auto& e : h.AutoIncEntries)
        for (const auto& c : h.Columns)
            if (c.StoredNumber == e.Column) h.AutoIncNames.push_back(c.Name);
    // Comes last, so a damaged layout is reported as such before the password is judged.
    def.Cipher = CheckClassicPassword(h, verify, ctx);
    return def;
}

}  // namespace traxel
