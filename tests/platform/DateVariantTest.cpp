/*
 * Pins the platform's date, number and variant conversions to exact values. Moments are doubles
 * counting days, with the time of day as the fraction, and the tests go from calendar fields to
 * that double, to whole day numbers, to text and back. Values beyond the 32-bit day range and NaN
 * are included, because they must be told apart or clamped rather than overflow. The variant tests
 * build on the same conversions and check that values assigned in place equal freshly constructed
 * ones.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <tuple>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Number.h"
#include "platform/Variant.h"

using namespace traxel;

// Day 0 is 30 December 1899. The two numbers for 1 January 2000 fix the distance between the
// scales: 730120 - 36526 = 693594.
TEST(DateVariantDateTime, EncodeDecodeAndDayNumbers) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1), 36526.0);
    EXPECT_EQ(DateTimeToDayNumber(EncodeDate(2000, 1, 1)), 730120);
    // 13 h 45 min 30.5 s is 49530.5 seconds, hence 49530500 milliseconds.
    EXPECT_EQ(DateTimeToMSecs(EncodeTime(13, 45, 30, 500)), 49530500);
    int y, m, d;
    // 1600 is a leap year because it divides by 400. Packing year, month and day into one number
    // lets a single comparison check all three.
    DecodeDate(EncodeDate(1600, 2, 29), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 16000229);
    DecodeDate(-1, y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
    // 1900 divides by 100 but not by 400, so it has no 29 February and the encoding is refused.
    TDateTime out;
    EXPECT_FALSE(TryEncodeDate(1900, 2, 29, out));
}

// Day numbers from a damaged file can be any 32-bit value.
TEST(DateVariantDateTime, ExtremeDayNumbersDoNotOverflow) {
    // The expected values are computed in double, since subtracting the delta from INT32_MIN does
    // not fit in 32 bits.
    EXPECT_DOUBLE_EQ(DayNumberToDateTime(INT32_MIN), double(INT32_MIN) - kDateDelta);
    EXPECT_DOUBLE_EQ(DayNumberToDateTime(INT32_MAX), double(INT32_MAX) - kDateDelta);
    EXPECT_DOUBLE_EQ(DayNumberToDateTime(kDateDelta), 0.0);
}

// A date field of a damaged file can hold any double: such a moment has
// no day number, and it still formats (as the calendar's far bound, or
// 1899-12-30 for a value that is no number) instead of overflowing.
TEST(DateVariantDateTime, MomentsBeyondTheCalendar) {
    EXPECT_TRUE(HasDayNumber(EncodeDate(9999, 12, 31)));
    EXPECT_TRUE(HasDayNumber(double(INT32_MAX) - kDateDelta));
    // One day past the largest 32-bit day number. The line above is the last moment accepted, so
    // the pair fixes the exact bound.
    EXPECT_FALSE(HasDayNumber(double(INT32_MAX) - kDateDelta + 1));
    EXPECT_FALSE(HasDayNumber(double(INT32_MIN) - kDateDelta - 1));
    EXPECT_FALSE(HasDayNumber(1e300));
    EXPECT_FALSE(HasDayNumber(std::numeric_limits<double>::quiet_NaN()));
    int y, m, d, y2, m2, d2;
    DecodeDate(1e300, y, m, d);
    // 2^31 days is already out of range, so both values must decode to the same clamped date. At
    // about 365.24 days a year that lies near the year 5.88 million, which explains the limits on
    // y below.
    DecodeDate(2147483648.0, y2, m2, d2);
    EXPECT_EQ(std::make_tuple(y, m, d), std::make_tuple(y2, m2, d2));
    EXPECT_GT(y, 5000000);
    DecodeDate(-1e300, y, m, d);
    EXPECT_LT(y, -5000000);
    DecodeDate(std::numeric_limits<double>::quiet_NaN(), y, m, d);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991230);
    EXPECT_FALSE(DateTimeToStr(1e300).empty());
}

TEST(DateVariantDateTime, TextFormsOfThePlatform) {
    TDateTime dt = EncodeDate(2005, 3, 7) + EncodeTime(13, 45, 30, 0);
    EXPECT_EQ(DateTimeToStr(dt), "07.03.2005 13:45:30");
    EXPECT_EQ(DateTimeToStr(EncodeDate(2005, 3, 7)), "07.03.2005");
    // The slash comes out as the date separator, a dot, while the hyphen in the next format is
    // copied as it is. After the hours, mm means minutes: 45, not the month 03.
    EXPECT_EQ(FormatDateTime("dd/mm/yy hh:mm:ss", dt), "07.03.05 13:45:30");
    EXPECT_EQ(FormatDateTime("mm-dd-yyyy", dt), "03-07-2005");
    TDateTime back;
    ASSERT_TRUE(TryStrToDateTime("07.03.2005 13:45:30", back));
    EXPECT_DOUBLE_EQ(back, dt);
    EXPECT_FALSE(TryStrToDate("2005-03-07", back));
    EXPECT_FALSE(TryStrToDate("32.01.2005", back));
}

TEST(DateVariantNumber, FloatTextIsShortestRoundTrip) {
    EXPECT_EQ(FloatToStr(12.5), "12.5");
    EXPECT_EQ(FloatToStr(0.1), "0.1");
    EXPECT_EQ(FloatToStr(100), "100");
    // The text stops at 15 significant digits here, so it reads back as a double slightly
    // different from one third.
    EXPECT_EQ(FloatToStr(1.0 / 3), "0.333333333333333");
    EXPECT_EQ(FloatToStr(1.5e20), "1.5E+20");
    // Currency is an integer in units of 1/10000: 123450 is 12.345.
    EXPECT_EQ(CurrToStr(123450), "12.345");
    EXPECT_EQ(CurrToStr(-5000), "-0.5");
}

TEST(DateVariantVariant, ConversionsAndComparison) {
    EXPECT_EQ(Variant("12,5").AsFloat(), 12.5);
    EXPECT_EQ(Variant("42").AsInteger(), 42);
    EXPECT_EQ(Variant(true).AsString(), "True");
    EXPECT_EQ(Variant::Null().AsString(), "");
    EXPECT_EQ(Variant::FromCurrency(1.25).AsString(), "1.25");
    EXPECT_THROW(Variant("abc").AsInteger(), EConvertError);
    EXPECT_TRUE(Variant(3) == Variant(3.0));
    EXPECT_TRUE(Variant("3") == Variant(3));
    // Null sorts before zero instead of being equal to it.
    EXPECT_LT(Variant::Compare(Variant::Null(), Variant(0)), 0);
    EXPECT_TRUE(Variant::Null() == Variant());
    EXPECT_FALSE(Variant("a") == Variant("A"));
    Variant arr(std::vector<Variant>{Variant(1), Variant("x")});
    EXPECT_EQ(arr.AsArray().size(), 2u);
}

// The second text is shorter than the first, so a leftover tail would show.
TEST(DateVariantVariant, AssignStringTurnsAnyValueIntoTextAndKeepsTheStorageOfText) {
    Variant v(42);
    v.AssignString("first text, longer than the short-string buffer");
    ASSERT_EQ(v.Type(), VarType::String);
    EXPECT_EQ(v.AsString(), "first text, longer than the short-string buffer");
    v.AssignString("second");
    EXPECT_EQ(v.AsString(), "second");
    EXPECT_TRUE(v.SameAs(Variant("second")));
    Variant n = Variant::Null();
    n.AssignString("");
    // The type has to be checked as well, because a Null also gives an empty string.
    EXPECT_EQ(n.Type(), VarType::String);
    EXPECT_EQ(n.AsString(), "");
}

// One variable passes through all the types, so a remainder of the previous value or type would
// make SameAs fail.
TEST(DateVariantVariant, ScalarAssignmentsGiveTheSameValuesAsTheConstructors) {
    Variant v("a text");
    v.AssignInteger(-7);
    EXPECT_TRUE(v.SameAs(Variant(int64_t(-7))));
    v.AssignInteger(12);
    EXPECT_TRUE(v.SameAs(Variant(12)));
    v.AssignFloat(2.5);
    EXPECT_TRUE(v.SameAs(Variant(2.5)));
    v.AssignDateTime(38000.25);  // same storage as a float, another type
    EXPECT_TRUE(v.SameAs(Variant::FromDateTime(38000.25)));
    EXPECT_EQ(v.Type(), VarType::DateTime);
    v.AssignBoolean(true);
    EXPECT_TRUE(v.SameAs(Variant(true)));
    v.AssignString("back to text");
    EXPECT_TRUE(v.SameAs(Variant("back to text")));
}
