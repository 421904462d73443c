// Reading rows aside: a grid fills its rows by position without moving the
// user's record, touching a record being edited, or notifying controls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TClientDataSet.h"

using namespace traxel;

namespace {

// Counts each event whatever its kind, so a count of zero shows that the dataset notified its
// observers of nothing at all.
class CountingObserver : public TDataSetObserver {
public:
    void DataSetEvent(TDataSet&, TDataEvent) override { ++Events; }
    int Events = 0;
};

// Rows are appended in ascending order, so position p, counted from 0, holds Nr p + 1: position
// 500 holds 501.
std::unique_ptr<TClientDataSet> Numbers(int count) {
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add("Nr", TFieldType::ftInteger);
    ds->FieldDefs().Add("Name", TFieldType::ftString, 20);
    ds->CreateDataSet();
    for (int i = 1; i <= count; ++i) {
        ds->Append();
        ds->Fields(0).SetValue(Variant(i));
        ds->Fields(1).SetValue(Variant("N" + std::to_string(i)));
        ds->Post();
    }
    return ds;
}

// The callback reads the field through the dataset itself, so during each call the dataset has to
// answer for the visited row. The row argument must be the absolute position in the view, rising
// by one from first, and the result must equal the number of calls.
std::vector<int> ReadAside(TDataSet& ds, int first, int count) {
    std::vector<int> seen;
    int visited = ds.ReadRowsAside(first, count, [&](int row) {
        EXPECT_EQ(row, first + int(seen.size()));
        seen.push_back(int(ds.FieldByName("Nr").AsInteger()));
    });
    EXPECT_EQ(visited, int(seen.size()));
    return seen;
}

struct RowsCase {
    bool filtered;
    int first;
    int count;
    std::vector<int> expected;
};

TEST(TDataSetReadRowsAside, VisitsThePositionsOfTheViewAndLeavesTheRecord) {
    // Unfiltered the client dataset reaches a position in one step; with a
    // filter (odd numbers) the view is walked from its nearer end.
    const RowsCase cases[] = {
        {false, 0, 3, {1, 2, 3}},  {false, 998, 5, {999, 1000}}, {false, 500, 2, {501, 502}},
        {false, 1000, 2, {}},      {true, 0, 2, {1, 3}},         {true, 498, 4, {997, 999}},
        {true, 250, 1, {501}},
    };
    // With the filter, position p holds 2p + 1 and 1000 records leave 500 positions. A start at
    // 498 therefore gives 997 and 999 and ends there, although four rows were asked for.
    for (const RowsCase& c : cases) {
        auto ds = Numbers(1000);
        if (c.filtered) {
            ds->OnFilterRecord = [](TDataSet& d) { return d.FieldByName("Nr").AsInteger() % 2 == 1; };
            ds->SetFiltered(true);
        }
        ds->First();
        // Stands on Nr 7, or on 13 with the filter, away from both ends, so that a Bof or Eof flag
        // left over from the reading would show.
        ds->MoveBy(6);
        const std::string here = ds->GetBookmark();
        const int nr = int(ds->FieldByName("Nr").AsInteger());
        CountingObserver observer;
        ds->AddObserver(&observer);
        EXPECT_EQ(ReadAside(*ds, c.first, c.count), c.expected) << c.filtered << " " << c.first;
        EXPECT_EQ(ds->GetBookmark(), here);
        EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), nr);
        EXPECT_FALSE(ds->Bof());
        EXPECT_FALSE(ds->Eof());
        EXPECT_EQ(observer.Events, 0);
        ds->RemoveObserver(&observer);
    }
}

TEST(TDataSetReadRowsAside, RecordBeingEditedKeepsItsChanges) {
    auto ds = Numbers(10);
    ds->Last();
    ds->Edit();
    ds->FieldByName("Name").SetAsString("geändert");
    // Last put the edit on position 9, so this range runs across the very record being edited.
    EXPECT_EQ(ReadAside(*ds, 8, 5), (std::vector<int>{9, 10}));
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds->FieldByName("Name").AsString(), "geändert");
    ds->Post();
    ds->Last();
    EXPECT_EQ(ds->FieldByName("Name").AsString(), "geändert");
    EXPECT_EQ(ds->RecordCount(), 10);
}

}  // namespace
