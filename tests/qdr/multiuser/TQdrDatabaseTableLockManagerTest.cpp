// The table-lock test over the areas of several lock types at once: a
// session's own bytes never count against its next request, another
// session's compatible lock inside the tested areas does not refuse a
// request, and the file's range test leaves out exactly the bytes it is told
// to.
#include <gtest/gtest.h>

#include <vector>

#include "qdr/file/QdrTestDb.h"
#include "qdr/multiuser/ChildProcess.h"
#include "qdr/multiuser/TQdrDatabaseTableLockManager.h"
#include "support/TempDir.h"

using namespace traxel;
using namespace traxel::qdrtest;

namespace {

struct TQdrDatabaseTableLockManagerTest : ::testing::Test {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    int32_t locksStart = -1;
    // Five slots: the requesting session (2) has others on both sides.
    static constexpr int32_t kMaxConnections = 5;
    static constexpr int32_t kSession = 2;
    static constexpr int32_t kOther = 4;
    static constexpr int kTypesWithBytes = 6;

    void SetUp() override {
        CreateSkeletonDatabase(path, kMaxConnections);
        auto pm = OpenDatabase(path);
        TQdrTableLocksFile locks(*pm);
        locksStart = locks.Create(kMaxConnections);
        pm->Commit(kSystemSession);
    }

    // With `otherType` held by another session: the session holds each type
    // it can get in turn and asks for every other one; its own lock never stands in
    // the way, the other session's decides.
    void CheckOwnLocksDoNotCount(TQdrDatabaseTableLockManager& locks, int otherType) {
        for (int own = 0; own < kTypesWithBytes; ++own) {
            if (!TableLocksCompatible(own, otherType)) continue;
            ASSERT_TRUE(locks.LockTable(kSession, locksStart, own, kSingleAttempt)) << "own " << own;
            for (int requested = 0; requested < kTypesWithBytes; ++requested) {
                if (requested == own) continue;
                bool granted = locks.LockTable(kSession, locksStart, requested, kSingleAttempt);
                EXPECT_EQ(granted, TableLocksCompatible(requested, otherType))
                    << "own " << own << " requested " << requested << " other " << otherType;
                if (granted) locks.UnlockTable(kSession, locksStart, requested);
            }
            locks.UnlockTable(kSession, locksStart, own);
        }
    }
};

}  // namespace

TEST_F(TQdrDatabaseTableLockManagerTest, OwnLocksDoNotCountAgainstAnotherProcessesLock) {
    for (int otherType : {tlRead, tlRecord, tlTransWrite, tlWrite}) {
        ChildProcess child([&](const ChildProcess::Channel& ch) {
            auto pm = OpenDatabase(path);
            TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
            ch.Send(locks.LockTable(kOther, locksStart, otherType, kSingleAttempt) ? 'y' : 'n');
            ch.Receive();
            locks.UnlockAllTables(kOther);
            return 0;
        });
        ASSERT_EQ(child.Receive(), 'y');
        auto pm = OpenDatabase(path);
        TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
        CheckOwnLocksDoNotCount(locks, otherType);
        child.Send('q');
        EXPECT_EQ(child.Wait(), 0);
    }
}

TEST_F(TQdrDatabaseTableLockManagerTest, OwnLocksDoNotCountAgainstAnotherSessionOfTheProcess) {
    auto pm = OpenDatabase(path);
    TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
    for (int otherType : {tlRead, tlRecord, tlTransWrite, tlWrite}) {
        ASSERT_TRUE(locks.LockTable(kOther, locksStart, otherType, kSingleAttempt));
        CheckOwnLocksDoNotCount(locks, otherType);
        locks.UnlockTable(kOther, locksStart, otherType);
    }
    // Nobody else: everything is granted.
    CheckOwnLocksDoNotCount(locks, tlShared);
}

TEST_F(TQdrDatabaseTableLockManagerTest, RegionTestLeavesOutOnlyTheNamedOwnBytes) {
    auto pm = OpenDatabase(path);
    TQdrTableLocksFile file(*pm);
    file.Open(locksStart);
    ASSERT_TRUE(file.LockByte(10));
    ASSERT_TRUE(file.LockByte(12));
    struct Case {
        int32_t position, count;
        std::vector<int32_t> own;
        bool locked;
    };
    const Case cases[] = {
        {5, 10, {}, true},          // both bytes count
        {5, 10, {10}, true},        // 12 still counts
        {5, 10, {10, 12}, false},   // both left out
        {5, 10, {12, 10}, false},   // in any order
        {11, 1, {}, false},         // between them
        {5, 5, {10}, false},        // 10 is the region's last byte
        {13, 10, {}, false},        // after them
        {5, 10, {11}, true},        // a byte not held changes nothing
    };
    for (const Case& c : cases)
        EXPECT_EQ(file.IsRegionLockedExcept(c.position, c.count, c.own), c.locked)
            << c.position << "+" << c.count << " own " << c.own.size();
    // Another process's lock on a byte named as own still counts: only this
    // handle's locks are left out.
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        auto other = OpenDatabase(path);
        TQdrTableLocksFile f(*other);
        f.Open(locksStart);
        ch.Send(f.LockByte(20) ? 'y' : 'n');
        ch.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'y');
    EXPECT_TRUE(file.IsRegionLockedExcept(15, 10, {20}));
    EXPECT_FALSE(file.IsRegionLockedExcept(21, 5, {}));
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);
}
