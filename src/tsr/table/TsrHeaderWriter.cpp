/*
 * Turns a table definition into the header bytes of its level and notes in the same object where
 * later code finds the data and the counters. WriteTableHeader sends level 5 to WriteLevel5 and
 * other levels to WriteClassic; both append to a ByteWriter in file order, so moving a write moves
 * the fields behind it. 8-bit text passes through Stored, while level 5 texts and the level 4
 * expressions go out as UTF-16 units. PasswordFieldFor works apart from this path: it yields the
 * unscrambled password field, which the writers scramble when they store it.
 */
#include "tsr/table/TsrHeaderWriter.h"

#include "platform/CodePage.h"
#include "tsr/crypt/TsrCheckString.h"
#include "tsr/crypt/TsrCipherSelect.h"
#include "tsr/crypt/TsrPasswordKey.h"
#include "tsr/table/TsrDateCodec.h"

namespace traxel {

namespace {

// Levels 1 and 2 keep text in the OEM code page, the later 8-bit levels in Windows-1252, so an
// accented name can have different bytes at different levels.
std::string Stored(const std::string& utf8, int level) {
    std::string ansi = Utf8ToCp1252(utf8);
    return level <= 2 ? AnsiToOem(ansi) : ansi;
}

// string[n]: a length byte and n bytes, the text cut to n.
void PutShortString(ByteWriter& w, const std::string& stored, size_t n) {
    size_t len = std::min(stored.size(), n);
    w.U8(uint8_t(len));
    w.Write(stored.data(), len);
    // The zero tail gives the field n + 1 bytes whatever the text: "abc" with n = 10 takes 1 + 3 +
    // 7 = 11 bytes. The fixed-size areas built from these fields rely on that.
    w.Zeros(n - len);
}

void PutText16(ByteWriter& w, const std::string& stored) {
    w.U16(uint16_t(stored.size()));
    w.WriteString(stored);
}

void PutUnits(ByteWriter& w, const std::u16string& units) {
    for (char16_t u : units) w.U16(u);
}

void PutWText16(ByteWriter& w, const std::string& utf8) {
    std::u16string units = Utf8ToUtf16(utf8);
    // The count is in UTF-16 units, not characters or bytes, so a character outside the basic
    // plane counts as two.
    w.U16(uint16_t(units.size()));
    PutUnits(w, units);
}

// Old-form flags keep bits 0, 1 and 3; links and AutoInc keep their marker
// in bit 3.
uint8_t OldFormFlags(const TColumnDefinition& c) {
    uint32_t f = c.Flags & (tsrflag::Calculated | tsrflag::RangeChecked | tsrflag::NullIndicator);
    // A column that carries the old marker gets the NullIndicator bit in the file even when that
    // flag itself is not set.
    if (c.Flags & tsrflag::OldIndicatorMark) f |= tsrflag::NullIndicator;
    return uint8_t(f);
}

// The old column entry has no field of its own for the referenced table, so links and relations
// carry it in the name: "Customer" referring to "CUST" is stored as "Customer(CUST)". Level 4 and
// 5 columns write RefTable as a separate text.
std::string NameWithRef(const TColumnDefinition& c) {
    if (c.TypeCode == tsrcode::Link || c.TypeCode == tsrcode::Relation) return c.Name + "(" + c.RefTable + ")";
    return c.Name;
}

// Levels 1 to 4 store the slot size less one, so a slot of 5 bytes is written as 4. A size of 0
// stays 0 instead of wrapping to a large unsigned number.
int StoredSlot(const TColumnDefinition& c) { return c.SlotSize > 0 ? c.SlotSize - 1 : 0; }

void PutOldColumn(ByteWriter& w, const TColumnDefinition& c, int level) {
    // The entry is built in a writer of its own so that col.Size() measures this column alone when
    // the padding is worked out.
    ByteWriter col;
    col.U8(c.LayoutByte);
    col.U8(0);
    if (level <= 2) {
        PutShortString(col, Stored(NameWithRef(c), level), tsrhdr::Level12NameBytes);
        col.Zeros(5);
        col.U8(uint8_t(StoredSlot(c)));
        col.U8(uint8_t(c.Precision));
        // Type code and flags share one byte: code 5 with flags 9 becomes 0x95. OldFormFlags must
        // therefore stay within four bits, or the upper ones are lost in the cast.
        col.U8(uint8_t((c.TypeCode & 0x0F) | (OldFormFlags(c) << 4)));
    } else {
        PutShortString(col, Stored(NameWithRef(c), level), tsrhdr::Level3NameBytes);
        col.U16(uint16_t(StoredSlot(c)));
        col.U16(c.Precision);
        col.U8(c.TypeCode);
        col.U8(OldFormFlags(c));
        // Fills the entry up to its fixed size. The fields above must not outgrow
        // Level3ColumnSize, because the unsigned subtraction would wrap.
        col.Zeros(tsrhdr::Level3ColumnSize - col.Size());
    }
    w.Write(col.Buffer());
}

// Entries vary in length here: the fields after the flags depend on the type code, so a reader has
// to evaluate the code before it can find the next column.
void PutLevel4Column(ByteWriter& w, const TColumnDefinition& c) {
    PutText16(w, Stored(c.Name, 4));
    w.U16(uint16_t(StoredSlot(c)));
    w.U8(c.TypeCode);
    w.U32(c.Flags | tsrflag::CurrentForm);
    if (c.TypeCode == tsrcode::Link || c.TypeCode == tsrcode::Relation) PutText16(w, Stored(c.RefTable, 4));
    if (c.TypeCode == tsrcode::Float || c.TypeCode == tsrcode::Enum || c.TypeCode == tsrcode::Time)
        w.U16(c.Precision);
}

// The index list fills a fixed area whatever the number of indexes, so the columns behind it start
// at a place that depends on the level alone. Names that do not fit are left out of both the count
// and the list.
void PutIndexList(ByteWriter& w, const TTsrTableHeader& h) {
    size_t start = w.Size();
    int level = h.TableLevel;
    if (level == 1) {
        w.U16(uint16_t(std::min<size_t>(h.Indexes.size(), tsrhdr::Level1IndexNames)));
        for (size_t i = 0; i < tsrhdr::Level1IndexNames; ++i)
            PutShortString(w, i < h.Indexes.size() ? Stored(h.Indexes[i], level) : "", tsrhdr::Level1IndexNameBytes);
        w.Zeros(start + tsrhdr::Level1IndexListSize - w.Size());
        return;
    }
    size_t area = level == 4 ? tsrhdr::Level4IndexListSize : tsrhdr::Level23IndexListSize;
    // Two bytes go to the count, and a name costs its length byte as well. An area of 100 bytes
    // with 48-byte names would have room for (100 - 2) / 49 = 2 names.
    size_t room = (area - 2) / (tsrhdr::Level24IndexNameBytes + 1);
    size_t count = std::min(h.Indexes.size(), room);
    w.U16(uint16_t(count));
    for (size_t i = 0; i < count; ++i) PutShortString(w, Stored(h.Indexes[i], level), tsrhdr::Level24IndexNameBytes);
    w.Zeros(start + area - w.Size());
}

Bytes EncipheredUnits(const std::u16string& text, const TTsrEncryption& cipher) {
    ByteWriter w;
    PutUnits(w, text);
    Bytes b = w.Take();
    cipher.Encrypt(b.data(), b.size());
    return b;
}

// The pairs carry no column number. They follow column order, and the RangeChecked flag written
// with the column tells which columns have one.
void PutRanges(ByteWriter& w, const TTsrTableHeader& h) {
    for (const auto& c : h.Columns) {
        if (!(c.Flags & tsrflag::RangeChecked)) continue;
        if (h.TableLevel == 1) {
            // Level 1 stores the limits as 6-byte Real48 numbers, 12 bytes a pair; later levels
            // use doubles, 16 bytes a pair.
            uint8_t b[12];
            DoubleToReal48(c.RangeMin, b);
            DoubleToReal48(c.RangeMax, b + 6);
            w.Write(b, 12);
        } else {
            w.Double(c.RangeMin);
            w.Double(c.RangeMax);
        }
    }
}

// WriteClassic calls this twice because the range pairs lie between the two halves: first the
// calculation texts, then, with keysPart set, the keys, constraints and foreign keys.
void PutLevel4Lists(ByteWriter& w, const TTsrTableHeader& h, bool keysPart) {
    if (!keysPart) {
        uint16_t calcs = 0;
        for (const auto& c : h.Columns) calcs += !c.CalcText.empty();
        w.U16(calcs);
        for (size_t i = 0; i < h.Columns.size(); ++i) {
            if (h.Columns[i].CalcText.empty()) continue;
            // Column numbers in the file start at 1, so a text on the third column is stored under
            // 3. The number is needed because columns without a text are skipped.
            w.U16(uint16_t(i + 1));
            PutWText16(w, h.Columns[i].CalcText);
        }
        return;
    }
    w.U16(uint16_t(h.CandidateKeys.size()));
    for (const auto& k : h.CandidateKeys) {
        w.U8(k.Kind);
        PutText16(w, Stored(k.Name, 4));
        PutText16(w, Stored(k.Fields, 4));
    }
    w.U16(uint16_t(h.Constraints.size()));
    for (const auto& k : h.Constraints) {
        PutText16(w, Stored(k.Name, 4));
        PutWText16(w, k.Expression);
    }
    w.U16(uint16_t(h.ForeignKeys.size()));
    for (const auto& k : h.ForeignKeys) {
        // The first two texts are stored in 8 bits, the last two as UTF-16; the order and the
        // widths are both part of the layout.
        PutText16(w, Stored(k.Texts[0], 4));
        PutText16(w, Stored(k.Texts[1], 4));
        PutWText16(w, k.Texts[2]);
        PutWText16(w, k.Texts[3]);
        for (uint8_t o : k.Options) w.U8(o);
    }
}

void PutAutoInc(ByteWriter& w, TTsrTableHeader& h) {
    size_t first = h.Columns.size();
    for (size_t i = 0; i < h.Columns.size(); ++i)
        if (h.Columns[i].TypeCode == tsrcode::AutoInc) {
            first = i;
            break;
        }
    // Without an AutoInc column the header has neither entries nor counter, and
    // AutoIncCounterOffset keeps the value it had before.
    if (first == h.Columns.size()) return;
    ByteWriter e;
    size_t n = 0;
    // Walking the columns rather than AutoIncNames puts the entries in column order. Names are
    // matched exactly, letter case included, and the list ends at AutoIncEntries.
    for (size_t i = 0; i < h.Columns.size() && n < tsrhdr::AutoIncEntries; ++i) {
        const auto& c = h.Columns[i];
        bool listed = false;
        for (const auto& name : h.AutoIncNames) listed |= name == c.Name;
        if (!listed) continue;
        e.U16(uint16_t(i + 1));
        e.U16(uint16_t(c.SlotSize));
        e.U8(c.TypeCode);
        ++n;
    }
    // Unused entries are zeroed, so the counter follows at a fixed distance from the start of the
    // list.
    e.Zeros(tsrhdr::AutoIncEntries * tsrhdr::AutoIncEntrySize - e.Size());
    w.Write(e.Buffer());
    // The offset must be taken just before the counter is written, while the writer's size still
    // equals the counter's position.
    h.AutoIncCounterOffset = int64_t(w.Size());
    w.I32(h.AutoIncCounter);
}

Bytes WriteClassic(TTsrTableHeader& h, const TTsrEncryption& cipher, std::mt19937& rng) {
    int level = h.TableLevel;
    ByteWriter w;
    // Level 1 has neither a magic number nor a level field; its header begins directly with the
    // record count.
    if (level >= 2) {
        w.U32(tsrhdr::TableMagic);
        w.U16(uint16_t(level));
    }
    if (level >= 3) PutShortString(w, Stored(h.LangDriver, level), 3);
    // The prefix differs by level, so the offset is read from the writer: 0 at level 1, 6 at level
    // 2 (magic 4, level 2), and 10 at levels 3 and 4, where the language driver adds a length byte
    // and 3 characters.
    h.RecordCountOffset = uint32_t(w.Size());
    w.I32(h.RecordCount);
    w.U16(uint16_t(h.RecordSize));
    w.U16(uint16_t(h.Columns.size()));
    if (level == 4) w.I32(h.Capacity);
    PutIndexList(w, h);
    for (const auto& c : h.Columns) {
        if (level <= 3) {
            PutOldColumn(w, c, level);
        } else {
            PutLevel4Column(w, c);
        }
    }
    // PasswordField is already 8-bit ANSI at these levels, so it skips the UTF-8 conversion that
    // Stored would apply.
    std::string field = level <= 2 ? AnsiToOem(h.PasswordField) : h.PasswordField;
    PutShortString(w, ScramblePassword(field.substr(0, kTsrPasswordFieldLength)), kTsrPasswordFieldLength);
    if (level == 4) {
        w.U16(uint16_t(kTsrCheckStringLength));
        // The verification text is made from the record size and the column count, so both must be
        // final before the header is written.
        w.Write(EncipheredUnits(MakeVerificationString(rng, h.RecordSize, int(h.Columns.size())), cipher));
    }
    for (const auto& c : h.Columns) {
        if (c.TypeCode != tsrcode::Enum) continue;
        // The low four bits of Precision give the number of value fields: 0x23 means three.
        // Missing values are written as empty fields and surplus ones are dropped, so the area
        // matches the column entry.
        for (int k = 0; k < (c.Precision & 0x0F); ++k)
            PutShortString(w, k < int(c.EnumValues.size()) ? Stored(c.EnumValues[k], level) : "",
                           tsrhdr::EnumValueBytes);
    }
    if (level <= 3) {
        // Up to level 3 the Calculated flag selects the columns, and a flagged column gets its
        // field even if the text is empty. Level 4 goes by the text instead.
        for (const auto& c : h.Columns)
            if (c.Flags & tsrflag::Calculated) PutShortString(w, Stored(c.CalcText, level), tsrhdr::Level13CalcBytes);
    } else {
        PutLevel4Lists(w, h, false);
    }
    PutRanges(w, h);
    if (level == 4) PutLevel4Lists(w, h, true);
    PutAutoInc(w, h);
    // The records begin where the header ends, so this has to come after the last write.
    h.DataStart = w.Size();
    return w.Take();
}

// After the common fields the tail depends on the type code, and types under default have none.
// Unlike the older levels, the slot size is stored whole, not less one.
void PutLevel5Column(ByteWriter& w, const TColumnDefinition& c) {
    w.U8(c.TypeCode);
    PutWText16(w, c.Name);
    w.U32(c.Flags);
    w.U16(uint16_t(c.SlotSize));
    PutWText16(w, c.CalcText);
    switch (c.TypeCode) {
        case tsrcode::String:
        case tsrcode::WideString:
            PutWText16(w, c.FurtherText);
            w.U16(0);
            break;
        case tsrcode::Memo:
        case tsrcode::WideMemo: PutWText16(w, c.FurtherText); break;
        case tsrcode::Link:
        case tsrcode::Relation: PutWText16(w, c.RefTable); break;
        case tsrcode::Float:
        case tsrcode::Time: w.U8(uint8_t(c.Precision)); break;
        case tsrcode::Enum: {
            std::string lines;
            // The values become one text, separated by line breaks with none at the end: "A" and
            // "B" give "A\r\nB".
            for (size_t i = 0; i < c.EnumValues.size(); ++i) lines += (i ? "\r\n" : "") + c.EnumValues[i];
            PutWText16(w, lines);
            break;
        }
        default: break;
    }
}

Bytes Level5Block(const TTsrTableHeader& h, std::mt19937& rng) {
    ByteWriter b;
    b.U16(uint16_t(kTsrCheckStringLength));
    PutUnits(b, MakeCheckString(rng));
    std::u16string pw = Utf8ToUtf16(h.PasswordField).substr(0, tsrhdr::L5PasswordChars);
    b.U16(uint16_t(pw.size()));
    std::u16string scrambled = ScramblePassword16(pw);
    // The password's length was stored before this padding, so a reader can tell its units from
    // the zeros that fill the fixed field.
    scrambled.resize(tsrhdr::L5PasswordChars, u'\0');
    PutUnits(b, scrambled);
    PutWText16(b, h.LangDriver);
    b.I32(h.Capacity);
    b.Zeros(4);
    b.U16(uint16_t(h.RecordSize));
    b.Zeros(2);
    std::string autoInc = h.AutoIncIndication();
    PutWText16(b, autoInc);
    // This byte exists only when the indication is not empty, so the fields after it shift by one.
    if (!autoInc.empty()) b.U8(0);
    b.U16(uint16_t(h.Columns.size()));
    for (const auto& c : h.Columns) PutLevel5Column(b, c);
    b.U16(uint16_t(h.CandidateKeys.size()));
    for (const auto& k : h.CandidateKeys) {
        b.U8(k.Kind);
        PutWText16(b, k.Name);
        PutWText16(b, k.Fields);
    }
    b.U16(uint16_t(h.Constraints.size()));
    for (const auto& k : h.Constraints) {
        PutWText16(b, k.Name);
        PutWText16(b, k.Expression);
        PutWText16(b, k.Extra);
    }
    b.U16(uint16_t(h.ForeignKeys.size()));
    for (const auto& k : h.ForeignKeys) {
        for (const auto& t : k.Texts) PutWText16(b, t);
        b.U8(k.Options[0]);
        b.U8(k.Options[1]);
    }
    return b.Take();
}

Bytes WriteLevel5(TTsrTableHeader& h, const TTsrEncryption& cipher, std::mt19937& rng) {
    ByteWriter w;
    w.U32(tsrhdr::TableMagic);
    w.U16(5);
    w.U8(uint8_t(h.EncryptionType));
    // Magic, level and encryption type take 4 + 2 + 1 bytes, so the count lands at offset 7, and
    // the AutoInc counter, after 4 + 4 more, at 15. Both offsets come from constants, which must
    // follow any change to these writes.
    h.RecordCountOffset = tsrhdr::CountOffsetLevel5;
    w.I32(h.RecordCount);
    w.Zeros(4);
    h.AutoIncCounterOffset = tsrhdr::L5AutoIncCounter;
    w.I32(h.AutoIncCounter);
    w.Zeros(4);
    size_t count = std::min(h.Indexes.size(), tsrhdr::L5IndexEntries);
    w.U16(uint16_t(count));
    // Unused entries are written too, as zeros, so the definition block starts at the same place
    // however many indexes there are.
    for (size_t i = 0; i < tsrhdr::L5IndexEntries; ++i) {
        ByteWriter e;
        std::u16string name = i < count ? Utf8ToUtf16(h.Indexes[i]).substr(0, tsrhdr::L5IndexEntryChars) : u"";
        e.U16(uint16_t(name.size()));
        PutUnits(e, name);
        e.Zeros(tsrhdr::L5IndexEntrySize - e.Size());
        w.Write(e.Buffer());
    }
    Bytes block = Level5Block(h, rng);
    // Only the definition block is enciphered. The fields in front of it, the encryption type
    // among them, stay plain and can be read before a cipher is chosen.
    cipher.Encrypt(block.data(), block.size());
    w.I32(int32_t(block.size()));
    h.DefinitionBlockLength = uint32_t(block.size());
    w.Write(block);
    h.DataStart = w.Size();
    return w.Take();
}

}  // namespace

Bytes WriteTableHeader(TTsrTableHeader& header, const TTsrEncryption& cipher, std::mt19937& rng) {
    return header.TableLevel == 5 ? WriteLevel5(header, cipher, rng) : WriteClassic(header, cipher, rng);
}

std::string PasswordFieldFor(TTsrEncryptionType type, const std::string& password, int level) {
    // The lambda is declared to return a string so that "return refuse(...)" fits the function's
    // type; it throws and does not return.
    auto refuse = [](const std::string& why) -> std::string { throw EDatabaseError(why); };
    std::string ansi = Utf8ToCp1252(password);
    // Level 5 has its own byte for the encryption type, so no marker is needed here and the field
    // is filled for PasswordOnly alone.
    if (level == 5) return type == TTsrEncryptionType::PasswordOnly ? password : "";
    switch (type) {
        case TTsrEncryptionType::None: return "";
        case TTsrEncryptionType::Fast: return kTsrMarkerFast;
        case TTsrEncryptionType::Blowfish: return kTsrMarkerBlowfish;
        case TTsrEncryptionType::Rijndael: return kTsrMarkerRijndael;
        case TTsrEncryptionType::PasswordOnly:
            // The semicolon separates password and code in the Classic form, so a plain password
            // must not contain one.
            if (ansi.empty() || ansi.find(';') != std::string::npos) return refuse("Password unfit for its table type");
            // Level 4 cuts a long password and keeps its letter case; levels 1 to 3 refuse a long
            // one and store it in upper case.
            if (level == 4) return ansi.substr(0, kTsrPasswordFieldLength);
            if (ansi.size() > kTsrPasswordFieldLength) return refuse("Password longer than 10 characters");
            return Utf8ToCp1252(AnsiUpperCase(Cp1252ToUtf8(ansi)));
        case TTsrEncryptionType::Classic: {
            if (level == 4) return refuse("Classic encryption is not available at level 4");
            size_t semi = ansi.find(';');
            if (semi == std::string::npos || semi == 0) return refuse("Classic encryption needs password;code");
            // The field receives just the part before the semicolon: "secret;42" yields "SECRET".
            // The code is not put into the header.
            std::string part = ansi.substr(0, std::min(semi, kTsrPasswordFieldLength));
            return Utf8ToCp1252(AnsiUpperCase(Cp1252ToUtf8(part)));
        }
    }
    return "";
}

}  // namespace traxel
