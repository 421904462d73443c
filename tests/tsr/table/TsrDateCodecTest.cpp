// Dates, times and date-times as a table stores them, read into the
// framework's value and written back: every moment the formats can hold,
// those before 30 December 1899 with a time of day included.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/ByteIO.h"
#include "platform/DateTime.h"
#include "tsr/table/TsrDateCodec.h"
#include "tsr/table/TTsrRecordDecoder.h"
#include "tsr/table/TsrValueCodec.h"

using namespace traxel;

namespace {

TColumnDefinition Column(uint8_t code, int slot, uint32_t flags = 0) {
    TColumnDefinition c;
    c.Name = "C";
    c.TypeCode = code;
    c.SlotSize = slot;
    c.Flags = flags;
    c.Precision = 3;
    return c;
}

Variant DecodeBoth(const TColumnDefinition& c, const Bytes& rec) {
    Variant v = DecodeValue(c, 5, rec.data(), rec.size());
    TTsrRecordDecoder decoder({c}, 5, int(rec.size()));
    TTsrValue typed;
    decoder.Decode(0, rec.data(), typed);
    EXPECT_TRUE(typed.ToVariant().SameAs(v)) << "both decoders agree";
    return v;
}

// The calendar moment of a framework value, read the framework's way: the
// day is the whole part toward zero, the time the size of the fraction.
std::string Moment(TDateTime dt) {
    int y, m, d, h, n, s, ms;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, ms);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y, m, d, h, n, s, ms);
    return buf;
}

struct StoredMoment {
    int32_t Packed;    // year × 512 + month × 32 + day as stored
    int32_t MSecs;     // milliseconds of the day as stored
    const char* Read;  // the moment it stands for
};

// The stored rule: the packed date gives the day counted from 1 January of
// year 1 (a result below 1 counts as 1, so a date half of 0 is that day);
// the second half adds milliseconds to its midnight.
const StoredMoment kMoments[] = {
    {1850 * 512 + 5 * 32 + 1, 10 * 3600000, "1850-05-01 10:00:00.000"},
    {1850 * 512 + 5 * 32 + 1, 0, "1850-05-01 00:00:00.000"},
    {1850 * 512 + 5 * 32 + 1, 86399999, "1850-05-01 23:59:59.999"},
    {1899 * 512 + 12 * 32 + 29, 6 * 3600000, "1899-12-29 06:00:00.000"},
    {1899 * 512 + 12 * 32 + 29, 1, "1899-12-29 00:00:00.001"},
    {1899 * 512 + 12 * 32 + 30, 6 * 3600000, "1899-12-30 06:00:00.000"},
    {1899 * 512 + 12 * 32 + 31, 18 * 3600000 + 30 * 60000, "1899-12-31 18:30:00.000"},
    {1900 * 512 + 3 * 32 + 1, 12 * 3600000, "1900-03-01 12:00:00.000"},
    {1 * 512 + 1 * 32 + 1, 12 * 3600000 + 34 * 60000 + 56789, "0001-01-01 12:34:56.789"},
    {0, 10 * 3600000, "0001-01-01 10:00:00.000"},
    {-(1800 * 512 + 2 * 32 + 28), 3600000, "1800-02-28 01:00:00.000"},
    {1600 * 512 + 2 * 32 + 29, 43200000, "1600-02-29 12:00:00.000"},
    {2024 * 512 + 2 * 32 + 29, 23 * 3600000 + 59 * 60000 + 59999, "2024-02-29 23:59:59.999"},
    {9999 * 512 + 12 * 32 + 31, 1000, "9999-12-31 00:00:01.000"},
    {1850 * 512 + 5 * 32 + 1, 86400000 + 3600000, "1850-05-02 01:00:00.000"},
    {1850 * 512 + 5 * 32 + 2, -3600000, "1850-05-01 23:00:00.000"},
};

}  // namespace

TEST(TsrDateCodec, StoredDateTimesReadAsTheirMoment) {
    for (const auto& c : kMoments) {
        for (bool indicator : {false, true}) {
            TColumnDefinition col = Column(tsrcode::DateTime, indicator ? 9 : 8, indicator ? tsrflag::NullIndicator : 0);
            Bytes rec(9, 1);
            le::put32(rec.data(), uint32_t(c.Packed));
            le::put32(rec.data() + 4, uint32_t(c.MSecs));
            Variant v = DecodeBoth(col, rec);
            ASSERT_FALSE(v.IsNull()) << c.Read;
            EXPECT_EQ(Moment(v.AsDateTime()), c.Read) << c.Packed << " / " << c.MSecs;
        }
    }
}

TEST(TsrDateCodec, MomentsWriteBackToTheSameStoredHalves) {
    for (const auto& c : kMoments) {
        TColumnDefinition col = Column(tsrcode::DateTime, 9, tsrflag::NullIndicator);
        Bytes rec(9, 0);
        le::put32(rec.data(), uint32_t(c.Packed));
        le::put32(rec.data() + 4, uint32_t(c.MSecs));
        rec[8] = 1;
        const Variant read = DecodeBoth(col, rec);
        Bytes written(9, 0xEE);
        EncodeValue(col, 5, read, written.data(), written.size());
        const Variant again = DecodeBoth(col, written);
        EXPECT_EQ(Moment(again.AsDateTime()), c.Read);
        // The halves written are the canonical ones: a valid date and the
        // milliseconds of that day.
        const int32_t ms = le::getI32(written.data() + 4);
        EXPECT_GE(ms, 0) << c.Read;
        EXPECT_LT(ms, 86400000) << c.Read;
        EXPECT_EQ(written[8], 1);
    }
}

TEST(TsrDateCodec, DatesAndTimesAroundTheFrameworkEpoch) {
    struct Case {
        int Y, M, D;
    };
    const Case dates[] = {{1, 1, 1}, {1582, 10, 15}, {1850, 5, 1}, {1899, 12, 29}, {1899, 12, 30}, {1899, 12, 31}, {1900, 1, 1}, {2100, 2, 28}};
    for (const auto& d : dates) {
        const int32_t packed = d.Y * 512 + d.M * 32 + d.D;
        Bytes rec(4);
        le::put32(rec.data(), uint32_t(packed));
        Variant v = DecodeBoth(Column(tsrcode::Date, 4), rec);
        EXPECT_EQ(v.AsDateTime(), EncodeDate(d.Y, d.M, d.D)) << packed;
        Bytes written(4, 0);
        EncodeValue(Column(tsrcode::Date, 4), 5, v, written.data(), written.size());
        EXPECT_EQ(le::getI32(written.data()), packed);
        // A date given with a time of day (a date-time value before the
        // epoch) is stored as its own day, not the one before.
        const TDateTime withTime = ComposeDateTime(int64_t(EncodeDate(d.Y, d.M, d.D)), 20 * 3600000);
        EncodeValue(Column(tsrcode::Date, 4), 5, Variant::FromDateTime(withTime), written.data(), written.size());
        EXPECT_EQ(le::getI32(written.data()), packed) << "with a time of day";
        // A time column given that date-time keeps its time of day.
        Bytes time(4, 0);
        EncodeValue(Column(tsrcode::Time, 4), 5, Variant::FromDateTime(withTime), time.data(), time.size());
        EXPECT_EQ(le::getI32(time.data()), 20 * 3600000) << packed;
    }
}

TEST(TsrDateCodec, SplitAndComposeFollowTheFrameworkConvention) {
    struct Case {
        double Value;
        int64_t Day;
        int32_t MSecs;
    };
    const Case cases[] = {
        {0.25, 0, 6 * 3600000},     {-1.25, -1, 6 * 3600000}, {-1.0, -1, 0},
        {-0.5, 0, 12 * 3600000},    {2.75, 2, 18 * 3600000},  {-18140.0 - 10.0 / 24, -18140, 10 * 3600000},
        {-2.0 + 1e-12, -2, 0},      {1.0 - 1e-12, 1, 0},
    };
    for (const auto& c : cases) {
        const TDayAndTime s = SplitDateTime(c.Value);
        EXPECT_EQ(s.day, c.Day) << c.Value;
        EXPECT_EQ(s.msecs, c.MSecs) << c.Value;
    }
    EXPECT_EQ(ComposeDateTime(-1, 6 * 3600000), -1.25);
    EXPECT_EQ(ComposeDateTime(0, 6 * 3600000), 0.25);
    EXPECT_EQ(ComposeDateTime(3, 0), 3.0);
}
