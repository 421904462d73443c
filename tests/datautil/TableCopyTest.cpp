/*
 * Pins down how CopyRecords moves rows between two tables. A count of 0 copies the whole source, a
 * positive count starts at the current record, and -1 fills one record and leaves it open for the
 * caller to post. The map selects, renames, excludes or sets fields; key fields turn an append
 * into an update where a match exists. The result counts records written, while refused ones go to
 * the log and do not stop the copy.
 */
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

// Three records with distinct values in each column, so that a dump shows which record and which
// column a value came from.
std::unique_ptr<TestTable> Source() {
    auto s = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20},
                        {"Von", TFieldType::ftInteger}, {"Bemerkung", TFieldType::ftString, 20}});
    AddRow(*s, {1, "Meier", 10, "a"});
    AddRow(*s, {2, "Huber", 20, "b"});
    AddRow(*s, {3, "Keller", 30, "c"});
    return s;
}

TEST(TableCopy, CopiesEveryRecordByName) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20}, {"Extra", TFieldType::ftString, 5}});
    // Moves off the first record on purpose: a full copy starts at the beginning wherever the
    // cursor stands, so the result is 3 and not 1.
    s->Last();
    EXPECT_EQ(CopyRecords(*s, *t), 3);
    // Fields are paired by name. Extra has no counterpart and stays null; Von and Bemerkung have
    // no place in the target and are dropped.
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1|Meier|", "2|Huber|", "3|Keller|"}));
    EXPECT_TRUE(log.Lines().empty());
    // The copy must leave controls enabled in both tables, or attached views would stay frozen.
    EXPECT_FALSE(s->ControlsDisabled());
    EXPECT_FALSE(t->ControlsDisabled());
}

TEST(TableCopy, RenameAndPlainEntryOfMissingField) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Start", TFieldType::ftInteger}});
    // The star alone would fill only Nr, the one name both tables share. The arrow adds Von under
    // its new name, so record 1 gives 1|10.
    EXPECT_EQ(CopyRecords(*s, *t, "*,Von->Start"), 3);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1|10", "2|20", "3|30"}));
}

TEST(TableCopy, ExclusionComparesLetterCase) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Bemerkung", TFieldType::ftString, 20}});
    CopyRecords(*s, *t, "*,-Bemerkung");
    EXPECT_EQ(Dump(*t)[0], "1|");
    auto t2 = MakeTable({{"Nr", TFieldType::ftInteger}, {"Bemerkung", TFieldType::ftString, 20}});
    // The exclusion in small letters does not match Bemerkung, so the star still copies it and the
    // value a arrives.
    CopyRecords(*s, *t2, "*,-bemerkung");
    EXPECT_EQ(Dump(*t2)[0], "1|a");
}

TEST(TableCopy, ConstantOnlyMap) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Status", TFieldType::ftInteger}});
    EXPECT_EQ(CopyRecords(*s, *t, "Status=1"), 3);
    // No entry names Nr, so it stays null although both tables have it. The constant is written
    // once for every source record.
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"|1", "|1", "|1"}));
}

TEST(TableCopy, SingleEntryWithoutSeparator) {
    LogReset log;
    auto s = MakeTable({{"SUVA", TFieldType::ftString, 5}});
    AddRow(*s, {"x"});
    auto t = MakeTable({{"UVG", TFieldType::ftString, 5}});
    // The map has no comma, yet the arrow must be taken as a rename and not as part of a field
    // name.
    EXPECT_EQ(CopyRecords(*s, *t, "SUVA->UVG"), 1);
    EXPECT_EQ(Dump(*t)[0], "x");
}

// A source row equal to the target's initial values (all empty, or equal to
// the declared default) is still a row and must arrive.
TEST(TableCopy, AppendedRecordEqualToInitialValuesIsPosted) {
    LogReset log;
    auto s = MakeTable({{"Nr", TFieldType::ftInteger}, {"Ort", TFieldType::ftString, 10}});
    AddRow(*s, {Variant::Null(), Variant::Null()});
    AddRow(*s, {Variant::Null(), "Bern"});
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Ort", TFieldType::ftString, 10}});
    // A new target record starts with Bern. The first source row must overwrite that with null,
    // giving a bare bar; the second equals the default, so it changes nothing and must be posted
    // all the same.
    t->Defaults = {{"Ort", Variant("Bern")}};
    EXPECT_EQ(CopyRecords(*s, *t), 2);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"|", "|Bern"}));
    // All fields empty in source and target: no entry changes a value.
    auto plain = MakeTable({{"Nr", TFieldType::ftInteger}, {"Ort", TFieldType::ftString, 10}});
    s->First();
    EXPECT_EQ(CopyRecords(*s, *plain, "", 1), 1);
    EXPECT_EQ(plain->RecordCount(), 1);
}

TEST(TableCopy, KeyUpdateThatChangesNothingIsNotCounted) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20}});
    AddRow(*t, {1, "Meier"});
    AddRow(*t, {2, "Alt"});
    // Record 1 is equal (not counted), record 2 is updated, record 3 appended.
    EXPECT_EQ(CopyRecords(*s, *t, "Nr,Name", 0, "Nr"), 2);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1|Meier", "2|Huber", "3|Keller"}));
    // Finding record 1 unchanged must not leave it open for editing.
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
}

TEST(TableCopy, TwoKeyFields) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Von", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20}});
    AddRow(*t, {2, 20, "Alt"});
    AddRow(*t, {3, 99, "Alt"});
    EXPECT_EQ(CopyRecords(*s, *t, "", 0, "Nr;Von"), 3);
    // Both key fields have to match. 2/20 is found and updated; 3/99 shares only Nr with the
    // source's 3/30, so it stays as it is and 3/30 is appended. One update and two appends make 3.
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"2|20|Huber", "3|99|Alt", "1|10|Meier", "3|30|Keller"}));
}

TEST(TableCopy, MissingKeyFieldAppends) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}});
    AddRow(*t, {1});
    // Neither key field exists, so no record can be matched and all three are appended, even Nr 1,
    // which the target already holds: 1 + 3 = 4.
    EXPECT_EQ(CopyRecords(*s, *t, "", 0, "Gibts,Nicht"), 3);
    EXPECT_EQ(t->RecordCount(), 4);
}

TEST(TableCopy, AutoIncKeepsGeneratedValueUnlessCopyAutoInc) {
    LogReset log;
    auto s = MakeTable({{"ID", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 10}});
    AddRow(*s, {7, "a"});
    auto t = MakeTable({{"ID", TFieldType::ftAutoInc}, {"Name", TFieldType::ftString, 10}});
    CopyRecords(*s, *t);
    // The source offers 7, but the target's auto-increment field generates its own 1001.
    EXPECT_EQ(Dump(*t)[0], "1001|a");
    // This switch lies outside both tables and affects each later copy while it is set; now the 7
    // is written as it stands.
    CopyAutoInc = true;
    CopyRecords(*s, *t);
    EXPECT_EQ(Dump(*t)[1], "7|a");
}

TEST(TableCopy, CountMinusOneLeavesOneRecordPending) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20}});
    s->First();
    s->Next();
    // Nothing is posted, hence 0 although the fields are filled. The record stays in the insert
    // state and the caller has to Post or Cancel it.
    EXPECT_EQ(CopyRecords(*s, *t, "", -1), 0);
    EXPECT_EQ(t->State(), TDataSetState::dsInsert);
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Huber");
    t->Post();
    AddRow(*t, {3, "Keller"});
    // The key is found in the target this time, so the existing record is opened for editing
    // instead of a new one being inserted. The constant Neu takes the place of the source's name.
    EXPECT_EQ(CopyRecords(*s, *t, "Nr,Name=Neu", -1, "Nr"), 0);
    EXPECT_EQ(t->State(), TDataSetState::dsEdit);
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Neu");
}

TEST(TableCopy, PositiveCountStartsAtCurrentAndStopsAtTheEnd) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}});
    s->First();
    s->Next();
    EXPECT_EQ(CopyRecords(*s, *t, "", 1), 1);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"2"}));
    // Sets the start again, as a positive count runs from wherever the source stands.
    s->First();
    s->Next();
    // Asking for more records than are left does not copy the last one twice.
    EXPECT_EQ(CopyRecords(*s, *t, "", 5), 2);
    // The first 2 comes from the earlier call; the request for 5 adds only records 2 and 3.
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"2", "2", "3"}));
}

TEST(TableCopy, EmptySourceCopiesNothing) {
    LogReset log;
    auto s = MakeTable({{"Nr", TFieldType::ftInteger}});
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}});
    // Covers each kind of count. Even -1 must not open an empty record when there is nothing to
    // copy.
    for (int count : {0, 1, 3, -1}) EXPECT_EQ(CopyRecords(*s, *t, "", count), 0) << count;
    EXPECT_EQ(t->RecordCount(), 0);
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
}

TEST(TableCopy, FailingPostIsLoggedOnceAndTheCopyGoesOn) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20}});
    // Refuses only the second record, so the dump shows whether the third is still tried.
    t->BeforePost = [](TDataSet& ds) {
        if (ds.FieldByName("Nr").AsInteger() == 2) throw EDatabaseError("Key violation");
    };
    EXPECT_EQ(CopyRecords(*s, *t), 2);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Key violation"}));
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1|Meier", "3|Keller"}));
    // The error is reported through the log alone and does not linger in this global after the
    // copy.
    EXPECT_TRUE(LastDBError.empty());
}

TEST(TableCopy, UnwritableValueSkipsOnlyThatField) {
    LogReset log;
    auto s = MakeTable({{"Nr", TFieldType::ftString, 5}, {"Name", TFieldType::ftString, 20}});
    AddRow(*s, {"abc", "Meier"});
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20}});
    // The text abc cannot become an integer, so Nr stays null. The record still counts as copied
    // and nothing is logged, in contrast to a post that fails.
    EXPECT_EQ(CopyRecords(*s, *t), 1);
    EXPECT_EQ(Dump(*t)[0], "|Meier");
    EXPECT_TRUE(log.Lines().empty());
}

TEST(TableCopy, ReadOnlyTargetLogsEveryRecord) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}});
    t->ReadOnly = true;
    EXPECT_EQ(CopyRecords(*s, *t), 0);
    // Each record is refused by itself, giving one line per source record and no exception.
    EXPECT_EQ(log.Lines().size(), 3u);
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
}

TEST(TableCopy, ClosedSourceRaisesToTheCaller) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}});
    s->Close();
    // A closed source is no refusal of a single record: the error reaches the caller and the
    // target's controls must still be enabled afterwards.
    EXPECT_THROW(CopyRecords(*s, *t), EDatabaseError);
    EXPECT_FALSE(t->ControlsDisabled());
}

TEST(TableCopy, PendingTargetRecordIsPostedFirst) {
    LogReset log;
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}});
    t->Append();
    t->FieldByName("Nr").SetValue(Variant(99));
    EXPECT_EQ(CopyRecords(*s, *t), 3);
    // The open record with 99 is kept and posted, but the result of 3 counts only the copied ones.
    EXPECT_EQ(t->RecordCount(), 4);
}

TEST(TableCopy, LogCanBeRedirected) {
    LogReset log;
    TStringList mine;
    SetDBLog(&mine);
    auto s = Source();
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}});
    t->ReadOnly = true;
    CopyRecords(*s, *t);
    // Detaches the list before it goes out of scope, because the log was given the address of this
    // local object.
    SetDBLog(nullptr);
    EXPECT_EQ(mine.Count(), 3);
    EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
