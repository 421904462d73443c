// Restructuring edge cases: records that collide on a unique index of the
// new table are left out, a stopped copy leaves the old table as it was,
// and the column pairing rules.
#include <gtest/gtest.h>

#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/restructure/TsrRestructureColumns.h"
#include "tsr/restructure/TsrRestructureFiles.h"
#include "tsr/restructure/TsrRestructureTable.h"

using namespace traxel;
using tsrfix::Col;

namespace {

// Two records carry the AutoInc value 5, which the AutoInc index of the
// rebuilt table holds only once.
void BuildDuplicateIds(TfsFileSystem* fs) {
    TTsrTableSpec s;
    s.TableName = "Dup";
    s.Level = 4;
    s.Columns = {Col("Id", tsrcode::AutoInc), Col("Name", tsrcode::String, 10)};
    // The build itself accepts the repeated Id, which is what gives the later rebuild a collision
    // to deal with.
    BuildTable(fs, s, {{Variant(1), Variant("a")}, {Variant(5), Variant("b")}, {Variant(5), Variant("c")},
                       {Variant(7), Variant("d")}});
}

TEST(TsrRestructureTableEdge, RecordCollidingOnAUniqueIndexIsLeftOut) {
    tsrfix::TsrTestDb fixture(tsrfix::TsrTestDb::Directory);
    BuildDuplicateIds(fixture.Fs());
    // The fixture lets go of its files before the database component opens the same folder.
    fixture.Shut();
    TTsrDatabase db;
    db.DatabaseName = "DupDb";
    db.Location = fixture.Folder();
    TTsrTable t;
    t.Database = &db;
    t.TableName = "Dup";
    t.Open();
    ASSERT_EQ(t.RecordCount(), 4);
    // No definition was changed, yet the table is still rebuilt and its AutoInc index filled
    // record by record.
    t.AlterTable();
    std::vector<std::string> names;
    for (t.First(); !t.Eof(); t.Next()) names.push_back(t.FieldByName("Name").AsString());
    // The first record with Id 5 stays and the later one is dropped, so "b" survives and "c" does
    // not.
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "d"}));
}

TEST(TsrRestructureTableEdge, StoppedCopyLeavesTheOldTable) {
    tsrfix::TsrTestDb fixture(tsrfix::TsrTestDb::Directory);
    BuildDuplicateIds(fixture.Fs());
    // Read before the restructuring starts, as the reference for the comparison at the end.
    const auto before = tsrfix::ReadAllRows(fixture.Fs(), "Dup.dat");
    TTsrRestructureRequest r;
    r.TableName = "Dup";
    r.TableLevel = 4;
    // The first number of an entry is the column of the old table that feeds it, so 1 and 2 keep
    // both columns in place.
    r.Fields = {{1, "Id", tsrcode::AutoInc, 0, "", "Id", 1}, {2, "Name", tsrcode::String, 32, "", "", 10}};
    int calls = 0;
    try {
        // Called with the number of records done so far. Returning false stops the copy, here as
        // soon as two are reported.
        RestructureTable(fixture.Fs(), "Dup.dat", fixture.Folder(), "", r, [&](int32_t done, int32_t) {
            ++calls;
            return done < 2;
        });
        FAIL() << "stopped copy reported success";
    } catch (const ETsrEngine& e) {
        // A stopped copy comes out as an engine error with a positive reason, so a caller cannot
        // take it for a finished one.
        EXPECT_GT(e.Reason, 0);
    }
    EXPECT_GE(calls, 2);
    // The copy is built under the table name with its first letter replaced by a tilde, "~up" for
    // "Dup". After a stop nothing may remain under that name.
    EXPECT_FALSE(TableFileExists(fixture.Fs(), "~up.dat"));
    const auto after = tsrfix::ReadAllRows(fixture.Fs(), "Dup.dat");
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        for (size_t c = 0; c < after[i].size(); ++c) EXPECT_TRUE(tsrfix::SameValue(after[i][c], before[i][c]));
}

TEST(TsrRestructureTableEdge, StaleTemporaryTableIsReplaced) {
    tsrfix::TsrTestDb fixture(tsrfix::TsrTestDb::Directory);
    BuildDuplicateIds(fixture.Fs());
    TTsrTableSpec stale;
    stale.TableName = "~up";
    stale.Level = 4;
    stale.Columns = {Col("X", tsrcode::Integer)};
    // Takes up the temporary name beforehand, with a different column, as a leftover of an earlier
    // run would. The restructuring must neither fail on it nor mix it into its result.
    BuildTable(fixture.Fs(), stale, {{Variant(1)}});
    TTsrRestructureRequest r;
    r.TableName = "Dup";
    r.TableLevel = 5;
    // Name is fed from old column 2, while source 0 marks a column without a predecessor. Id is
    // missing from the list and is thereby dropped.
    r.Fields = {{2, "Name", tsrcode::String, 32, "", "", 10}, {0, "Neu", tsrcode::Integer, 32, "", "", 0}};
    RestructureTable(fixture.Fs(), "Dup.dat", fixture.Folder(), "", r);
    const auto rows = tsrfix::ReadAllRows(fixture.Fs(), "Dup.dat");
    ASSERT_EQ(rows.size(), 4u);  // no AutoInc column any more: nothing collides
    for (const auto& row : rows) {
        // Two columns show that the result comes from the request; the leftover table had only
        // one.
        ASSERT_EQ(row.size(), 2u);
        // Nothing feeds "Neu", so it stays empty in every copied record.
        EXPECT_TRUE(row[1].IsClear());
    }
    EXPECT_FALSE(TableFileExists(fixture.Fs(), "~up.dat"));
}

TEST(TsrRestructureTableEdge, ColumnPairing) {
    struct P {
        uint8_t New, Old;
        bool Feeds;
    };
    // The new type comes first, so the first entry reads "String fed from Integer". Direction
    // matters: a Time feeds a DateTime but not a Date. A Blob exchanges nothing with a String
    // either way, and a Relation does not even feed another Relation.
    const P cases[] = {
        {tsrcode::String, tsrcode::Integer, true},  {tsrcode::Integer, tsrcode::String, true},
        {tsrcode::Float, tsrcode::SmallInt, true},  {tsrcode::Integer, tsrcode::Float, true},
        {tsrcode::Date, tsrcode::DateTime, true},   {tsrcode::DateTime, tsrcode::Time, true},
        {tsrcode::Date, tsrcode::Time, false},      {tsrcode::Blob, tsrcode::String, false},
        {tsrcode::String, tsrcode::Blob, false},    {tsrcode::Relation, tsrcode::Relation, false},
        {tsrcode::Blob, tsrcode::Blob, true},       {tsrcode::Memo, tsrcode::WideString, true},
    };
    for (const P& p : cases) EXPECT_EQ(ColumnCanFeed(p.New, p.Old), p.Feeds) << int(p.New) << " from " << int(p.Old);
    // Here the old type comes before the new one, the reverse of ColumnCanFeed.
    EXPECT_EQ(ConvertColumnValue(Variant(42), tsrcode::Integer, tsrcode::String).AsString(), "42");
    // A fraction is rounded to the nearest integer, not cut off, which would give 2.
    EXPECT_EQ(ConvertColumnValue(Variant(2.6), tsrcode::Float, tsrcode::Integer).AsInt64(), 3);
    // The pairing allows String to Integer as a whole; a single text that is no number becomes
    // null instead of ending the copy with an error.
    EXPECT_TRUE(ConvertColumnValue(Variant("kein Wert"), tsrcode::String, tsrcode::Integer).IsNull());
}

}  // namespace
