/*
 * Drives datasets through text commands and checks the returned flag, the dataset's state and what
 * reached the log and the message box. The tests run on small in-memory tables, mostly the three
 * rows from Three. LogReset clears the error flag, last error and log that the module shares
 * between tests. Hooks such as BeforePost raise errors on purpose, while ScriptedUiServices
 * supplies the answers and records the messages. The closing tests call PostPending and
 * DeleteAllRecords directly.
 */
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

std::unique_ptr<TestTable> Three(const std::string& cls = "TClientDataSet") {
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 10}}, cls);
    AddRow(*t, {1, "a"});
    AddRow(*t, {2, "b"});
    AddRow(*t, {3, "c"});
    // AddRow leaves the cursor on the row it posted, so this puts it back on record 1, where the
    // tests start.
    t->First();
    return t;
}

TEST(DataSetCommand, Moves) {
    LogReset log;
    auto t = Three();
    EXPECT_FALSE(DataSetCommand(*t, "first"));  // already at the beginning
    EXPECT_TRUE(DataSetCommand(*t, "next"));
    EXPECT_TRUE(DataSetCommand(*t, "NEXT"));
    EXPECT_EQ(t->FieldByName("Nr").AsInteger(), 3);
    EXPECT_FALSE(DataSetCommand(*t, "next"));  // moved onto the end flag
    EXPECT_FALSE(DataSetCommand(*t, "next"));
    // The cursor still stands on record 3 with the end reached, so last has nowhere to go; prior
    // then steps back to record 2.
    EXPECT_FALSE(DataSetCommand(*t, "last"));
    EXPECT_TRUE(DataSetCommand(*t, "prior"));
    EXPECT_TRUE(DataSetCommand(*t, "first"));
    EXPECT_FALSE(DataSetCommand(*t, "prior"));
    EXPECT_TRUE(DataSetCommand(*t, "Last"));
    EXPECT_EQ(t->FieldByName("Nr").AsInteger(), 3);
    EXPECT_FALSE(DataSetCommand(*t, "unknownword"));
    EXPECT_FALSE(DataSetCommand(*t, ""));
    // The pointer form takes a null dataset and answers false.
    EXPECT_FALSE(DataSetCommand(nullptr, "first"));
}

TEST(DataSetCommand, EditAndAppendWords) {
    LogReset log;
    auto empty = MakeTable({{"Nr", TFieldType::ftInteger}});
    // An empty table has no record to edit, so edit is refused and the state stays browse; editadd
    // starts a new record instead.
    EXPECT_FALSE(DataSetCommand(*empty, "edit"));
    EXPECT_EQ(empty->State(), TDataSetState::dsBrowse);
    EXPECT_TRUE(DataSetCommand(*empty, "editadd"));
    EXPECT_EQ(empty->State(), TDataSetState::dsInsert);
    EXPECT_TRUE(DataSetCommand(*empty, "cancel"));

    auto t = Three();
    EXPECT_TRUE(DataSetCommand(*t, "edit"));
    EXPECT_EQ(t->State(), TDataSetState::dsEdit);
    EXPECT_TRUE(DataSetCommand(*t, "update"));  // already editing
    EXPECT_TRUE(DataSetCommand(*t, "cancel"));
    for (const char* word : {"New", "NEW", "app", "append", "add", "neu"}) {
        ASSERT_TRUE(DataSetCommand(*t, word)) << word;
        EXPECT_EQ(t->State(), TDataSetState::dsInsert) << word;
        t->FieldByName("Nr").SetValue(Variant(9));
        EXPECT_TRUE(DataSetCommand(*t, "post"));
    }
    // Three starting rows plus one posted for each of the six words.
    EXPECT_EQ(t->RecordCount(), 9);
    EXPECT_TRUE(DataSetCommand(*t, "editnew"));  // not empty: edits
    EXPECT_EQ(t->State(), TDataSetState::dsEdit);
    DataSetCommand(*t, "cancel");
    t->Last();
    EXPECT_TRUE(DataSetCommand(*t, "insert"));
    t->FieldByName("Nr").SetValue(Variant(5));
    EXPECT_TRUE(DataSetCommand(*t, "post"));
    // Insert puts the new row before the current one. The cursor was on the last of nine rows,
    // index 8, so the new row takes index 8 and the old last row moves to 9; an append would have
    // landed at 9.
    EXPECT_EQ(Dump(*t)[8], "5|");
    t->ReadOnly = true;
    EXPECT_FALSE(DataSetCommand(*t, "edit"));
    EXPECT_FALSE(DataSetCommand(*t, "app"));
    EXPECT_FALSE(DataSetCommand(*t, "ins"));
    // Refused commands, such as those on the read-only table, leave no line in the log.
    EXPECT_TRUE(log.Lines().empty());
}

TEST(DataSetCommand, PostWords) {
    LogReset log;
    auto t = Three();
    EXPECT_TRUE(DataSetCommand(*t, "post"));  // nothing pending
    // With nothing pending, postx reports false where post reports true.
    EXPECT_FALSE(DataSetCommand(*t, "postx"));
    DataSetCommand(*t, "app");
    EXPECT_FALSE(DataSetCommand(*t, "postx"));  // a new record without values
    // The refused postx neither posts nor cancels, so a value can still be entered and the same
    // record posted.
    EXPECT_EQ(t->State(), TDataSetState::dsInsert);
    t->FieldByName("Nr").SetValue(Variant(4));
    EXPECT_TRUE(DataSetCommand(*t, "postx"));
    EXPECT_EQ(t->RecordCount(), 4);
}

TEST(DataSetCommand, ErrorsAreCaughtLoggedAndShown) {
    LogReset log;
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    auto t = Three();
    t->BeforePost = [](TDataSet&) { throw EDatabaseError("Feld fehlt"); };
    DataSetCommand(*t, "edit");
    t->FieldByName("Nr").SetValue(Variant(8));
    // The third argument asks for the error to be shown as well as logged.
    EXPECT_FALSE(DataSetCommand(*t, "post", true));
    EXPECT_TRUE(DBErrorFlag);
    EXPECT_EQ(LastDBError, "Feld fehlt");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Feld fehlt"}));
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Feld fehlt");
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtError);
    // The failed post left the record in edit state. A command that succeeds clears the flag and
    // the last error, but the log keeps its line.
    EXPECT_TRUE(DataSetCommand(*t, "cancel"));
    EXPECT_FALSE(DBErrorFlag);
    EXPECT_TRUE(LastDBError.empty());
    // Without showing, nothing more is shown.
    DataSetCommand(*t, "edit");
    t->FieldByName("Nr").SetValue(Variant(8));
    EXPECT_FALSE(DataSetCommand(*t, "post"));
    EXPECT_EQ(ui.Messages.size(), 1u);
    // Logging does not depend on showing: the log grows to two lines while the message count stays
    // at one.
    EXPECT_EQ(log.Lines().size(), 2u);
}

TEST(DataSetCommand, OtherExceptionsPassOn) {
    LogReset log;
    auto t = Three();
    t->BeforeScroll = [](TDataSet&) { throw std::logic_error("bug"); };
    // The command turns an EDatabaseError into false, but a logic_error is no database error and
    // must reach the caller.
    EXPECT_THROW(DataSetCommand(*t, "next"), std::logic_error);
}

TEST(DataSetCommand, DeleteAsksFirst) {
    LogReset log;
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    auto t = Three();
    ui.Answers = {mrNo};
    EXPECT_FALSE(DataSetCommand(*t, "del"));
    EXPECT_EQ(t->RecordCount(), 3);
    EXPECT_EQ(ui.LastMessage(), "Datensatz löschen?");
    EXPECT_EQ(ui.Messages.back().Buttons, mbYesNo);
    // Answering no gives false like a failure does, yet nothing is logged.
    EXPECT_TRUE(log.Lines().empty());
    ui.Answers = {mrYes};
    EXPECT_TRUE(DataSetCommand(*t, "del"));
    EXPECT_EQ(t->RecordCount(), 2);
    EXPECT_TRUE(DataSetCommand(*t, "del1"));
    // Both del calls asked, which makes two messages; del1 deleted without asking.
    EXPECT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"3|c"}));
    auto empty = MakeTable({{"Nr", TFieldType::ftInteger}});
    EXPECT_FALSE(DataSetCommand(*empty, "del1"));
}

TEST(DataSetCommand, OpenAndReopenKeepPosition) {
    LogReset log;
    auto t = Three();
    t->Close();
    EXPECT_FALSE(DataSetCommand(*t, "next"));  // closed
    EXPECT_TRUE(DataSetCommand(*t, "open"));
    t->Next();
    EXPECT_TRUE(DataSetCommand(*t, "reopen"));
    // Plain reopen goes back to the first record, while reopenx below returns to the record it was
    // on.
    EXPECT_EQ(t->FieldByName("Nr").AsInteger(), 1);
    t->Next();
    EXPECT_TRUE(DataSetCommand(*t, "reopenx"));
    EXPECT_EQ(t->FieldByName("Nr").AsInteger(), 2);
    EXPECT_TRUE(DataSetCommand(*t, "refresh"));
    EXPECT_TRUE(DataSetCommand(*t, "apost"));
    EXPECT_EQ(t->FieldByName("Nr").AsInteger(), 2);
}

// Counts opens so the "refreshx" rule (re-open for ADO datasets) shows.
class CountingTable : public TestTable {
public:
    int opens = 0;

protected:
    void InternalOpen() override {
        ++opens;
        TestTable::InternalOpen();
    }
};

TEST(DataSetCommand, RefreshxReopensAdoDatasetsOnly) {
    LogReset log;
    for (const char* cls : {"TADOTable", "TClientDataSet"}) {
        CountingTable t;
        // The two runs differ in the class name alone, so that name decides whether refreshx opens
        // the table again.
        t.Class = cls;
        t.FieldDefs().Add("Nr", TFieldType::ftInteger);
        t.CreateDataSet();
        AddRow(t, {1});
        AddRow(t, {2});
        t.Last();
        // Creating the table may already have counted an open, so the check uses the increase
        // during the command.
        int before = t.opens;
        EXPECT_TRUE(DataSetCommand(t, "refreshx"));
        EXPECT_EQ(t.opens - before, std::string(cls) == "TADOTable" ? 1 : 0) << cls;
        EXPECT_EQ(t.FieldByName("Nr").AsInteger(), 2) << cls;
    }
}

TEST(DataSetCommandPostPending, PostsCancelsAndRaises) {
    auto t = Three();
    // No edit is pending, so there is nothing to post and the result is false.
    EXPECT_FALSE(PostPending(*t, true, false));
    t->Edit();
    t->FieldByName("Nr").SetValue(Variant(7));
    EXPECT_TRUE(PostPending(*t, true, false));
    t->BeforePost = [](TDataSet&) { throw EDatabaseError("nein"); };
    t->Edit();
    t->FieldByName("Nr").SetValue(Variant(8));
    // With the second argument true, a failed post cancels the edit, which returns the dataset to
    // browse.
    EXPECT_FALSE(PostPending(*t, true, false));
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
    t->Edit();
    t->FieldByName("Nr").SetValue(Variant(8));
    // With the third argument true instead, the error reaches the caller and the edit stays open
    // with its value.
    EXPECT_THROW(PostPending(*t, false, true), EDatabaseError);
    EXPECT_EQ(t->State(), TDataSetState::dsEdit);
}

TEST(DataSetCommandDeleteAllRecords, StepsOverUndeletableRecords) {
    LogReset log;
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    auto t = Three();
    t->BeforeDelete = [](TDataSet& ds) {
        if (ds.FieldByName("Nr").AsInteger() == 2) throw EDatabaseError("gesperrt");
    };
    // Record 2 refuses deletion and is stepped over, so records 1 and 3 go and the count is 2. The
    // second argument asks for the closing message.
    EXPECT_EQ(DeleteAllRecords(t.get(), true), 2);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"2|b"}));
    EXPECT_EQ(ui.LastMessage(), "2 gelöscht");
    EXPECT_EQ(DeleteAllRecords(nullptr), 0);
    t->ReadOnly = true;
    EXPECT_EQ(DeleteAllRecords(t.get()), 0);
}

}  // namespace
