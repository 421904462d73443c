// ALTER TABLE on a file that another real process uses: the altering
// process keeps the old table to itself from before the first record is
// copied until the old table is dropped, so no record another client stores
// in between can be left out of the copy and go with the old table. An open
// that waits for the table meanwhile gets the new table with every record;
// afterwards the trees and counters are whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/OsFile.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/dataset/QdrTableIntegrity.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/QdrLockRetry.h"
#include "qdr/multiuser/ChildProcess.h"
#include "qdr/multiuser/CommitPause.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

// A child that hangs is ended by the system after this many seconds.
constexpr unsigned kChildTimeLimit = 60;

using ::qdrtest::NativeErrorOf;

void RunScript(const std::string& databaseName, const std::string& script) {
    TQdrQuery q;
    q.SetDatabaseName(databaseName);
    q.SetSQLText(script);
    q.Execute();
}

TQdrDatabase& OpenDatabase(TQdrDatabase& db, const std::string& path) {
    db.SetDatabaseName("altertable");
    db.SetDatabaseFileName(path);
    db.MaxConnections = 10;
    db.MultiUser = true;
    return db;
}

std::vector<std::string> FieldNames(TQdrDiskTableData& t) {
    std::vector<std::string> names;
    for (int i = 0; i < t.FieldDefs().Count(); ++i) names.push_back(t.FieldDefs()[i].Name);
    return names;
}

class TQdrDDLAlterTableProcess : public ::testing::Test {
protected:
    void TearDown() override {
        SetIoFaultHook({});
        SetCommitHook({});
        SetLockRetryLimitForTests(0, 0);
    }
    TempDir dir_;
    std::string path_ = dir_.File("alter.qdb");
};

TEST_F(TQdrDDLAlterTableProcess, NoOtherProcessGetsAtTheTableBetweenCopyAndDrop) {
    {
        TQdrDatabase db;
        OpenDatabase(db, path_).CreateDatabase();
        RunScript("altertable",
                  "CREATE TABLE T (Nr AUTOINC, Name VARCHAR(20), Notiz MEMO, PRIMARY KEY (Nr), INDEX (Name));"
                  "INSERT INTO T (Name, Notiz) VALUES ('a', 'kurz'), ('b', '" +
                      std::string(6000, 'x') + "'), ('c', NULL);");
        db.Close();
    }
    const std::vector<std::string> before = qdrtest::CheckTableIntegrity(path_, "T").Rows;

    // The child alters T and stops at the first commit inside the
    // statement (the new structure's table made); it goes on when the
    // parent says so.
    qdrtest::ChildProcess alterer([&](const qdrtest::ChildProcess::Channel& ch) {
        ::alarm(kChildTimeLimit);
        TQdrDatabase db;
        OpenDatabase(db, path_).Open();
        if (ch.Receive() != 's') return 2;
        qdrtest::PauseAtFirstCommit(ch);
        RunScript("altertable", "ALTER TABLE T ADD (Ort VARCHAR(20))");
        SetCommitHook({});
        ch.Send('d');
        if (ch.Receive() != 'q') return 4;
        db.Close();
        return 0;
    });

    SetLockRetryLimitForTests(3, 5);
    TQdrDiskDatabaseData db;
    db.OpenDatabase({path_, {}, true, false, false});
    int32_t session = db.ConnectSession();
    alterer.Send('s');
    ASSERT_EQ(alterer.Receive(), 'w');

    // Inside the statement the old table is still listed, and it is held:
    // nobody can open it to store a record the copy would miss.
    qdrtest::ExpectListedButLocked(db, session, "T");

    // An open that has read the old table's definitions and is taking the
    // table lock when the statement ends opens the new table instead.
    bool alterFinished = false;
    qdrtest::FinishChildAtNextLock(alterer, alterFinished);
    {
        TQdrDiskTableData t(db, "T");
        EXPECT_EQ(NativeErrorOf([&] { t.OpenTable(session, false); }), 0);
        ASSERT_TRUE(t.IsOpen());
        EXPECT_EQ(FieldNames(t), (std::vector<std::string>{"Nr", "Name", "Notiz", "Ort"}));
        t.CloseTable(session);
    }
    SetIoFaultHook({});
    EXPECT_TRUE(alterFinished);
    alterer.Send('q');
    EXPECT_EQ(alterer.Wait(), 0);
    db.DisconnectSession(session);
    db.CloseDatabase();

    // Every record arrived with its memo, the counter goes on, the trees
    // and counters agree, and no scratch table is left.
    TQdrDatabase after;
    OpenDatabase(after, path_).Open();
    RunScript("altertable", "INSERT INTO T (Name, Ort) VALUES ('d', 'Bonn')");
    after.Close();
    const qdrtest::TableIntegrity t = qdrtest::CheckTableIntegrity(path_, "T");
    ASSERT_EQ(t.Rows.size(), 4u);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(t.Rows[i], before[i] + "|<null>");
    EXPECT_EQ(t.Rows[3], "4|d|<null>|Bonn");
    EXPECT_EQ(t.CounterRecords, 4);
    TQdrDiskDatabaseData check;
    check.OpenDatabase({path_, {}, false, false, true});
    EXPECT_EQ(check.GetTableNames(), std::vector<std::string>{"T"});
    check.CloseDatabase();
}

}  // namespace
}  // namespace traxel
