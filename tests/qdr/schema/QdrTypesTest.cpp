// Type catalogue and typed values of the engine.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/Variant.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/schema/QdrTypes.h"
#include "qdr/schema/TQdrVariant.h"
#include "support/QdrFixtures.h"

using namespace traxel;
using qdrtest::NativeErrorOf;
using CT = TQdrColumnType;
using ST = TQdrStorageType;
using FT = TFieldType;

// The mapping is checked in both directions because it is not symmetric. ftBCD goes to ctDouble
// and comes back as ftFloat, and ftOraClob goes to ctBlob and comes back as ftBlob; the other rows
// return the field type they started from.
TEST(QdrTypes, FieldTypesMapToTheFirstMatchingRow) {
    struct Case {
        FT field;
        CT column;
        FT readBack;
    } cases[] = {
        {FT::ftWideString, CT::ctWideChar, FT::ftWideString}, {FT::ftBCD, CT::ctDouble, FT::ftFloat},
        {FT::ftSmallint, CT::ctSmallInt, FT::ftSmallint},     {FT::ftWord, CT::ctWord, FT::ftWord},
        {FT::ftLargeint, CT::ctLargeInt, FT::ftLargeint},     {FT::ftBlob, CT::ctBlob, FT::ftBlob},
        {FT::ftMemo, CT::ctMemo, FT::ftMemo},                 {FT::ftString, CT::ctString, FT::ftString},
        {FT::ftFixedChar, CT::ctChar, FT::ftFixedChar},       {FT::ftAutoInc, CT::ctAutoInc, FT::ftAutoInc},
        {FT::ftGraphic, CT::ctGraphic, FT::ftGraphic},        {FT::ftGuid, CT::ctGuid, FT::ftGuid},
        {FT::ftTimeStamp, CT::ctTimeStamp, FT::ftTimeStamp},  {FT::ftOraClob, CT::ctBlob, FT::ftBlob},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColumnTypeOfFieldType(c.field), c.column) << FieldTypeName(c.field);
        EXPECT_EQ(FieldTypeOfColumnType(c.column), c.readBack) << FieldTypeName(c.field);
    }
}

// Several column types share one field type, so reading back widens: ctByte gives ftWord,
// ctShortInt gives ftSmallint and ctCardinal gives ftLargeint. A definition sent through field
// types and back can therefore change its column type.
TEST(QdrTypes, ColumnTypesReadBackAsTheirFirstRowsFieldType) {
    EXPECT_EQ(FieldTypeOfColumnType(CT::ctByte), FT::ftWord);
    EXPECT_EQ(FieldTypeOfColumnType(CT::ctShortInt), FT::ftSmallint);
    EXPECT_EQ(FieldTypeOfColumnType(CT::ctCardinal), FT::ftLargeint);
    EXPECT_EQ(FieldTypeOfColumnType(CT::ctAutoIncLargeInt), FT::ftLargeint);
    EXPECT_EQ(FieldTypeOfColumnType(CT::ctWideMemo), FT::ftBlob);
    EXPECT_EQ(FieldTypeOfColumnType(CT::ctUnknown), FT::ftUnknown);
    EXPECT_EQ(ColumnTypeName(CT::ctDouble), "FLOAT");
    EXPECT_EQ(StorageTypeName(ST::stDouble), "FLOAT");
    EXPECT_EQ(StorageTypeName(ST::stString), "STRING");
    // Values cast from numbers outside the enumeration must give the name "Unknown" instead of
    // raising or reading past a name table.
    EXPECT_EQ(StorageTypeName(ST(99)), "Unknown");
    EXPECT_EQ(ColumnTypeName(CT(77)), "Unknown");
}

// These field types have no column type at all, so the lookup raises instead of returning
// ctUnknown as the lookup by SQL name does.
TEST(QdrTypes, FieldTypesWithoutColumnTypeRaise30289) {
    for (FT t : {FT::ftUnknown, FT::ftCursor, FT::ftADT, FT::ftArray, FT::ftReference, FT::ftDataSet, FT::ftVariant,
                 FT::ftInterface, FT::ftIDispatch, FT::ftFMTBcd, FT::ftFixedWideChar, FT::ftWideMemo}) {
        EXPECT_EQ(NativeErrorOf([&] { ColumnTypeOfFieldType(t); }), 30289) << FieldTypeName(t);
    }
    // The loop above already proves that ftCursor raises, so this block looks at the message
    // alone. It quotes the ordinal of the field type, 22 for ftCursor, which means that reordering
    // the enumeration would change the text.
    try {
        ColumnTypeOfFieldType(FT::ftCursor);
    } catch (const EQdrException& e) {
        EXPECT_NE(e.Message().find("Unknown DataType: '22'"), std::string::npos) << e.Message();
    }
}

TEST(QdrTypes, SqlNamesAreCaseInsensitiveAndUnknownNamesGiveZero) {
    EXPECT_EQ(ColumnTypeBySqlName("varchar"), CT::ctString);
    EXPECT_EQ(ColumnTypeBySqlName("VarChar"), CT::ctString);
    EXPECT_EQ(ColumnTypeBySqlName("VARCHAR"), CT::ctString);
    EXPECT_EQ(ColumnTypeBySqlName("autoinc"), CT::ctAutoInc);
    EXPECT_EQ(ColumnTypeBySqlName("widememo"), CT::ctWideMemo);
    // NUMERIC and INT are ordinary SQL names but not in this catalogue. The result is ctUnknown
    // without an exception, so a caller has to test for it.
    EXPECT_EQ(ColumnTypeBySqlName("NUMERIC"), CT::ctUnknown);
    EXPECT_EQ(ColumnTypeBySqlName("INT"), CT::ctUnknown);
    int count = 0;
    SqlFieldTypes(count);
    // The count comes back through the reference parameter. Adding or removing a SQL type name
    // means changing this number too.
    EXPECT_EQ(count, 62);
}

// Text slots add one terminator character to the declared length: stString 20 takes 21 bytes,
// stWideString 10 takes (10 + 1) * 2 = 22. stBytes 16 also takes one extra byte. Blob and memo
// slots have a fixed size that differs between memory (10) and disk (6), so the two functions are
// not interchangeable.
TEST(QdrTypes, SlotSizesFollowTheStorageType) {
    struct Case {
        ST type;
        int32_t declared, memory, disk;
    } cases[] = {
        {ST::stString, 20, 21, 21},  {ST::stChar, 38, 39, 39},   {ST::stWideString, 10, 22, 22},
        {ST::stWideChar, 0, 2, 2},   {ST::stShortInt, 0, 1, 1},  {ST::stLogical, 0, 2, 2},
        {ST::stInteger, 0, 4, 4},    {ST::stLargeInt, 0, 8, 8},  {ST::stExtended, 0, 10, 10},
        {ST::stDateTime, 0, 8, 8},   {ST::stBlob, 0, 10, 6},     {ST::stMemo, 0, 10, 6},
        {ST::stWideMemo, 0, 10, 6},  {ST::stBytes, 16, 17, 17},  {ST::stCurrency, 0, 8, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemorySlotSizeOf(c.type, c.declared), c.memory) << StorageTypeName(c.type);
        EXPECT_EQ(DiskSlotSizeOf(c.type, c.declared), c.disk) << StorageTypeName(c.type);
    }
    EXPECT_EQ(NativeErrorOf([] { MemorySlotSizeOf(ST::stNone, 0); }), 30050);
}

TEST(QdrTypesVariant, NewValueIsNullAndStreamsAsTypeAndMarker) {
    TQdrVariant v;
    EXPECT_TRUE(v.IsNull());
    ByteWriter w;
    // A null value streams as two bytes, the storage type (7 for stInteger) and the null marker 1;
    // no length or data follows.
    TQdrVariant(ST::stInteger).SaveToStream(w);
    EXPECT_EQ(w.Buffer(), (Bytes{7, 1}));
}

TEST(QdrTypesVariant, ValuesRoundTripThroughTheirStreamForm) {
    std::vector<TQdrVariant> values(9);
    values[0].SetText("Grüezi", ST::stString);
    values[1].SetText("Grüezi €", ST::stWideString);
    values[2].SetAsInt64(-5, ST::stSmallInt);
    values[3].SetAsDouble(2.5);
    values[4].SetAsBoolean(true);
    values[5].SetAsDateTime(EncodeDate(2000, 1, 1) + EncodeTime(13, 45, 30, 500));
    values[6].SetAsBytes(Bytes{0, 1, 2, 255});
    values[7].SetAsDouble(-1234.5, ST::stExtended);
    values[8].SetNull(ST::stDate);
    // All values go into one stream back to back. Each load must consume exactly the bytes of its
    // own value, or the next one starts at the wrong place; the AtEnd check below catches a
    // remainder after the last.
    ByteWriter w;
    for (const auto& v : values) v.SaveToStream(w);
    ByteReader r(w.Buffer());
    for (const auto& v : values) {
        TQdrVariant back;
        back.LoadFromStream(r);
        EXPECT_EQ(back, v) << v.AsText();
    }
    EXPECT_TRUE(r.AtEnd());
}

TEST(QdrTypesVariant, StorageFormatsMatchTheRecordSlots) {
    TQdrVariant s;
    s.SetText("Ä", ST::stString);
    // The text goes in as UTF-8 but is stored in a single-byte code page: "Ä" becomes the one byte
    // C4, followed by a zero terminator.
    EXPECT_EQ(s.Data(), (Bytes{0xC4, 0}));
    TQdrVariant w;
    w.SetText("A€", ST::stWideChar);
    // Wide text is UTF-16 with the low byte first, so the euro sign U+20AC is stored as AC 20, and
    // the terminator takes two bytes.
    EXPECT_EQ(w.Data(), (Bytes{'A', 0, 0xAC, 0x20, 0, 0}));
    TQdrVariant d;
    d.SetAsDateTime(EncodeDate(2000, 1, 1), ST::stDate);
    // A date is stored as a day count in which 0001-01-01 is day 1, which makes 2000-01-01 day
    // 730120.
    EXPECT_EQ(le::getI32(d.Data().data()), 730120);
    TQdrVariant t;
    t.SetAsDateTime(EncodeTime(13, 45, 30, 500), ST::stTime);
    // A time is stored as milliseconds since midnight: 13:45:30 is 49530 seconds, and with the 500
    // milliseconds that gives 49530500.
    EXPECT_EQ(le::getI32(t.Data().data()), 49530500);
    TQdrVariant x;
    x.SetAsDouble(1.0, ST::stExtended);
    // This is the 80-bit extended format, low byte first: eight mantissa bytes whose top bit is
    // the explicit leading 1 (0x80), then the biased exponent 0x3FFF for 2 to the power 0.
    EXPECT_EQ(x.Data(), (Bytes{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F}));
    EXPECT_DOUBLE_EQ(x.AsDouble(), 1.0);
}

// Dates are accepted in the German form and in the ISO form, but AsText writes the German one, so
// "2005-03-07 13:45:30" comes back as "07.03.2005 13:45:30".
TEST(QdrTypesVariant, ConvertsTextsToTheStorageTypes) {
    struct Case {
        std::string text;
        ST to;
        std::string expected;
    } cases[] = {
        {"42", ST::stInteger, "42"},        {"0", ST::stDouble, "0"},          {"2.5", ST::stDouble, "2.5"},
        {"-7", ST::stShortInt, "-7"},       {"12.5", ST::stCurrency, "12.5"},  {"True", ST::stLogical, "True"},
        {"07.03.2005", ST::stDate, "07.03.2005"},
        {"2005-03-07 13:45:30", ST::stDateTime, "07.03.2005 13:45:30"},
        {"abc", ST::stWideString, "abc"},
    };
    for (const Case& c : cases) {
        TQdrVariant v;
        v.SetText(c.text, ST::stString);
        v.ConvertTo(c.to);
        EXPECT_EQ(v.DataType(), c.to);
        EXPECT_EQ(v.AsText(), c.expected) << c.text;
    }
    TQdrVariant i;
    i.SetAsInt64(3);
    i.ConvertTo(ST::stDouble);
    EXPECT_EQ(i.DataType(), ST::stDouble);
    EXPECT_DOUBLE_EQ(i.AsDouble(), 3.0);
}

// Each text fails for a different reason: not a number, above the byte limit of 255, a fraction
// for an integer, a day that February lacks, and a word that is no logical value.
TEST(QdrTypesVariant, ImpossibleConversionsRaiseAndKeepTheValue) {
    struct Case {
        std::string text;
        ST to;
    } cases[] = {{"abc", ST::stInteger}, {"300", ST::stByte}, {"1.5", ST::stInteger},
                 {"31.02.2005", ST::stDate}, {"maybe", ST::stLogical}};
    for (const Case& c : cases) {
        TQdrVariant v;
        v.SetText(c.text, ST::stString);
        EXPECT_EQ(NativeErrorOf([&] { v.ConvertTo(c.to); }), 30061) << c.text;
        // A refused conversion must leave type and content as they were, so a caller can catch the
        // error and go on using the value.
        EXPECT_EQ(v.DataType(), ST::stString);
        EXPECT_EQ(v.AsText(), c.text);
    }
}

// A value that is not null streams as type, marker 0, a four-byte length with the low byte first,
// then the data. The three samples break one part each: an unknown type 99, a length of 2 for an
// integer that needs 4, and a length of 2147483647 with a single byte behind it.
TEST(QdrTypesVariant, DamagedStreamFormsRaise) {
    Bytes badType{99, 0, 0, 0, 0, 0};
    Bytes shortLength{7, 0, 2, 0, 0, 0, 1, 2};
    Bytes hugeLength{3, 0, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};
    for (const Bytes& b : {badType, shortLength, hugeLength}) {
        ByteReader r(b);
        TQdrVariant v;
        EXPECT_THROW(v.LoadFromStream(r), EQdrException);
    }
}

// The short road of a record entry's numbers, logical values and dates must
// leave exactly the bytes of the general one (FromVariant, then ConvertTo),
// and must leave to it every value it would refuse: each value against
// each type, including integers at and past each type's range, dates
// before 1899-12-30, a time a hair before midnight and a date millions of
// years ahead.
TEST(QdrTypesVariant, SameKindEncodingGivesTheConversionsBytes) {
    // This lies 0.3 milliseconds before midnight. Rounded to whole milliseconds the time becomes
    // 86400000, a full day, so both roads must treat the carry alike.
    const TDateTime lateEvening = EncodeDate(2026, 12, 17) + (86400000.0 - 0.3) / 86400000.0;
    const std::vector<Variant> values = {
        Variant(int64_t(0)), Variant(int64_t(-1)), Variant(int64_t(127)), Variant(int64_t(128)),
        Variant(int64_t(-129)), Variant(int64_t(255)), Variant(int64_t(256)), Variant(int64_t(32767)),
        Variant(int64_t(-32769)), Variant(int64_t(65535)), Variant(int64_t(65536)),
        Variant(int64_t(2147483647)), Variant(int64_t(2147483648LL)), Variant(int64_t(4294967295LL)),
        Variant(int64_t(4294967296LL)), Variant(std::numeric_limits<int64_t>::min()), Variant(0.0), Variant(-1.5),
        Variant(1.0 / 3), Variant(1e300), Variant::FromCurrencyScaled(123456789), Variant(true), Variant(false),
        Variant::FromDateTime(EncodeDate(2026, 12, 17) + 0.75), Variant::FromDateTime(lateEvening),
        Variant::FromDateTime(EncodeDate(1800, 1, 1) + 0.5), Variant::FromDateTime(-0.25),
        Variant::FromDateTime(0.0), Variant::FromDateTime(2.0e9 + 0.9999995), Variant::FromDateTime(1e300),
        Variant(std::string("42"))};
    const ST types[] = {ST::stShortInt, ST::stSmallInt, ST::stInteger, ST::stLargeInt, ST::stByte,
                        ST::stWord,     ST::stCardinal, ST::stDouble,  ST::stCurrency, ST::stSingle,
                        ST::stLogical,  ST::stDate,     ST::stTime,    ST::stDateTime, ST::stString};
    int shortcuts = 0;
    for (const Variant& v : values) {
        for (ST type : types) {
            // Eight bytes are enough for the widest fixed slots in the list, such as stLargeInt,
            // stCurrency and stDateTime.
            uint8_t bytes[8] = {};
            size_t size = 0;
            const bool shortcut = TQdrVariant::EncodeSameKind(v, type, bytes, size);
            TQdrVariant road;
            bool converts = true;
            try {
                road = TQdrVariant::FromVariant(v);
                road.ConvertTo(type);
            } catch (const EQdrException&) {
                converts = false;
            }
            const std::string what = v.AsString() + " as " + StorageTypeName(type);
            // The short road may decline any value, since the general one then handles it. The
            // comparison therefore runs in one direction: what it accepts must convert and must
            // give the same bytes.
            if (!shortcut) continue;
            ++shortcuts;
            // A failed assertion ends the test here, because after a refused conversion road does
            // not hold data of the wanted type to compare with.
            ASSERT_TRUE(converts) << what << ": the short road took a value the conversion refuses";
            EXPECT_EQ(Bytes(bytes, bytes + size), road.Data()) << what;
        }
    }
    // Without this lower bound the test would also pass if the short road declined everything and
    // no bytes were ever compared.
    EXPECT_GT(shortcuts, 30);
}

// A number or moment far beyond any calendar has no day number: converting
// it to a date is refused like any impossible conversion.
TEST(QdrTypesVariant, MomentsWithoutADayNumberAreRefused) {
    for (ST type : {ST::stDate, ST::stDateTime}) {
        TQdrVariant number;
        number.SetAsDouble(1e300);
        EXPECT_EQ(NativeErrorOf([&] { number.ConvertTo(type); }), qdrerr::kValueConversion.Number);
        EXPECT_EQ(number.DataType(), ST::stDouble);
        // Creation and conversion both run inside the lambda, so the error counts whichever of the
        // two steps raises it.
        EXPECT_EQ(NativeErrorOf([&] { TQdrVariant::FromVariant(Variant::FromDateTime(-1e20)).ConvertTo(type); }),
                  qdrerr::kValueConversion.Number);
    }
}
