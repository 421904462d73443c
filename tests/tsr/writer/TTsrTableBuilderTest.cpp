// The table builder: the column rules it applies per level, what it
// refuses, the AutoInc counter, and level-1 index names beyond five in the
// companion file.
#include <gtest/gtest.h>

#include "support/TsrFixtures.h"
#include "tsr/errors/TsrErrors.h"

using namespace traxel;
using tsrfix::ReasonOf;
using tsrfix::TsrTestDb;

namespace {

// Fields not set here keep the spec's defaults; the tests add more columns, index names or a
// counter start to the result. The name T is the reason the files further down are T.dat and
// T.cin.
TTsrTableSpec OneColumn(int level, TTsrColumnSpec c) {
    TTsrTableSpec s;
    s.TableName = "T";
    s.Level = level;
    s.Columns = {std::move(c)};
    return s;
}

}  // namespace

// A slot is the optional indicator byte, then the length bytes for strings, then the data. String
// 20 takes 1 + 20 = 21 at level 3 and 1 + 1 + 20 = 22 at level 4; with 300 characters the length
// needs two bytes, so 1 + 2 + 300 = 303. WideString 10 has two bytes per character: 1 + 2 + 20 =
// 23. Float grows from 6 to 8 data bytes between levels 1 and 2.
TEST(TTsrTableBuilder, SlotsFollowTheColumnRules) {
    struct Case {
        int Level;
        TTsrColumnSpec Column;
        int Slot;
        bool Indicator;
    } cases[] = {
        {3, tsrfix::Col("S", tsrcode::String, 20), 21, false},  // strings cannot be NULL in levels 1-3
        {4, tsrfix::Col("S", tsrcode::String, 20), 22, true},
        {4, tsrfix::Col("S", tsrcode::String, 300), 303, true},  // 16-bit length
        {5, tsrfix::Col("W", tsrcode::WideString, 10), 23, true},
        {1, tsrfix::Col("F", tsrcode::Float), 7, true},
        {2, tsrfix::Col("F", tsrcode::Float), 9, true},
        {3, tsrfix::Col("T", tsrcode::Time), 3, true},  // precision 0 -> 2 below level 4
        {4, tsrfix::Col("T", tsrcode::Time), 5, true},  // -> 3 from level 4
        {3, tsrfix::Col("D", tsrcode::Date), 4, false},
        {3, tsrfix::Col("A", tsrcode::AutoInc), 4, false},
        {3, tsrfix::Col("R", tsrcode::Relation), 0, false},
        {5, tsrfix::Col("R", tsrcode::Relation), 4, false},
        {5, tsrfix::Col("G", tsrcode::Guid), 17, true},
    };
    // Taken by non-const reference because the Relation rows are completed inside the loop.
    for (auto& c : cases) {
        if (c.Column.TypeCode == tsrcode::Relation) c.Column.RefTable = "Other";
        TTsrTableHeader h = MakeTableHeader(OneColumn(c.Level, c.Column));
        EXPECT_EQ(h.Columns[0].SlotSize, c.Slot) << c.Column.Name << " level " << c.Level;
        EXPECT_EQ(h.Columns[0].HasIndicator(), c.Indicator) << c.Column.Name << " level " << c.Level;
    }
    // A column that forbids NULL needs no indicator, so the slot is just the four data bytes of
    // the integer.
    auto req = tsrfix::Col("N", tsrcode::Integer);
    req.NullAllowed = false;
    TTsrTableHeader h = MakeTableHeader(OneColumn(4, req));
    EXPECT_EQ(h.Columns[0].SlotSize, 4);
    EXPECT_TRUE(h.Columns[0].Required());
}

// ReasonOf gives the reason code of the error raised, and 0 when the header is built without one.
// Reason 117 stands both for a type the level does not have and for a string too long for it; 173
// is for names.
TEST(TTsrTableBuilder, RefusesWhatTheLevelCannotHold) {
    EXPECT_EQ(ReasonOf([] { MakeTableHeader(OneColumn(2, tsrfix::Col("I", tsrcode::Integer))); }), 117);
    EXPECT_EQ(ReasonOf([] { MakeTableHeader(OneColumn(3, tsrfix::Col("S", tsrcode::String, 300))); }), 117);
    // Level 1-2 names keep name characters only; level 3 takes any text of
    // the code page but no trailing blank (it would not read back).
    EXPECT_EQ(ReasonOf([] { MakeTableHeader(OneColumn(2, tsrfix::Col("Mit Leer", tsrcode::String, 10))); }), 173);
    EXPECT_EQ(ReasonOf([] { MakeTableHeader(OneColumn(3, tsrfix::Col("Mit Leer", tsrcode::Integer))); }), 0);
    EXPECT_EQ(ReasonOf([] { MakeTableHeader(OneColumn(3, tsrfix::Col("Leer ", tsrcode::Integer))); }), 173);
    EXPECT_EQ(ReasonOf([] { MakeTableHeader(OneColumn(5, tsrfix::Col(std::string(41, 'n'), tsrcode::Integer))); }),
              173);
    // The two names differ in case alone, and that already counts as a duplicate.
    TTsrTableSpec dup = OneColumn(5, tsrfix::Col("Name", tsrcode::Integer));
    dup.Columns.push_back(tsrfix::Col("NAME", tsrcode::Integer));
    EXPECT_EQ(ReasonOf([&] { MakeTableHeader(dup); }), 71);
    // Here it is the row that is too large: by the slot rule above the two strings take 2 * (1 + 2
    // + 20000) = 40006 bytes. The reason is therefore 59, not the 117 of a single column.
    TTsrTableSpec wide = OneColumn(5, tsrfix::Col("S", tsrcode::String, 20000));
    wide.Columns.push_back(tsrfix::Col("T", tsrcode::String, 20000));
    EXPECT_EQ(ReasonOf([&] { MakeTableHeader(wide); }), 59);
    EXPECT_EQ(ReasonOf([] { MakeTableHeader(OneColumn(5, tsrfix::Col("X", tsrcode::Unused14))); }), 144);
}

// With a start of 100 the first row takes 100 and the counter moves to 101. The given 500 lifts it
// to 501, which the third row takes, leaving 502. The given 7 lies below the counter and is stored
// without changing it.
TEST(TTsrTableBuilder, AutoIncTakesTheCounterAndGivenValuesRaiseIt) {
    TsrTestDb db(TsrTestDb::Container);
    TTsrTableSpec spec = OneColumn(5, tsrfix::Col("Id", tsrcode::AutoInc));
    spec.Columns.push_back(tsrfix::Col("N", tsrcode::Integer));
    spec.AutoIncStart = 100;
    BuildTable(db.Fs(), spec, {{Variant(), Variant(1)}, {Variant(500), Variant(2)}, {Variant(), Variant(3)},
                               {Variant(7), Variant(4)}});
    db.Reopen();
    auto rows = tsrfix::ReadAllRows(db.Fs(), "T.dat");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0][0].AsInt64(), 100);
    EXPECT_EQ(rows[1][0].AsInt64(), 500);
    EXPECT_EQ(rows[2][0].AsInt64(), 501);
    EXPECT_EQ(rows[3][0].AsInt64(), 7);
    // The counter is checked in the table as well as in the rows: 502 and not 8, so a small value
    // given last does not pull it back.
    TTsrTableFiles f(db.Fs(), "T.dat");
    f.Open(true, false, "");
    EXPECT_EQ(f.Data().NextAutoInc(), 502);
}

TEST(TTsrTableBuilder, Level1IndexNamesBeyondFiveComeFromTheCompanionFile) {
    TsrTestDb db(TsrTestDb::Directory);
    TTsrTableSpec spec = OneColumn(1, tsrfix::Col("A", tsrcode::SmallInt));
    spec.Indexes = {"I1", "I2", "I3", "I4", "I5"};
    // No rows are needed, since this test looks at nothing but the header.
    BuildTable(db.Fs(), spec, {});
    // Claim seven indexes; the sixth and seventh are named in T.cin.
    {
        OsFile f(db.Folder() + "/T.dat", OpenMode::ReadWrite);
        // The count is a 16-bit number with the low byte first, so {7, 0} is seven.
        uint8_t count[2] = {7, 0};
        f.WriteAt(8, count, 2);  // after the record count, record size and column count
    }
    {
        // Names sit 12 bytes apart, each as a length byte followed by its characters: I6 starts at
        // 0 and I7 at 12. The rest stays zero.
        Bytes cin(130, 0);
        cin[0] = 2;
        cin[1] = 'I';
        cin[2] = '6';
        cin[12] = 2;
        cin[13] = 'I';
        cin[14] = '7';
        OsFile f(db.Folder() + "/T.cin", OpenMode::Create);
        f.WriteAt(0, cin.data(), cin.size());
    }
    TTsrTableFiles t(db.Fs(), "T.dat");
    t.Open(true, false, "");
    EXPECT_EQ(t.Header().Indexes, (std::vector<std::string>{"I1", "I2", "I3", "I4", "I5", "I6", "I7"}));
    // T.dat still claims seven indexes after the companion is gone. A second object opens the
    // table so that the header is read again.
    t.Close();
    std::filesystem::remove(db.Folder() + "/T.cin");
    TTsrTableFiles u(db.Fs(), "T.dat");
    u.Open(true, false, "");
    EXPECT_EQ(u.Header().Indexes.size(), 5u) << "without the companion the count is taken as 5";
}
