// Tables opened without exclusive use share their table through the lock
// file beside the database: real processes read at once, a restructure
// waits for the other users or fails with "Table is locked by another
// session", a process that died is cleaned out, and the last user leaves no
// lock or move file behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "support/ChildProcess.h"
#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/locks/TsrLockFileLayout.h"

using namespace traxel;

namespace {

constexpr int kRecords = 40;

class TTsrTableLockUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        tsrfix::BuildCustomerTable(Db.Fs(), kRecords);
        Db.Shut();
    }

    std::string LockPath() const { return Db.Folder() + "/test!Kunden.net"; }
    std::string MovePath() const { return Db.Folder() + "/test!Kunden.mov"; }
    bool LockFilesExist() const {
        return std::filesystem::exists(LockPath()) || std::filesystem::exists(MovePath());
    }
    // Connections registered in the lock file, as its header says.
    int Registered() const {
        OsFile f(LockPath(), OpenMode::ReadOnly);
        uint8_t b[2];
        f.ReadAt(lockfile::kOffRegistered, b, 2);
        return int16_t(le::get16(b));
    }

    void Connect(TTsrDatabase& db, bool readOnly = false, bool exclusive = false) {
        db.DatabaseName = "LockDb";
        db.Location = Db.ContainerPath();
        db.ReadOnly = readOnly;
        db.Exclusive = exclusive;
        db.Open();
    }
    static void OpenTable(TTsrTable& t, TTsrDatabase& db) {
        t.Database = &db;
        t.TableName = "Kunden";
        t.Open();
    }
    // Reads every record and memo; the number of records read.
    static int ReadAll(TTsrTable& t) {
        int n = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            if (t.FieldByName("Notes").AsString() != "Memo " + std::to_string(n)) return -1;
            ++n;
        }
        return n;
    }
    // A child that opens the table, tells `ready`, waits for `go` (or
    // holds the table for `holdMs` when no go is given), and closes.
    pid_t SpawnReader(testproc::Signal& ready, testproc::Signal* go, int holdMs = 0) {
        return testproc::Spawn([this, &ready, go, holdMs] {
            TTsrDatabase db;
            Connect(db);
            TTsrTable t;
            OpenTable(t, db);
            const bool ok = ReadAll(t) == kRecords;
            ready.Send();
            if (go) go->Wait();
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            t.Close();
            return ok;
        });
    }
    static void AddColumn(TTsrTable& t) {
        TTsrFieldDef& extra = t.FieldDefsTsr().Add();
        extra.Name = "Ort";
        extra.DataTypeTsr = TTsrDataType::dtString;
        extra.Size = 30;
    }

    tsrfix::TsrTestDb Db{tsrfix::TsrTestDb::Container};
};

TEST_F(TTsrTableLockUseTest, LockFilesExistOnlyWhileASharedTableIsOpen) {
    struct Case {
        const char* Name;
        bool DbReadOnly, DbExclusive, TableExclusive, ExpectFiles;
    };
    const Case cases[] = {
        {"shared", false, false, false, true},
        {"read-only database", true, false, false, true},
        {"exclusive database", false, true, false, false},
        {"exclusive table", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TTsrDatabase db;
        Connect(db, c.DbReadOnly, c.DbExclusive);
        TTsrTable t;
        t.Exclusive = c.TableExclusive;
        OpenTable(t, db);
        EXPECT_EQ(ReadAll(t), kRecords);
        EXPECT_EQ(LockFilesExist(), c.ExpectFiles);
        if (c.ExpectFiles) {
            EXPECT_EQ(Registered(), 1);
        }
        t.Close();
        EXPECT_FALSE(LockFilesExist());
        // Closing the database closes a table left open, with its files.
        OpenTable(t, db);
        db.Close();
        EXPECT_FALSE(t.Active());
        EXPECT_FALSE(LockFilesExist());
    }
}

TEST_F(TTsrTableLockUseTest, ForeignLockFileFailsTheOpenWithReason185) {
    { OsFile(LockPath(), OpenMode::Create).WriteAt(0, "garbage-that-is-not-a-lock-file", 31); }
    TTsrDatabase db;
    Connect(db);
    TTsrTable t;
    try {
        OpenTable(t, db);
        FAIL() << "opened with a foreign lock file";
    } catch (const ETesseraError& e) {
        EXPECT_EQ(e.ReasonCode, -185);
        EXPECT_NE(std::string(e.what()).find("Opening table \"Kunden\""), std::string::npos);
    }
    EXPECT_FALSE(t.Active());
    std::filesystem::remove(LockPath());
    OpenTable(t, db);  // nothing was left half-open
    EXPECT_EQ(ReadAll(t), kRecords);
}

TEST_F(TTsrTableLockUseTest, TwoProcessesReadTheTableAtOnce) {
    testproc::Signal ready, go;
    pid_t child = SpawnReader(ready, &go);
    ready.Wait();
    {
        TTsrDatabase db;
        Connect(db);
        TTsrTable t;
        OpenTable(t, db);
        EXPECT_EQ(ReadAll(t), kRecords);
        EXPECT_EQ(Registered(), 2);
        go.Send();
        EXPECT_EQ(testproc::ExitCode(child), 0);
        EXPECT_EQ(Registered(), 1);
        EXPECT_EQ(ReadAll(t), kRecords);
    }
    EXPECT_FALSE(LockFilesExist());
}

TEST_F(TTsrTableLockUseTest, RestructureWaitsUntilTheOtherReaderHasClosed) {
    constexpr int kHoldMs = 300;
    testproc::Signal ready;
    pid_t child = SpawnReader(ready, nullptr, kHoldMs);
    ready.Wait();
    TTsrDatabase db;
    Connect(db);
    TTsrTable t;
    OpenTable(t, db);
    AddColumn(t);
    const auto start = std::chrono::steady_clock::now();
    t.AlterTable();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(kHoldMs / 2));
    EXPECT_EQ(testproc::ExitCode(child), 0);
    ASSERT_TRUE(t.Active());
    EXPECT_EQ(t.FieldCount(), 4);
    EXPECT_EQ(ReadAll(t), kRecords);
    EXPECT_EQ(Registered(), 1);
    t.Close();
    EXPECT_FALSE(LockFilesExist());
}

TEST_F(TTsrTableLockUseTest, RestructureFailsWithTableLockedWhileAnotherReaderStays) {
    testproc::Signal ready, go;
    pid_t child = SpawnReader(ready, &go);
    ready.Wait();
    {
        TTsrDatabase db;
        Connect(db);
        db.TableLockWaitRounds = 20;  // 100 ms instead of 20 s
        TTsrTable t;
        OpenTable(t, db);
        AddColumn(t);
        try {
            t.AlterTable();
            ADD_FAILURE() << "restructured a table another process has open";
        } catch (const ETesseraError& e) {
            EXPECT_EQ(e.ErrorCode, -104);
            EXPECT_EQ(e.ReasonCode, -104);
            EXPECT_NE(std::string(e.what()).find("Table is locked by another session"), std::string::npos);
            EXPECT_NE(std::string(e.what()).find("Altering table Kunden"), std::string::npos);
        }
        // The table stays open and unchanged.
        ASSERT_TRUE(t.Active());
        EXPECT_EQ(t.FieldCount(), 3);
        EXPECT_EQ(ReadAll(t), kRecords);
        go.Send();
        EXPECT_EQ(testproc::ExitCode(child), 0);
    }
    EXPECT_FALSE(LockFilesExist());
}

TEST_F(TTsrTableLockUseTest, ADeadProcessIsCleanedOutAndTheLastUserDeletesTheFiles) {
    pid_t child = testproc::Spawn([this] {
        TTsrDatabase db;
        Connect(db);
        TTsrTable t;
        OpenTable(t, db);
        ReadAll(t);
        ::_exit(0);  // gone without closing: its slot stays behind
        return true;
    });
    ASSERT_EQ(testproc::ExitCode(child), 0);
    ASSERT_TRUE(std::filesystem::exists(LockPath()));
    EXPECT_EQ(Registered(), 1);
    {
        TTsrDatabase db;
        Connect(db);
        TTsrTable t;
        OpenTable(t, db);
        EXPECT_EQ(Registered(), 1);  // the dead slot was freed on registering
        AddColumn(t);
        t.AlterTable();  // nobody else is using the table
        EXPECT_EQ(t.FieldCount(), 4);
        EXPECT_EQ(ReadAll(t), kRecords);
    }
    EXPECT_FALSE(LockFilesExist());
}

}  // namespace
