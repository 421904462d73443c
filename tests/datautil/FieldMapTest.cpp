/*
 * Exercises the field map syntax that the exports rely on: splitting a map into entries, excluding
 * fields, and taking single entries apart into source, target, heading and value. A table-driven
 * test covers the splitting; the others cover names with blanks, closed datasets and the entry
 * parser.
 */
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

// Joins the entries with commas so that an empty entry stays visible as ",,".
std::string Entries(TDataSet& ds, const std::string& map) {
    std::vector<std::string> list;
    SplitFieldMap(ds, list, map);
    std::string out;
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i];
    return out;
}

struct MapCase {
    const char* map;
    const char* entries;
};

class FieldMapSplit : public ::testing::TestWithParam<MapCase> {};

TEST_P(FieldMapSplit, GivesTheEntries) {
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20},
                        {"Von", TFieldType::ftDate}, {"Bis", TFieldType::ftDate}});
    EXPECT_EQ(Entries(*t, GetParam().map), GetParam().entries) << GetParam().map;
}

// An empty map equals "*". An exclusion must match the case: "-Name" removes the field, "-name"
// removes nothing. Duplicates are dropped regardless of case, so "Name;Nr;name" gives two entries.
// Unknown names stay, and so does the empty entry in "Nr;;Name".
INSTANTIATE_TEST_SUITE_P(
    Maps, FieldMapSplit,
    ::testing::Values(MapCase{"*", "Nr,Name,Von,Bis"}, MapCase{"", "Nr,Name,Von,Bis"},
                      MapCase{"*,Von->Start,Bis->End", "Nr,Name,Von,Bis,Von->Start,Bis->End"},
                      MapCase{"*,-Name", "Nr,Von,Bis"}, MapCase{"*,-name", "Nr,Name,Von,Bis"},
                      MapCase{"Name;Nr;name", "Name,Nr"}, MapCase{"SUVA->UVG", "SUVA->UVG"},
                      MapCase{"Status=1", "Status=1"}, MapCase{"Nr|*", "Nr,Name,Von,Bis"},
                      MapCase{"Nr\tName=x", "Nr,Name=x"}, MapCase{"A<br>B", "A,B"},
                      MapCase{"Nr;;Name", "Nr,,Name"}, MapCase{"*;-Von;-Bis", "Nr,Name"}));

TEST(FieldMap, NamesWithBlanksAreWrappedAndMatchNothing) {
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Mein Feld", TFieldType::ftString, 10}});
    EXPECT_EQ(FieldNamesText(*t), "Nr; Mein  Feld ");
    // The name is wrapped in blanks and its inner blank is doubled.
    EXPECT_EQ(Entries(*t, "*,X"), "Nr, Mein  Feld ,X");
}

TEST(FieldMap, ClosedDatasetWithStarRaises) {
    TClientDataSet ds;
    ds.FieldDefs().Add("A", TFieldType::ftInteger);
    std::vector<std::string> list;
    EXPECT_THROW(SplitFieldMap(ds, list, "*"), EDatabaseError);
    SplitFieldMap(ds, list, "A,B");  // no "*": the dataset is not needed
    EXPECT_EQ(list.size(), 2u);
}

TEST(FieldMap, FieldListTextJoinsWithComma) {
    auto t = MakeTable({{"A", TFieldType::ftInteger}, {"B", TFieldType::ftInteger}});
    EXPECT_EQ(FieldListText(*t, "*;B->C"), "A,B,B->C");
}

TEST(FieldMap, ParseCopyEntryForms) {
    // Only the first "=" separates name from value, so the value may contain more of them.
    CopyEntry e = ParseCopyEntry("Src->Dst=a=b");
    EXPECT_EQ(e.Name, "Src->Dst");
    EXPECT_EQ(e.Value, "a=b");
    EXPECT_TRUE(e.HasValue);
    EXPECT_EQ(e.Source, "Src");
    EXPECT_EQ(e.Target, "Dst");
    e = ParseCopyEntry("Name");
    EXPECT_FALSE(e.HasValue);
    EXPECT_EQ(e.Source, "Name");
    EXPECT_EQ(e.Target, "Name");
    // Case is ignored and the first entry that has a value wins: the bare "A" is passed over and
    // "a=1" gives 1.
    EXPECT_EQ(CopyEntryValue({"A", "a=1", "A=2"}, "A"), "1");
    EXPECT_EQ(EntryHeading("Name->Kunde"), "Kunde");
    EXPECT_EQ(EntrySourceField("Name->Kunde"), "Name");
}

}  // namespace
