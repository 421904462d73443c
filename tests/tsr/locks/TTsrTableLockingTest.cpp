// How a table's use of its lock file lowers the lock: the unlock thread's
// rounds take the table for idle only when no access has ended since a
// round at least 50 ms earlier.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "support/TempDir.h"
#include "tsr/locks/TTsrLockFile.h"
#include "tsr/locks/TTsrTableLocking.h"

using namespace traxel;
using namespace std::chrono_literals;

namespace {

// One read access that leaves the read lock held. An access may lower the
// lock at once (one in 3000 by chance); such a draw is tried again.
void ReadOnceKeepingTheLock(TTsrTableLocking& table) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        table.BeginRead();
        table.EndRead();
        if (table.HeldKind() == TTsrLockFile::LockRead) return;
    }
    FAIL() << "the read lock was never kept after an access";
}

}  // namespace

TEST(TTsrTableLocking, TheUnlockRoundsLowerOnlyAfterFiftyMillisecondsWithoutAnAccess) {
    TempDir dir;
    TTsrLockFile lf(TTsrConnection{5, "me"});
    lf.Register(dir.File("t"));
    TTsrTableLocking table(lf, "t");
    const auto t0 = TTsrTableLocking::Clock::now();

    ReadOnceKeepingTheLock(table);
    // Rounds on a table that was just used: the first sees the access, the
    // next ones count from that round.
    const struct {
        std::chrono::milliseconds at;
        bool accessBefore;
        bool lowers;
    } rounds[] = {
        {0ms, false, false},   {25ms, false, false},  {49ms, false, false}, {50ms, false, true},
        {75ms, true, false},   {100ms, false, false}, {124ms, false, false}, {125ms, false, true},
    };
    for (const auto& r : rounds) {
        if (r.accessBefore) ReadOnceKeepingTheLock(table);
        EXPECT_EQ(table.LowerIfIdle(t0 + r.at), r.lowers) << "round at " << r.at.count() << " ms";
        EXPECT_EQ(table.HeldKind(), r.lowers ? TTsrLockFile::LockNone : TTsrLockFile::LockRead)
            << "round at " << r.at.count() << " ms";
    }
}

TEST(TTsrTableLocking, ALockInUseIsNeverLowered) {
    TempDir dir;
    TTsrLockFile lf(TTsrConnection{5, "me"});
    lf.Register(dir.File("t"));
    TTsrTableLocking table(lf, "t");
    const auto t0 = TTsrTableLocking::Clock::now();
    table.BeginRead();
    for (auto at : {0ms, 100ms, 1000ms}) EXPECT_FALSE(table.LowerIfIdle(t0 + at));
    EXPECT_EQ(table.HeldKind(), TTsrLockFile::LockRead);
    table.EndRead();
}

// A read that served many records at once counts as that many ends of
// access towards the lowering by chance: one that stands for more records
// than any draw can give always lowers the lock at once, where a single
// record's access keeps it (ReadOnceKeepingTheLock).
TEST(TTsrTableLocking, AReadOfManyRecordsCountsAsManyAccessesTowardsTheImmediateLowering) {
    TempDir dir;
    TTsrLockFile lf(TTsrConnection{5, "me"});
    lf.Register(dir.File("t"));
    TTsrTableLocking table(lf, "t");
    ReadOnceKeepingTheLock(table);
    for (int i = 0; i < 3; ++i) {
        table.BeginRead();
        EXPECT_EQ(table.HeldKind(), TTsrLockFile::LockRead);
        table.EndRead(std::numeric_limits<uint64_t>::max());
        EXPECT_EQ(table.HeldKind(), TTsrLockFile::LockNone) << "read " << i;
    }
}
