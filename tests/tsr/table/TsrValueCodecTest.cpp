// Column values in records: the stored encodings of every type, their NULL
// rules, and that encoding then decoding gives the value back.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "tsr/table/TTsrRecordDecoder.h"
#include "tsr/table/TsrDateCodec.h"
#include "tsr/table/TsrValueCodec.h"

using namespace traxel;

namespace {

// Offset defaults to 0, which puts the slot at the start of the record, and flags default to none,
// so a column has a NULL indicator only when a test asks for one.
TColumnDefinition Column(uint8_t code, int slot, uint32_t flags = 0, int offset = 0, uint16_t precision = 0) {
    TColumnDefinition c;
    c.Name = "C";
    c.TypeCode = code;
    c.SlotSize = slot;
    c.Flags = flags;
    c.Offset = offset;
    c.Precision = precision;
    return c;
}

// Every case goes through both decoders: the one for single values and the
// one prepared for whole records, into the engine's value and into a
// dataset's, which must agree value for value (each target starts with a
// value left from a record before).
Variant Decode(const TColumnDefinition& c, const Bytes& rec, int level = 3) {
    Variant v = DecodeValue(c, level, rec.data(), rec.size());
    // The decoder is prepared for a single column and for records of exactly this size, so
    // DecodeRecord below fills one value and the address of one TTsrValue is enough as its target.
    TTsrRecordDecoder decoder({c}, level, int(rec.size()));
    TTsrValue typed;
    typed.Type = TTsrValue::Kind::Text;
    typed.Text = "a text left from the record before";
    decoder.Decode(0, rec.data(), typed);
    EXPECT_TRUE(typed.ToVariant().SameAs(v)) << "code " << int(c.TypeCode) << ": " << typed.ToVariant().AsString()
                                             << " / " << v.AsString();
    TTsrValue whole;
    decoder.DecodeRecord(rec.data(), &whole);
    EXPECT_TRUE(whole.ToVariant().SameAs(v)) << "code " << int(c.TypeCode);
    // Decoded in place into a dataset value that holds an older text (a
    // long one, so a text that reused its storage would show leftovers)
    // and into one that holds a number.
    for (Variant stored : {Variant(std::string(300, 'x')), Variant(int64_t(4711))}) {
        decoder.Decode(0, rec.data(), stored);
        EXPECT_TRUE(stored.SameAs(v)) << "code " << int(c.TypeCode) << ": " << stored.AsString() << " / "
                                      << v.AsString();
    }
    return v;
}

}  // namespace

TEST(TsrValueCodec, PackedDatesDecodeToCalendarDays) {
    Bytes rec(4);
    le::put32(rec.data(), 2006 * 512 + 8 * 32 + 30);
    Variant v = Decode(Column(tsrcode::Date, 4), rec);
    ASSERT_EQ(v.Type(), VarType::DateTime);
    EXPECT_EQ(v.AsDateTime(), EncodeDate(2006, 8, 30));
    // The two levels differ here: a date column treats zero and negative numbers as NULL, while
    // PackedDateToDayNumber works from the absolute value and gives both signs of 2000-01-01 the
    // day 730120.
    le::put32(rec.data(), 0);
    EXPECT_TRUE(Decode(Column(tsrcode::Date, 4), rec).IsNull());
    le::put32(rec.data(), uint32_t(-(2000 * 512 + 1 * 32 + 1)));  // negative: from its absolute value
    EXPECT_TRUE(Decode(Column(tsrcode::Date, 4), rec).IsNull()) << "a date <= 0 is NULL";
    EXPECT_EQ(PackedDateToDayNumber(-(2000 * 512 + 32 + 1)), 730120);
    EXPECT_EQ(PackedDateToDayNumber(2000 * 512 + 32 + 1), 730120);
    EXPECT_EQ(PackedDateToDayNumber(1 * 512 + 32 + 1), 1);
    EXPECT_EQ(PackedDateToDayNumber(0 * 512 + 32 + 1), 1) << "below day 1 counts as 1";
    // From 28 February to 1 March is two days in 2004, a leap year, and one day in 1900, which
    // divides by 100 but not by 400.
    EXPECT_EQ(PackedDateToDayNumber(2004 * 512 + 3 * 32 + 1) - PackedDateToDayNumber(2004 * 512 + 2 * 32 + 28), 2);
    EXPECT_EQ(PackedDateToDayNumber(1900 * 512 + 3 * 32 + 1) - PackedDateToDayNumber(1900 * 512 + 2 * 32 + 28), 1);
}

namespace {

// The stored calendar rule spelled out month by month: days from year 0
// (a leap year), a month byte of 0 adds no month, one beyond 12 all twelve.
int64_t CalendarRuleDayNumber(int32_t packed) {
    // Widened to 64 bits before the sign is changed, because the lowest 32-bit value has no
    // positive counterpart in 32 bits. The day is then the low five bits, the month the next four
    // and the year the rest.
    const int64_t v = packed < 0 ? -int64_t(packed) : packed;
    const int64_t y = v >> 9;
    const int m = int((v >> 5) & 15), d = int(v & 31);
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    const int lengths[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counts the leap days of the years before y; the final 1 is for year 0, which counts as a
    // leap year. For 2000 this is 499 - 19 + 4 + 1 = 485.
    int64_t days = y == 0 ? 0 : (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400 + 1;
    days += 365 * y + d;
    // Month 0 or 1 adds nothing, and months 13 to 15 stop after the twelfth length. The day is not
    // checked against its month, so day 31 of a short month simply runs on into the next.
    for (int k = 1; k < m && k <= 12; ++k) days += lengths[k - 1];
    // Takes off the 366 days of year 0, so that 1 January of year 1 is day 1. For 1 March 2000:
    // 485 + 730000 + 1 + 31 + 29 - 366 = 730180.
    days -= 366;
    return days < 1 ? 1 : days;
}

}  // namespace

TEST(TsrValueCodec, PackedDatesFollowTheCalendarRuleForEveryMonthAndDayByte) {
    // Every month byte (0, 13-15 included) and day byte (0, 29-31 in short
    // months), in years near and far from today, both signs.
    std::vector<int32_t> years = {0, 1, 2, 3, 4, 99, 100, 101, 399, 400, 401, 1582, 4095, 4096, 4097, 9999, (1 << 22) - 1};
    for (int32_t y = 1890; y <= 2110; ++y) years.push_back(y);
    for (int32_t y : years)
        for (int32_t m = 0; m < 16; ++m)
            for (int32_t d = 0; d < 32; ++d) {
                // The largest year in the list, with month byte 15 and day byte 31, gives exactly
                // the highest 32-bit value, so every combination still fits.
                const int32_t packed = int32_t(uint32_t(y) * 512 + uint32_t(m * 32 + d));
                ASSERT_EQ(PackedDateToDayNumber(packed), CalendarRuleDayNumber(packed)) << y << "-" << m << "-" << d;
                if (packed > 0) {
                    ASSERT_EQ(PackedDateToDayNumber(-packed), CalendarRuleDayNumber(packed)) << y << "-" << m << "-" << d;
                }
            }
    // Its magnitude is 2 to the power 31, which splits into year 4194304 with month 0 and day 0,
    // one year past the last of the list. The loop cannot reach it by negating a positive number.
    EXPECT_EQ(PackedDateToDayNumber(INT32_MIN), CalendarRuleDayNumber(INT32_MIN)) << "the lowest value has no negation in 32 bits";
    // Ties the day numbers to the framework's own calendar, which the rule above does not use. Day
    // 15 exists in every month, and the years include leap years and century years that are not.
    for (int32_t y : {1900, 2000, 2024, 2100})
        for (int32_t m = 1; m <= 12; ++m)
            EXPECT_EQ(PackedDateToDateTime(y * 512 + m * 32 + 15), EncodeDate(y, m, 15)) << y << "-" << m;
}

TEST(TsrValueCodec, TimesOfTwoAndFourBytes) {
    Bytes rec(5, 0);
    // A two-byte time counts minutes: 615 is 10 × 60 + 15, or 10:15. The four-byte form counts
    // milliseconds, and 36930500 is 10:15:30.500.
    le::put16(rec.data(), 615);
    Variant v = Decode(Column(tsrcode::Time, 2), rec);
    EXPECT_EQ(TimeValueMSecs(v), (10 * 60 + 15) * 60000);
    le::put32(rec.data(), 36930500);
    v = Decode(Column(tsrcode::Time, 4, 0, 0, 3), rec);
    EXPECT_EQ(TimeValueMSecs(v), 36930500);
    // The four value bytes still hold a time; the cleared last byte alone makes the column NULL.
    rec[4] = 0;  // indicator byte of a 5-byte slot
    EXPECT_TRUE(Decode(Column(tsrcode::Time, 5, tsrflag::NullIndicator), rec).IsNull());
    rec[4] = 7;  // any non-zero indicator means present
    EXPECT_EQ(TimeValueMSecs(Decode(Column(tsrcode::Time, 5, tsrflag::NullIndicator), rec)), 36930500);
}

TEST(TsrValueCodec, Level1RealsOfSixBytes) {
    // The bytes after the exponent are filled with 0xAB to show that they are ignored once the
    // exponent byte is 0.
    Bytes rec(6, 0xAB);
    rec[0] = 0;
    EXPECT_EQ(Decode(Column(tsrcode::Float, 6), rec, 1).AsFloat(), 0.0) << "exponent 0 is zero";
    // The first byte is the exponent, with 129 standing for a factor of 1. The leading 1 of the
    // fraction is not stored, so all other bytes are zero.
    Bytes one = {129, 0, 0, 0, 0, 0};
    EXPECT_EQ(Decode(Column(tsrcode::Float, 6), one, 1).AsFloat(), 1.0);
    Bytes minusThree = {130, 0, 0, 0, 0, 0x80 | 0x40};  // -(1 + 0.5) × 2
    EXPECT_EQ(Decode(Column(tsrcode::Float, 6), minusThree, 1).AsFloat(), -3.0);
    // Values such as 3.1415926535 do not fit the 40 significant bits of this format exactly. The
    // comparison is therefore relative, and 1e-11 leaves room above the rounding error of about
    // 1e-12.
    for (double d : {1234.5, -0.015625, 1e10, 3.1415926535, -7.25e-20}) {
        uint8_t b[6];
        DoubleToReal48(d, b);
        EXPECT_NEAR(Real48ToDouble(b), d, std::fabs(d) * 1e-11) << d;
    }
}

TEST(TsrValueCodec, StringSlotsUseLengthByteOrWord) {
    TColumnDefinition c21 = Column(tsrcode::String, 21);
    Bytes rec(21, 0);
    // A slot this small spends one byte on the length, so 25 characters are cut to 20. The
    // 300-byte slot below uses a two-byte length and is filled exactly by 298 characters.
    EncodeValue(c21, 3, Variant(std::string(25, 'x')), rec.data(), rec.size());
    EXPECT_EQ(rec[0], 20) << "21-byte slot holds 20 characters";
    EXPECT_EQ(Decode(c21, rec).AsString(), std::string(20, 'x'));
    rec[0] = 200;  // a length beyond the slot is limited to it
    EXPECT_EQ(Decode(c21, rec).AsString().size(), 20u);

    TColumnDefinition c300 = Column(tsrcode::String, 300);
    Bytes big(300, 0);
    EncodeValue(c300, 4, Variant(std::string(298, 'y')), big.data(), big.size());
    EXPECT_EQ(le::get16(big.data()), 298);
    EXPECT_EQ(Decode(c300, big, 4).AsString(), std::string(298, 'y'));
    EXPECT_FALSE(Decode(c300, big, 4).IsNull()) << "strings without indicator are never NULL";
}

TEST(TsrValueCodec, OldLevelTextsAreDosCodePage) {
    TColumnDefinition c = Column(tsrcode::String, 10);
    Bytes rec(10, 0);
    rec[0] = 3;
    rec[1] = 0x84;  // ä in the DOS code page
    rec[2] = 0xE1;  // ß
    rec[3] = 0x9A;  // Ü
    EXPECT_EQ(Decode(c, rec, 1).AsString(), "äßÜ");
    EXPECT_EQ(Decode(c, rec, 2).AsString(), "äßÜ");
    // The same three bytes at level 3 are read as Windows code page 1252, so the level passed to
    // the codec decides which text comes out.
    EXPECT_EQ(Decode(c, rec, 3).AsString(), Cp1252ToUtf8("\x84\xE1\x9A"));
    Bytes out(10, 0);
    EncodeValue(c, 2, Variant("äßÜ"), out.data(), out.size());
    // Both buffers start zeroed, so the comparison covers the whole slot: the length, three
    // characters and the six unused bytes.
    EXPECT_EQ(out, rec);
}

TEST(TsrValueCodec, NullRulesPerType) {
    struct Case {
        uint8_t Code;
        int Slot;
        uint32_t Flags;
        Bytes Rec;
        bool Null;
    } cases[] = {
        {tsrcode::Byte, 1, 0, {200}, false},
        {tsrcode::Byte, 2, tsrflag::NullIndicator, {200, 0}, true},
        {tsrcode::Link, 4, 0, {0, 0, 0, 0}, true},
        {tsrcode::Link, 4, 0, {0xFF, 0xFF, 0xFF, 0xFF}, true},
        {tsrcode::Link, 4, 0, {5, 0, 0, 0}, false},
        {tsrcode::Memo, 4, 0, {0, 0, 0, 0}, true},
        {tsrcode::Enum, 1, 0, {0}, true},
        {tsrcode::Enum, 1, 0, {2}, false},
        {tsrcode::DateTime, 8, 0, {0, 0, 0, 0, 0, 0, 0, 0}, true},
        {tsrcode::DateTime, 9, tsrflag::NullIndicator, {0, 0, 0, 0, 0, 0, 0, 0, 1}, false},
        {tsrcode::DateTime, 8, 0, {0, 0, 0, 0, 0, 0, 0, 0x80}, true},  // moment before day 0
        {tsrcode::DateTime, 8, 0, {0x21, 0xA0, 0x0F, 0, 0, 0, 0, 0}, false},
        {tsrcode::Integer, 2, 0, {1, 0}, true},  // slot too small for its type
    };
    // Without an indicator the value itself decides: 0 is NULL for links, memos, enums and
    // date-times, and -1 is for links too. With an indicator, the all-zero date-time is a present
    // value. The case ending in 0x80 holds the lowest 32-bit number of milliseconds, almost 25
    // days back from day 1. The one starting with 0x21 is 2000 × 512 + 33, or 1 January 2000.
    for (const auto& c : cases) {
        TColumnDefinition col = Column(c.Code, c.Slot, c.Flags);
        EXPECT_EQ(Decode(col, c.Rec).IsNull(), c.Null) << int(c.Code) << " slot " << c.Slot;
    }
    // The byte is unsigned, so 200 must not come back as -56.
    Bytes b = {200};
    EXPECT_EQ(Decode(Column(tsrcode::Byte, 1), b).AsInt64(), 200);
}

TEST(TsrValueCodec, SlotsOutsideTheRecordReadAsNull) {
    // The record is filled with ones, so the NULL results come from the slot's position: offset 2
    // plus 4 bytes passes the end of the record, and offset -1 starts before it.
    Bytes rec(4, 1);
    EXPECT_TRUE(Decode(Column(tsrcode::Integer, 4, 0, 2), rec).IsNull());
    EXPECT_TRUE(Decode(Column(tsrcode::Integer, 4, 0, -1), rec).IsNull());
}

TEST(TsrValueCodec, EveryTypeRoundTrips) {
    struct Case {
        uint8_t Code;
        int Slot;
        uint32_t Flags;
        Variant Value;
        int Level;
    };
    const Case cases[] = {
        {tsrcode::String, 31, 0, Variant("Grüße"), 3},
        {tsrcode::String, 32, tsrflag::NullIndicator, Variant(""), 4},
        {tsrcode::WideString, 26, tsrflag::NullIndicator, Variant("Ω wide ä"), 5},
        {tsrcode::Char, 1, 0, Variant("é"), 2},
        {tsrcode::SmallInt, 3, tsrflag::NullIndicator, Variant(-12345), 3},
        {tsrcode::Integer, 5, tsrflag::NullIndicator, Variant(-2000000000), 4},
        {tsrcode::LargeInt, 9, tsrflag::NullIndicator, Variant(int64_t(-1) << 50), 5},
        {tsrcode::Byte, 2, tsrflag::NullIndicator, Variant(255), 3},
        {tsrcode::Boolean, 2, tsrflag::NullIndicator, Variant(true), 3},
        {tsrcode::Float, 9, tsrflag::NullIndicator, Variant(-1.0e-300), 3},
        {tsrcode::Float, 7, tsrflag::NullIndicator, Variant(-1234.5), 1},
        {tsrcode::Date, 4, 0, Variant::FromDateTime(EncodeDate(1, 1, 1)), 3},
        {tsrcode::Date, 4, 0, Variant::FromDateTime(EncodeDate(2024, 2, 29)), 3},
        {tsrcode::Time, 3, tsrflag::NullIndicator, Variant::FromDateTime(EncodeTime(23, 59, 0, 0)), 3},
        {tsrcode::Time, 5, tsrflag::NullIndicator, Variant::FromDateTime(EncodeTime(0, 0, 0, 1)), 4},
        {tsrcode::Time, 8, 0, Variant::FromDateTime(EncodeTime(12, 0, 0, 250)), 5},
        {tsrcode::DateTime, 9, tsrflag::NullIndicator, Variant::FromDateTime(EncodeDate(1850, 7, 1) + EncodeTime(6, 7, 8, 9)), 5},
        {tsrcode::AutoInc, 4, 0, Variant(77), 3},
        {tsrcode::Link, 4, 0, Variant(12), 3},
        {tsrcode::Memo, 4, 0, Variant(3), 3},
        {tsrcode::Blob, 4, 0, Variant(9), 3},
        {tsrcode::Enum, 1, 0, Variant(3), 3},
        {tsrcode::Guid, 17, tsrflag::NullIndicator, Variant("{01234567-89AB-CDEF-0123-456789ABCDEF}"), 5},
    };
    for (const auto& c : cases) {
        TColumnDefinition col = Column(c.Code, c.Slot, c.Flags, 3);
        // The slot lies at offset 3 with two bytes behind it. The filler 0xEE makes a write
        // outside the slot visible on either side, and it also means that the encoder cannot rely
        // on a zeroed record.
        Bytes rec(size_t(c.Slot) + 5, 0xEE);
        EncodeValue(col, c.Level, c.Value, rec.data(), rec.size());
        EXPECT_EQ(rec[0], 0xEE) << "bytes before the slot stay";
        EXPECT_EQ(rec[rec.size() - 1], 0xEE) << "bytes after the slot stay";
        Variant back = Decode(col, rec, c.Level);
        ASSERT_FALSE(back.IsNull()) << "code " << int(c.Code);
        if (c.Value.Type() == VarType::Float || c.Value.Type() == VarType::DateTime) {
            // The relative part allows for six-byte reals. The fixed part is for values near zero
            // and is less than a tenth of a millisecond as a time, so the one-millisecond case,
            // about 1.16e-8 days, is still told apart from midnight.
            EXPECT_NEAR(back.AsFloat(), c.Value.AsFloat(), std::fabs(c.Value.AsFloat()) * 1e-11 + 1e-9)
                << "code " << int(c.Code);
        } else {
            // Compared as text, so that numbers, booleans, strings and GUIDs can share one check
            // even if the decoded value has another integer type.
            EXPECT_EQ(back.AsString(), c.Value.AsString()) << "code " << int(c.Code);
        }
        if (col.HasIndicator()) {
            EXPECT_EQ(rec[3 + size_t(c.Slot) - 1], 1) << "present values write indicator 1";
            // NULL is written over the record that has just held a value, so the encoder has to
            // clear the old indicator itself.
            EncodeValue(col, c.Level, Variant::Null(), rec.data(), rec.size());
            EXPECT_TRUE(Decode(col, rec, c.Level).IsNull());
        }
    }
}

TEST(TsrValueCodec, GuidTextUsesTheInMemoryLayout) {
    const uint8_t bytes[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 1, 2, 3, 4, 5, 6, 7, 8};
    // The first three groups are stored low byte first, so 67 45 23 01 prints as 01234567 and AB
    // 89 as 89AB. The last eight bytes print in stored order.
    EXPECT_EQ(GuidToText(bytes), "{01234567-89AB-CDEF-0102-030405060708}");
    uint8_t back[16];
    // Lower-case digits are accepted although GuidToText prints capitals. The check is fatal
    // because the comparison below reads the parsed bytes.
    ASSERT_TRUE(ParseGuid("{01234567-89ab-cdef-0102-030405060708}", back));
    EXPECT_TRUE(std::equal(back, back + 16, bytes));
    EXPECT_FALSE(ParseGuid("{0123}", back));
}
