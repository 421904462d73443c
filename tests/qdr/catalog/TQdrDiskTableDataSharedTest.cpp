// Tables of a database shared by several connections: table locks taken on
// open, drop and commit, and catalogue changes seen by the other side.
#include <gtest/gtest.h>

#include "qdr/errors/EQdrException.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/file/QdrLockRetry.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

using namespace traxel;
using qdrtest::NativeErrorOf;

namespace {

// Two separate database objects on one file behave like two processes:
// their byte-range locks are held by different open file descriptions.
class TQdrDiskTableDataShared : public ::testing::Test {
protected:
    void SetUp() override {
        SetLockRetryLimitForTests(2, 1);
        path_ = dir_.File("mu.qdr");
        qdrtest::CreateDatabaseWithTables(path_, {qdrtest::CustomerTable()});
        a_.OpenDatabase({path_, {}, true, false, false});
        b_.OpenDatabase({path_, {}, true, false, false});
        sa_ = a_.ConnectSession();
        sb_ = b_.ConnectSession();
    }
    void TearDown() override { SetLockRetryLimitForTests(0, 0); }

    TempDir dir_;
    std::string path_;
    TQdrDiskDatabaseData a_, b_;
    int32_t sa_ = -1, sb_ = -1;
};

}  // namespace

TEST_F(TQdrDiskTableDataShared, ConnectionsGetTheirOwnSessionSlots) {
    EXPECT_TRUE(a_.MultiUser());
    EXPECT_NE(sa_, sb_);
}

TEST_F(TQdrDiskTableDataShared, ExclusiveOpenKeepsOtherConnectionsOut) {
    TQdrDiskTableData ta(a_, "Kunden"), tb(b_, "Kunden");
    ta.OpenTable(sa_, true);
    EXPECT_EQ(NativeErrorOf([&] { tb.OpenTable(sb_, false); }), 20242);
    EXPECT_FALSE(tb.IsOpen());
    ta.CloseTable(sa_);
    tb.OpenTable(sb_, false);
    EXPECT_EQ(NativeErrorOf([&] { ta.OpenTable(sa_, true); }), 20209);
    EXPECT_EQ(NativeErrorOf([&] { TQdrDiskTableData(a_, "Kunden").DropTable(sa_); }), 20209);
    EXPECT_TRUE(a_.TableExists("Kunden"));
    tb.CloseTable(sb_);
}

TEST_F(TQdrDiskTableDataShared, CatalogueChangesOfOneConnectionAreSeenByTheOther) {
    qdrtest::CreateTable(a_, qdrtest::SampleTables()[1]);
    EXPECT_TRUE(b_.TableExists("Artikel"));
    TQdrDiskTableData(b_, "Artikel").RenameTable("Waren", sb_);
    EXPECT_EQ(a_.GetTableNames(), (std::vector<std::string>{"Kunden", "Waren"}));
    TQdrDiskTableData(a_, "Waren").DropTable(sa_);
    EXPECT_EQ(b_.GetTableNames(), std::vector<std::string>{"Kunden"});
}

TEST_F(TQdrDiskTableDataShared, CommitTakesWriteLocksOnChangedTables) {
    TQdrDiskTableData ta(a_, "Kunden"), tb(b_, "Kunden");
    ta.OpenTable(sa_, false);
    tb.OpenTable(sb_, false);
    ta.SaveCounters(sa_);  // marks the table changed by session a
    // While b holds a read lock, a's commit cannot get its write lock.
    ASSERT_TRUE(b_.LockManager().LockTable(sb_, tb.LocksPage(), tlRead, kSingleAttempt));
    EXPECT_EQ(NativeErrorOf([&] { a_.CommitSession(sa_, false); }), 20233);
    b_.LockManager().UnlockTable(sb_, tb.LocksPage(), tlRead);
    a_.CommitSession(sa_, true);
    EXPECT_EQ(a_.LockManager().LockCount(sa_, ta.LocksPage(), tlWrite), 0);
    ta.CloseTable(sa_);
    tb.CloseTable(sb_);
}
