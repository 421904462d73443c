// Dropping a table of a database that another real process uses: the
// dropping process holds the table's exclusive lock from before it deletes
// the table's pages until after the commit that frees them, so the other
// process cannot open the table in between; and an open that began before
// the commit and got the lock only after it finds the table gone instead of
// working on freed pages (or, when the table was made anew, opens the new
// one). Afterwards the other table's trees and counters are whole and the
// dropped table's pages are free.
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
#include "qdr/errors/EQdrException.h"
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

// T (to be dropped) and U (to stay), each with records, keys and memos, one
// of them too long for a shared BLOB page.
void CreateDatabase(const std::string& path) {
    TQdrDatabase db;
    db.SetDatabaseName("droptable");
    db.SetDatabaseFileName(path);
    db.MaxConnections = 10;
    db.MultiUser = true;
    db.CreateDatabase();
    std::string script;
    for (const char* table : {"T", "U"}) {
        script += std::string("CREATE TABLE ") + table +
                  " (Nr AUTOINC, Name VARCHAR(20), Notiz MEMO, PRIMARY KEY (Nr), INDEX (Name));";
        script += std::string("INSERT INTO ") + table + " (Name, Notiz) VALUES ('a', 'kurz'), ('b', '" +
                  std::string(6000, 'x') + "'), ('c', NULL);";
    }
    TQdrQuery q;
    q.SetDatabaseName("droptable");
    q.SetSQLText(script);
    q.Execute();
    db.Close();
}

struct DropCase {
    const char* name;
    bool makeAnew;  // the dropping process makes a table T of another structure after the drop
    int32_t waitingOpenError;  // what the open that waited for the lock meets (0: it opens)
    std::vector<std::string> fieldsOfT;  // the fields it then sees
    std::vector<std::string> tablesAfter;
};

std::vector<DropCase> Cases() {
    return {
        {"DroppedTableIsGoneForAnOpenThatWaited", false, qdrerr::kTableListFindMissing.Number, {}, {"U"}},
        {"TableMadeAnewOpensAsTheNewOne", true, 0, {"X"}, {"U", "T"}},
    };
}

void PrintTo(const DropCase& c, std::ostream* os) { *os << c.name; }

class TQdrDiskTableDataDrop : public ::testing::TestWithParam<DropCase> {
protected:
    void TearDown() override {
        SetIoFaultHook({});
        SetCommitHook({});
        SetLockRetryLimitForTests(0, 0);
    }
    TempDir dir_;
    std::string path_ = dir_.File("drop.qdb");
};

TEST_P(TQdrDiskTableDataDrop, AnotherProcessCannotOpenTheTableUntilTheDropIsCommitted) {
    const DropCase& c = GetParam();
    CreateDatabase(path_);
    const qdrtest::TableIntegrity before = qdrtest::CheckTableIntegrity(path_, "U");

    // The child drops T and stops when the drop's changes are about to be
    // committed: every page of T is deleted in its session, nothing of that
    // is on disk yet. It goes on when the parent says so.
    qdrtest::ChildProcess dropper([&](const qdrtest::ChildProcess::Channel& ch) {
        ::alarm(kChildTimeLimit);
        TQdrDiskDatabaseData db;
        db.OpenDatabase({path_, {}, true, false, false});
        int32_t session = db.ConnectSession();
        if (ch.Receive() != 's') return 2;
        qdrtest::PauseAtFirstCommit(ch);
        db.AcquireTable("T")->DropTable(session);
        if (c.makeAnew) ::qdrtest::CreateTable(db, {"T", {{"X", "INTEGER"}}, {}});
        SetCommitHook({});
        ch.Send('d');
        if (ch.Receive() != 'q') return 4;
        db.DisconnectSession(session);
        db.CloseDatabase();
        return 0;
    });

    SetLockRetryLimitForTests(3, 5);
    TQdrDiskDatabaseData db;
    db.OpenDatabase({path_, {}, true, false, false});
    int32_t session = db.ConnectSession();
    dropper.Send('s');
    ASSERT_EQ(dropper.Receive(), 'w');

    // Inside the drop: the table is still listed on disk, and its lock keeps
    // every open out.
    qdrtest::ExpectListedButLocked(db, session, "T");

    // An open that has read the table list and the definitions and is taking
    // the table lock when the drop ends: the drop finishes (commit, then the
    // lock released) before the lock is tried.
    bool dropFinished = false;
    qdrtest::FinishChildAtNextLock(dropper, dropFinished);
    {
        TQdrDiskTableData t(db, "T");
        EXPECT_EQ(NativeErrorOf([&] { t.OpenTable(session, false); }), c.waitingOpenError);
        EXPECT_EQ(t.IsOpen(), c.waitingOpenError == 0);
        if (t.IsOpen()) {
            std::vector<std::string> fields;
            for (int i = 0; i < t.FieldDefs().Count(); ++i) fields.push_back(t.FieldDefs()[i].Name);
            EXPECT_EQ(fields, c.fieldsOfT);
            t.CloseTable(session);
        }
    }
    SetIoFaultHook({});
    EXPECT_TRUE(dropFinished);
    dropper.Send('q');
    EXPECT_EQ(dropper.Wait(), 0);
    db.DisconnectSession(session);
    db.CloseDatabase();

    // The other table is as it was, whole; T's pages are free again.
    const qdrtest::TableIntegrity after = qdrtest::CheckTableIntegrity(path_, "U");
    EXPECT_EQ(after.Rows, before.Rows);
    EXPECT_EQ(after.CounterRecords, 3);
    EXPECT_EQ(after.Autoinc, before.Autoinc);
    EXPECT_LT(after.UsedPages, before.UsedPages);
    if (c.makeAnew) {
        EXPECT_EQ(qdrtest::CheckTableIntegrity(path_, "T").Rows, std::vector<std::string>{});
    }
    TQdrDiskDatabaseData check;
    check.OpenDatabase({path_, {}, false, false, true});
    EXPECT_EQ(check.GetTableNames(), c.tablesAfter);
    check.CloseDatabase();
}

INSTANTIATE_TEST_SUITE_P(Cases, TQdrDiskTableDataDrop, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<DropCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace traxel
