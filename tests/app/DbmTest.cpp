// The data module's event handlers: the table list after a connect, the
// retry of an edit that another process changed, and CloseAll.
#include <gtest/gtest.h>

#include "app/core/Schemas.h"
#include "app/core/dbm1.h"
#include "datautil/DBModState.h"
#include "support/TempDir.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/writer/TTsrTableBuilder.h"

using namespace traxel;

namespace {

// Builds a compound file with one table per name, each holding an Integer column Nr and a single
// record with the value 1. An empty list gives a valid file without tables.
void WriteDatabase(const std::string& path, const std::vector<std::string>& tables) {
    CreateCompoundFile(path);
    TfsCompoundFileIntf cf(path, false, false);
    cf.Open();
    for (const std::string& t : tables) {
        TTsrTableSpec spec;
        spec.TableName = t;
        TTsrColumnSpec nr;
        nr.Name = "Nr";
        nr.TypeCode = tsrcode::Integer;
        spec.Columns = {nr};
        BuildTable(&cf, spec, {{Variant(1)}});
    }
    // Closed here so that the data module can open the same path on its own afterwards.
    cf.Close();
}

TEST(Dbm, ConnectRefillsTheTableListInEngineOrder) {
    TempDir dir;
    WriteDatabase(dir.File("a.tsrd"), {"Kunden", "Artikel", "Version"});
    WriteDatabase(dir.File("empty.tsrd"), {});
    Tdbm dbm;
    TStringList list;
    // This entry shows that a connect replaces the list: if names were only appended, the size
    // would be 4, not 3.
    list.Add("stale");
    dbm.SetTableList(&list);
    dbm.TsrDatabase.Location = dir.File("a.tsrd");
    dbm.TsrDatabase.Open();
    // The expected order comes from the engine itself, since it need not be the order of creation.
    std::vector<std::string> engine;
    dbm.TsrDatabase.GetTableNames(engine);
    EXPECT_EQ(list.Lines, engine);
    EXPECT_EQ(list.Lines.size(), 3u);
    dbm.CloseAll();
    EXPECT_FALSE(dbm.TsrDatabase.Connected());
    EXPECT_EQ(list.Lines.size(), 3u);  // kept after the disconnect
    dbm.TsrDatabase.Location = dir.File("empty.tsrd");
    dbm.TsrDatabase.Open();
    EXPECT_TRUE(list.Lines.empty());
    // The list is declared after dbm and so is destroyed first; the pointer must be cleared before
    // that.
    dbm.SetTableList(nullptr);
}

// Only the engine's error -4 with a blank on both sides is retried, after a
// refresh; a record that stays changed does not retry for ever.
TEST(Dbm, EditErrorRetriesOnlyTheModifiedByOtherProcessError) {
    TempDir dir;
    Tdbm dbm;
    dbm.QdrDatabase.SetDatabaseFileName(dir.File("t.qdr"));
    dbm.QdrDatabase.CreateDatabase();
    dbm.CreaKVT.Execute();
    dbm.QdrTab1.SetTableName("Status");
    dbm.QdrTab1.Open();
    struct Case {
        std::string message;
        TDataAction expected;
    };
    // Only the first message contains " -4 ". The second ends right after the 4, the third has a 0
    // there, and the fourth has no blank before the minus.
    for (const Case& c : {Case{"Record was modified by other process # -4 (Status)", TDataAction::daRetry},
                          Case{"Record was modified # -4", TDataAction::daFail},
                          Case{"Error # -40 (Status)", TDataAction::daFail},
                          Case{"Error #-4 (Status)", TDataAction::daFail}}) {
        EDatabaseError e(c.message);
        // Starting from daFail means that a daRetry can only come from the handler.
        TDataAction action = TDataAction::daFail;
        dbm.QdrTab1EditError(dbm.QdrTab1, e, action);
        EXPECT_EQ(action, c.expected) << c.message;
    }
    // The trailing blank matters: without it the first call would fail and retries would stay 0.
    EDatabaseError held("Record was modified by other process # -4 ");
    int retries = 0;
    for (;;) {
        TDataAction action = TDataAction::daFail;
        dbm.QdrTab1EditError(dbm.QdrTab1, held, action);
        if (action != TDataAction::daRetry) break;
        // Ends the test at the first retry beyond the limit, so a handler that never gives up
        // cannot hang it.
        ASSERT_LE(++retries, Tdbm::kMaxEditRetries);
    }
    // The retry granted in the first case above does not count against this run, which still gets
    // the full number.
    EXPECT_EQ(retries, Tdbm::kMaxEditRetries);
    dbm.CloseAll();
    EXPECT_FALSE(dbm.QdrTab1.Active());
    EXPECT_FALSE(dbm.QdrDatabase.Connected());
}

}  // namespace
