// Table headers of levels 1 to 5: what the writer lays out the reader reads
// back, the normalisation after reading, and the refusals of damaged or
// unknown headers. Headers are built in memory.
#include <gtest/gtest.h>

#include <random>

#include "support/TsrFixtures.h"
#include "tsr/crypt/TsrCipherSelect.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/table/TsrHeaderReader.h"
#include "tsr/table/TsrHeaderWriter.h"
#include "tsr/writer/TTsrTableBuilder.h"

using namespace traxel;
using tsrfix::ReasonOf;

namespace {

// The header's own encryption type and level pick the cipher, so a test changes the header, not
// this call, to get another kind of header. The generator has a fixed seed, so whatever random
// bytes the writer draws are the same on each run.
Bytes WriteHeader(TTsrTableHeader& h, const std::string& password = "") {
    auto cipher = MakeCipherForType(h.EncryptionType, password, h.TableLevel);
    std::mt19937 rng(7);
    return WriteTableHeader(h, *cipher, rng);
}

// Nothing but the bytes, a file name and a password reaches the reader; level, encryption type and
// columns must all come out of the bytes. The default file name also matters: the first test
// expects the self reference "@" to be resolved to "T".
TTsrTableDefinition Read(const Bytes& bytes, const std::string& password = "", const std::string& file = "T.dat") {
    TTsrMemorySource src(bytes);
    TTsrHeaderContext ctx;
    ctx.FileName = file;
    ctx.Password = password;
    return ReadDefinition(src, ctx);
}

}  // namespace

TEST(TsrHeader, EveryLevelReadsBackWhatWasWritten) {
    for (int level = 1; level <= 5; ++level) {
        TTsrTableSpec spec = tsrfix::AllTypesSpec(level);
        spec.Indexes = {"Idx1", "Name"};
        TTsrTableHeader h = MakeTableHeader(spec);
        // The record count is set to zero because only a header is produced here; no records
        // follow it in the buffer.
        h.RecordCount = 0;
        Bytes bytes = WriteHeader(h);
        TTsrTableDefinition d = Read(bytes);
        const TTsrTableHeader& r = d.Header;
        SCOPED_TRACE("level " + std::to_string(level));
        EXPECT_EQ(r.TableLevel, level);
        EXPECT_EQ(r.RecordSize, h.RecordSize);
        // The buffer ends with the header, so the place where the first record would start is
        // exactly the buffer's length.
        EXPECT_EQ(r.DataStart, bytes.size());
        EXPECT_EQ(r.RecordCountOffset, RecordCountOffsetOfLevel(level));
        EXPECT_EQ(r.Indexes, spec.Indexes);
        EXPECT_EQ(r.EncryptionType, TTsrEncryptionType::None);
        // A fatal check, since the loop below uses one index for both column lists.
        ASSERT_EQ(r.ColumnCount(), h.ColumnCount());
        for (int i = 0; i < r.ColumnCount(); ++i) {
            const auto& a = h.Columns[size_t(i)];
            const auto& b = r.Columns[size_t(i)];
            SCOPED_TRACE(a.Name);
            EXPECT_EQ(b.Name, a.Name);
            EXPECT_EQ(b.TypeCode, a.TypeCode);
            EXPECT_EQ(b.SlotSize, a.SlotSize);
            EXPECT_EQ(b.Offset, a.Offset);
            EXPECT_EQ(b.HasIndicator(), a.HasIndicator());
            EXPECT_EQ(b.NullAllowed(), a.NullAllowed());
            EXPECT_EQ(b.EnumValues, a.EnumValues);
            // Precision is compared just for reals and times. For other types the stored number
            // can mean something else, as with strings, where it is the width.
            if (a.TypeCode == tsrcode::Float) {
                EXPECT_EQ(b.Precision, a.Precision);
            }
            if (a.TypeCode == tsrcode::Time) {
                // Levels 1-3 derive a stored 3 or 4 from the slot: 3 for 4-byte times.
                int expected = level <= 3 && a.Precision >= 3 ? 3 : a.Precision;
                EXPECT_EQ(b.Precision, expected);
            }
        }
        EXPECT_TRUE(r.HasMemo);
        EXPECT_TRUE(r.HasBlobFile);
        ASSERT_TRUE(r.HasAutoInc);
        EXPECT_EQ(r.AutoIncColumn, 0);
        EXPECT_EQ(r.AutoIncIndication(), "Id");
        EXPECT_EQ(r.AutoIncCounter, 1);
        EXPECT_EQ(r.Columns[10].RefTable, "T") << "\"@\" names the table itself";
        // The slot is one byte wider than the six-byte real. The value codec tests use the same
        // 7-byte slot at level 1 with the NULL indicator in its last byte.
        if (level == 1) {
            EXPECT_EQ(r.Columns[4].SlotSize, 7) << "level-1 reals are 6 bytes";
        }
    }
}

TEST(TsrHeader, Level3NamesWithSpacesAndDuplicates) {
    TTsrTableSpec spec;
    spec.Level = 3;
    spec.Columns = {tsrfix::Col("Kunden", tsrcode::String, 10), tsrfix::Col("Name", tsrcode::String, 10),
                    tsrfix::Col("NAMEX", tsrcode::String, 10)};
    TTsrTableHeader h = MakeTableHeader(spec);
    // The names are changed after MakeTableHeader, so they go into the bytes as they stand and it
    // is the reader that has to normalise them. The space becomes an underscore. "NAME" equals
    // "Name" when case is ignored, so the later of the two gets the suffix "_2" and the earlier
    // one keeps its spelling.
    h.Columns[0].Name = "Kunden Nr";  // a string's precision is its width, not 0
    h.Columns[2].Name = "NAME";
    TTsrTableDefinition d = Read(WriteHeader(h));
    EXPECT_EQ(d.Header.Columns[0].Name, "Kunden_Nr");
    EXPECT_EQ(d.Header.Columns[1].Name, "Name");
    EXPECT_EQ(d.Header.Columns[2].Name, "NAME_2");
}

TEST(TsrHeader, DuplicateNamesCompareWithoutAccentsAndSharpS) {
    TTsrTableSpec spec;
    spec.Level = 5;
    spec.Columns = {tsrfix::Col("Strasse", tsrcode::Integer), tsrfix::Col("X", tsrcode::Integer),
                    tsrfix::Col("Y", tsrcode::Integer)};
    TTsrTableHeader h = MakeTableHeader(spec);
    h.Columns[1].Name = "STRAßE";
    // Column 2 is 40 letters long and column 0 is 39 letters plus an ä, which is 40 characters but
    // 41 bytes in UTF-8. Without the accent they are equal, so column 2, the later one, gets a
    // suffix. To stay within 40 characters it is cut to 38 letters before the two characters of
    // "_2" are added.
    h.Columns[2].Name = std::string(40, 'a');
    h.Columns[0].Name = std::string(39, 'a') + "\xC3\xA4";  // ...ä equals ...a
    TTsrTableDefinition d = Read(WriteHeader(h));
    EXPECT_EQ(d.Header.Columns[1].Name, "STRAßE");
    EXPECT_EQ(d.Header.Columns[2].Name, std::string(38, 'a') + "_2") << "shortened to 40 characters";
}

// A level-4 header written by hand: one integer column whose flags are in
// the old form (bit 7 clear) with bit 3 set.
Bytes HandMadeLevel4(uint32_t flags, int columns = 1, int recordSize = 5) {
    ByteWriter w;
    w.U32(tsrhdr::TableMagic);
    w.U16(4);
    w.U8(3);
    w.WriteString("ANS");
    w.I32(0);                   // record count
    // Record size and column count are parameters so that a test can make them disagree with the
    // column entries that follow. By default the record is 5 bytes, exactly the one column's slot.
    w.U16(uint16_t(recordSize));
    w.U16(uint16_t(columns));
    w.I32(1000);                // capacity
    w.Zeros(tsrhdr::Level4IndexListSize);
    // At most two column entries are written, whatever count is claimed. A header claiming 1001
    // columns therefore stays small, and its count is what the reader has to object to.
    for (int i = 0; i < std::max(columns, 0) && i < 2; ++i) {
        std::string name = "N" + std::to_string(i);
        w.U16(uint16_t(name.size()));
        w.WriteString(name);
        // The slot size is stored less one: 4 here means a slot of 5 bytes, four for the integer
        // and one more.
        w.U16(4);  // slot - 1
        w.U8(tsrcode::Integer);
        w.U32(flags);
    }
    w.U8(0);
    w.Zeros(10);  // empty password field
    w.U16(40);
    // Word 7 repeats the record size and word 31 the column count among filler letters. Both
    // follow the parameters, so these copies agree with the fields near the start even in a header
    // that is meant to be refused.
    for (int i = 0; i < 40; ++i) w.U16(i == 7 ? uint16_t(recordSize) : i == 31 ? uint16_t(columns) : u'a');
    w.U16(0);  // calculations
    w.U16(0);
    w.U16(0);
    w.U16(0);
    return w.Take();
}

// Bit 7 tells the two forms apart. The value 8 has it clear, so the reader converts the flags and
// adds 32, giving 40. The value 0x80 | 32 has it set and comes back unchanged.
TEST(TsrHeader, Level4OldAndCurrentFormFlags) {
    TTsrTableDefinition oldForm = Read(HandMadeLevel4(8));
    EXPECT_EQ(oldForm.Header.Columns[0].Flags, 8u + 32u);
    TTsrTableDefinition current = Read(HandMadeLevel4(0x80 | 32));
    EXPECT_EQ(current.Header.Columns[0].Flags, 0x80u | 32u) << "current-form flags are kept as stored";
    EXPECT_FALSE(current.Header.Columns[0].HasIndicator());
}

TEST(TsrHeader, DamagedHeadersAreRefused) {
    // The two bytes after the four of the magic number are the level, low byte first. Level 6 is
    // the first one above the supported range.
    Bytes level6 = {0x64, 0xAA, 0x57, 0xFF, 6, 0, 0, 0};
    EXPECT_EQ(ReasonOf([&] { Read(level6); }), 134);
    EXPECT_EQ(ReasonOf([&] { Read(HandMadeLevel4(8, 1001)); }), 134);
    EXPECT_EQ(ReasonOf([&] { Read(HandMadeLevel4(8, 1, 0)); }), 134);
    EXPECT_EQ(ReasonOf([&] { Read(HandMadeLevel4(8, 1, 3)); }), 134) << "slot beyond the record";
    // The last eight bytes are four zero words, so cutting three removes part of the tail only.
    // All earlier fields are intact, and the reason is 2 for missing data instead of 134 for a bad
    // header.
    Bytes cut = HandMadeLevel4(8);
    cut.resize(cut.size() - 3);
    EXPECT_EQ(ReasonOf([&] { Read(cut); }), 2) << "header ends early";
    EXPECT_EQ(ReasonOf([&] { Read(Bytes{1, 2}); }), 2);

    TTsrTableSpec spec;
    spec.Level = 5;
    spec.Columns = {tsrfix::Col("M", tsrcode::Memo)};
    TTsrTableHeader h = MakeTableHeader(spec);
    // The memo slot is widened to 5 bytes and the record size is raised with it. The slot then
    // still fits the record, so the refusal with 124 comes from the slot width and not from the
    // check for a slot beyond the record.
    h.Columns[0].SlotSize = 5;
    h.RecordSize = 5;
    EXPECT_EQ(ReasonOf([&] { Read(WriteHeader(h)); }), 124);
}

TEST(TsrHeader, UnusedColumnCodesAreDropped) {
    TTsrTableSpec spec;
    spec.Level = 3;
    spec.Columns = {tsrfix::Col("A", tsrcode::Integer), tsrfix::Col("B", tsrcode::Integer),
                    tsrfix::Col("C", tsrcode::Integer)};
    TTsrTableHeader h = MakeTableHeader(spec);
    h.Columns[1].TypeCode = tsrcode::Unused14;
    TTsrTableDefinition d = Read(WriteHeader(h));
    ASSERT_EQ(d.Header.ColumnCount(), 2);
    EXPECT_EQ(d.Header.Columns[1].Name, "C");
    // With B dropped, C follows A directly and its offset is the width of A's slot. All three
    // columns are integers, so the width taken from B's entry in the written header is the same
    // number.
    EXPECT_EQ(d.Header.Columns[1].Offset, h.Columns[1].SlotSize) << "offsets are the sum of the kept slots";
}

TEST(TsrHeader, PasswordsOfEveryTypeAndLevel) {
    struct Case {
        int Level;
        TTsrEncryptionType Type;
        const char* Password;
        const char* Right;
        const char* Wrong;
    } cases[] = {
        {3, TTsrEncryptionType::PasswordOnly, "geheim", "GeHeim", "falsch"},
        // A wrong code of the classic type shows only in the first record.
        {3, TTsrEncryptionType::Classic, "geheim;4711", "GEHEIM;4711", "geheimer;4711"},
        {2, TTsrEncryptionType::Fast, "pw", "pw", ""},
        {4, TTsrEncryptionType::PasswordOnly, "Geheim", "Geheim", "geheim"},
        {4, TTsrEncryptionType::Fast, "pw", "pw", "px"},
        {4, TTsrEncryptionType::Blowfish, "pw", "pw", "px"},
        {4, TTsrEncryptionType::Rijndael, "pw", "pw", "px"},
        {5, TTsrEncryptionType::PasswordOnly, "Geheim", "Geheim", "geheim"},
        {5, TTsrEncryptionType::Classic, "pw;code", "x;code", "pw;cod"},
        {5, TTsrEncryptionType::Fast, "pw", "pw", "px"},
        {5, TTsrEncryptionType::Blowfish, "pw", "pw", "px"},
        {5, TTsrEncryptionType::Rijndael, "pw", "pw", "px"},
    };
    // Right differs from the stored password where the check is tolerant. At level 3 letter case
    // does not matter, while the password-only type at levels 4 and 5 refuses "geheim" for
    // "Geheim". For the classic type at level 5 the part after the semicolon decides: "x;code"
    // opens a table made with "pw;code", and "pw;cod" does not.
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.Level) + " type " + std::to_string(int(c.Type)));
        TTsrTableSpec spec;
        spec.Level = c.Level;
        spec.Columns = {tsrfix::Col("A", tsrcode::SmallInt)};
        spec.Encryption = c.Type;
        spec.Password = c.Password;
        TTsrTableHeader h = MakeTableHeader(spec);
        Bytes bytes = WriteHeader(h, c.Password);
        TTsrTableDefinition d = Read(bytes, c.Right);
        // Read is never told the encryption type, so this value can only come from the header
        // bytes. A wrong password must end with reason 38.
        EXPECT_EQ(d.Header.EncryptionType, c.Type);
        EXPECT_EQ(ReasonOf([&] { Read(bytes, c.Wrong); }), 38);
    }
}
