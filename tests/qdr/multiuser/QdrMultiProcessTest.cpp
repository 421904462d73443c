// Several processes on one database file: session slots, exclusive opening,
// table locks, the object counter, page allocation and an interrupted
// commit. Each test forks a child that opens the file on its own.
#include <gtest/gtest.h>
#include <signal.h>

#include <set>

#include "qdr/file/QdrTestDb.h"
#include "qdr/multiuser/ChildProcess.h"
#include "platform/ByteIO.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/multiuser/TQdrDatabaseTableLockManager.h"
#include "support/TempDir.h"

using namespace traxel;
using namespace traxel::qdrtest;

namespace {

// Runs two processes against one database file and checks that each sees the other's session
// slots, locks, object numbers and pages. A forked child opens the file itself, takes what the
// test is about and reports with one character; the parent then tries the conflicting call.
// Blocking reads on the pipes fix the order of these steps, and waiting for the child's exit shows
// that what it held is free again. SetUp prepares the file and the start pages before the fork, so
// parent and child begin with the same values.
struct QdrMultiProcess : ::testing::Test {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    SkeletonPages skeleton;
    // Start page of the table locks file, through which the lock managers of both processes meet.
    // It stands for the table in the lock calls below.
    int32_t locksStart = -1;
    // Small enough for a test to use up the slots. Valid session numbers are 0, 1 and 2.
    static constexpr int32_t kMaxConnections = 3;

    // The page manager is local, so this process has closed the file again before a test starts.
    // An open left over from here would make the child's exclusive open fail.
    void SetUp() override {
        skeleton = CreateSkeletonDatabase(path, kMaxConnections);
        auto pm = OpenDatabase(path);
        TQdrTableLocksFile locks(*pm);
        locksStart = locks.Create(kMaxConnections);
        pm->Commit(kSystemSession);
    }

    // The returned object works on pm, so callers declare it after their page manager and it is
    // destroyed first.
    std::unique_ptr<TQdrActiveSessionsFile> Sessions(TQdrDiskPageManager& pm) {
        auto f = std::make_unique<TQdrActiveSessionsFile>(pm);
        f->Open(skeleton.Sessions);
        return f;
    }
};

}  // namespace

// The slots are shared out as 0 and 1 to the child and 2 to the parent, which leaves nothing for a
// fourth connection. Slot 1 comes back when the child disconnects it, slot 0 only when the child
// ends.
TEST_F(QdrMultiProcess, ConnectionsBeyondMaxConnectionsFail) {
    ShortLockWaits shortWaits;
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        auto pm = OpenDatabase(path);
        auto sessions = Sessions(*pm);
        int32_t a = sessions->ConnectSession();
        int32_t b = sessions->ConnectSession();
        // Slots are sent as digits because a failed Receive returns the character zero, which
        // would look like slot 0 if the plain number were sent.
        ch.Send(char('0' + a));
        ch.Send(char('0' + b));
        if (ch.Receive() != 'd') return 1;
        sessions->DisconnectSession(b);
        ch.Send('k');
        // Keeps the child alive, and with it slot 0, until the parent has taken slot 1.
        ch.Receive();
        return 0;
    });
    EXPECT_EQ(child.Receive(), '0');
    EXPECT_EQ(child.Receive(), '1');
    auto pm = OpenDatabase(path);
    auto sessions = Sessions(*pm);
    EXPECT_EQ(sessions->ConnectSession(), 2);
    try {
        sessions->ConnectSession();
        FAIL() << "a fourth connection was accepted";
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user "
                  "mode - Native error: 20094");
    }
    child.Send('d');
    EXPECT_EQ(child.Receive(), 'k');
    EXPECT_EQ(sessions->ConnectSession(), 1);
    child.Send('q');
    // The exit has to be awaited before slot 0 is asked for, since sending 'q' alone does not mean
    // the child has let go.
    EXPECT_EQ(child.Wait(), 0);
    // The child's end released its slot.
    EXPECT_EQ(sessions->ConnectSession(), 0);
    sessions->DisconnectSession(0);
    EXPECT_EQ(NativeErrorOf([&] { sessions->DisconnectSession(0); }), qdrerr::kCannotDisconnect.Number);
}

// One sessions object takes all the slots here, so the fourth connection must be refused without
// any other process holding a lock. The freed slot 1 is then given out again.
TEST_F(QdrMultiProcess, ConnectionsOfOneProcessGetTheirOwnSlots) {
    ShortLockWaits shortWaits;
    auto pm = OpenDatabase(path);
    auto sessions = Sessions(*pm);
    EXPECT_EQ(sessions->MaxConnections(), kMaxConnections);
    EXPECT_EQ(sessions->ConnectSession(), 0);
    EXPECT_EQ(sessions->ConnectSession(), 1);
    EXPECT_EQ(sessions->ConnectSession(), 2);
    EXPECT_EQ(NativeErrorOf([&] { sessions->ConnectSession(); }), qdrerr::kMaxConnections.Number);
    sessions->DisconnectSession(1);
    EXPECT_EQ(sessions->ConnectSession(), 1);
}

// Locking all sessions uses up the same slots as ordinary connections, so a connecting process
// gets the usual maximum connections error.
TEST_F(QdrMultiProcess, SingleUserHolderLeavesNoSessionFree) {
    ShortLockWaits shortWaits;
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        auto pm = OpenDatabase(path, false);
        auto sessions = Sessions(*pm);
        ch.Send(sessions->LockAllSessions() ? 'y' : 'n');
        ch.Receive();
        sessions->UnlockAllSessions();
        ch.Send('u');
        ch.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'y');
    auto pm = OpenDatabase(path);
    auto sessions = Sessions(*pm);
    EXPECT_EQ(NativeErrorOf([&] { sessions->ConnectSession(); }), qdrerr::kMaxConnections.Number);
    EXPECT_FALSE(sessions->LockAllSessions());
    child.Send('u');
    // The answer arrives after the child has unlocked, so the next connection cannot run ahead of
    // it.
    EXPECT_EQ(child.Receive(), 'u');
    int32_t s = sessions->ConnectSession();
    EXPECT_EQ(s, 0);
    child.Send('q');
    // With the child gone, this process's own session 0 is the one thing left that can refuse the
    // last call.
    EXPECT_EQ(child.Wait(), 0);
    // A connected session keeps a single-user opening out.
    EXPECT_FALSE(sessions->LockAllSessions());
}

// Goes through every pair of lock types and compares the outcome with TableLocksCompatible. A new
// child holds each type in turn as session 1, while the parent asks as session 0 with a single
// attempt, so a refusal comes back as false without retries.
TEST_F(QdrMultiProcess, TableLockCompatibilityBetweenProcesses) {
    for (int held = 0; held < kTableLockTypeCount; ++held) {
        ChildProcess child([&](const ChildProcess::Channel& ch) {
            auto pm = OpenDatabase(path);
            TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
            bool ok = locks.LockTable(1, locksStart, held, kSingleAttempt);
            ch.Send(ok ? 'y' : 'n');
            ch.Receive();
            locks.UnlockAllTables(1);
            return 0;
        });
        ASSERT_EQ(child.Receive(), 'y') << "held " << held;
        auto pm = OpenDatabase(path);
        TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
        for (int requested = 0; requested < kTableLockTypeCount; ++requested) {
            bool granted = locks.LockTable(0, locksStart, requested, kSingleAttempt);
            EXPECT_EQ(granted, TableLocksCompatible(requested, held)) << "requested " << requested << " held " << held;
            // A granted lock is given back at once; otherwise the next request would be made by a
            // session that already holds something.
            if (granted) locks.UnlockTable(0, locksStart, requested);
        }
        child.Send('q');
        EXPECT_EQ(child.Wait(), 0);
    }
}

// Repeats the compatibility table inside one lock manager, where a conflict between sessions 1 and
// 2 has to be found without a second process.
TEST_F(QdrMultiProcess, TableLocksOfTwoSessionsInOneProcess) {
    auto pm = OpenDatabase(path);
    TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
    for (int held = 0; held < kTableLockTypeCount; ++held) {
        ASSERT_TRUE(locks.LockTable(1, locksStart, held, kSingleAttempt)) << held;
        for (int requested = 0; requested < kTableLockTypeCount; ++requested) {
            bool granted = locks.LockTable(2, locksStart, requested, kSingleAttempt);
            EXPECT_EQ(granted, TableLocksCompatible(requested, held)) << "requested " << requested << " held " << held;
            if (granted) locks.UnlockTable(2, locksStart, requested);
        }
        locks.UnlockTable(1, locksStart, held);
    }
    // Both sessions end empty only if every granted lock was matched by one unlock of the same
    // type.
    EXPECT_FALSE(locks.HasLocks(1));
    EXPECT_FALSE(locks.HasLocks(2));
}

TEST_F(QdrMultiProcess, TableLockCountsAndErrors) {
    auto pm = OpenDatabase(path);
    TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
    EXPECT_TRUE(locks.LockTable(0, locksStart, tlShared, kSingleAttempt));
    EXPECT_TRUE(locks.LockTable(0, locksStart, tlShared, kSingleAttempt));
    // Shared locks of one session are counted, so two grants need two unlocks.
    EXPECT_EQ(locks.LockCount(0, locksStart, tlShared), 2);
    EXPECT_TRUE(locks.LockTable(0, locksStart, tlRecord, kSingleAttempt));
    // A second record lock by the same session is treated as misuse and throws, whereas a conflict
    // with another session just returns false. Session 3 and the unlock of a type not held throw
    // as well.
    EXPECT_EQ(NativeErrorOf([&] { locks.LockTable(0, locksStart, tlRecord, kSingleAttempt); }),
              qdrerr::kCannotSetTableLock.Number);
    EXPECT_EQ(NativeErrorOf([&] { locks.LockTable(3, locksStart, tlShared, kSingleAttempt); }),
              qdrerr::kTableLockSessionRange.Number);
    EXPECT_EQ(NativeErrorOf([&] { locks.UnlockTable(0, locksStart, tlWrite); }), qdrerr::kTableLockNotFound.Number);
    // The session that holds the table exclusively may take other types.
    locks.UnlockAllTables(0);
    EXPECT_TRUE(locks.LockTable(0, locksStart, tlExclusive, kSingleAttempt));
    EXPECT_TRUE(locks.LockTable(0, locksStart, tlWrite, kSingleAttempt));
    EXPECT_FALSE(locks.LockTable(1, locksStart, tlShared, kSingleAttempt));
    // The call reports that locks were left but releases them all the same: session 1, refused a
    // moment ago, gets its shared lock on the next line.
    EXPECT_EQ(NativeErrorOf([&] { locks.FreeAllLocks(); }), qdrerr::kTableLocksRemain.Number);
    EXPECT_TRUE(locks.LockTable(1, locksStart, tlShared, kSingleAttempt));
    locks.UnlockAllTables(1);
    // An exclusively opened database grants everything at once.
    TQdrDatabaseTableLockManager exclusive(*pm, kMaxConnections, true);
    EXPECT_TRUE(exclusive.LockTable(0, locksStart, tlExclusive, kSingleAttempt));
    EXPECT_TRUE(exclusive.LockTable(1, locksStart, tlExclusive, kSingleAttempt));
    exclusive.UnlockAllTables(0);
    exclusive.UnlockAllTables(1);
}

// A record is named by two numbers, and both count: with 17, 3 locked, 17, 4 is still free.
// UnlockRecord is given just the session and the table, not the record.
TEST_F(QdrMultiProcess, RecordLocksAreSeenByOtherProcesses) {
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        auto pm = OpenDatabase(path);
        TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
        ch.Send(locks.LockRecord(2, locksStart, 17, 3) ? 'y' : 'n');
        ch.Receive();
        locks.UnlockRecord(2, locksStart);
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'y');
    auto pm = OpenDatabase(path);
    TQdrDatabaseTableLockManager locks(*pm, kMaxConnections, false);
    EXPECT_TRUE(locks.IsRecordLocked(0, locksStart, 17, 3));
    EXPECT_FALSE(locks.IsRecordLocked(0, locksStart, 17, 4));
    EXPECT_FALSE(locks.LockRecord(0, locksStart, 17, 3));
    EXPECT_TRUE(locks.LockRecord(0, locksStart, 18, 0));
    locks.UnlockRecord(0, locksStart);
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_FALSE(locks.IsRecordLocked(0, locksStart, 17, 3));
}

TEST_F(QdrMultiProcess, ExclusiveOpeningKeepsOthersOut) {
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        OpenResult r{true};
        // Multi-user access is asked for through r, and the open changes it to what was really
        // granted.
        auto pm = OpenDatabase(path, r, true);
        ch.Send(r.MultiUser ? 'm' : 's');
        ch.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 's');  // exclusive forces single-user
    try {
        OpenDatabase(path);
        FAIL() << "opened while another process has it exclusively";
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, qdrerr::kFileInUseOpen.Number);
        EXPECT_EQ(e.Message(), "Error - database file " + path + " is in use. - Native error: 10462");
    }
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);
    // Must stay open until the second child has finished, since it is what keeps the exclusive
    // open out.
    auto shared = OpenDatabase(path);
    ChildProcess second([&](const ChildProcess::Channel&) {
        // The exit status tells the outcomes apart: 0 for the expected refusal, 2 for another
        // engine error, 1 when the open went through.
        try {
            OpenDatabase(path, true, true);
        } catch (const EQdrException& e) {
            return e.NativeError == qdrerr::kFileInUseOpen.Number ? 0 : 2;
        }
        return 1;
    });
    EXPECT_EQ(second.Wait(), 0) << "exclusive opening while another process has the file";
}

TEST_F(QdrMultiProcess, ObjectIdentifiersAreUniqueAcrossProcesses) {
    constexpr int kEach = 200;
    std::string childIds = dir.File("child.ids");
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        auto pm = OpenDatabase(path);
        // Waits until the parent has opened the file too, so that both draw numbers at the same
        // time.
        ch.Receive();
        Bytes ids;
        for (int i = 0; i < kEach; ++i) {
            uint8_t b[4];
            le::put32(b, uint32_t(pm->GetNextObjectID()));
            ids.insert(ids.end(), b, b + 4);
        }
        // The numbers go through a file because the pipes carry single characters and the child's
        // memory is its own copy. The parent reads it after Wait, when it is complete.
        OsFile out(childIds, OpenMode::Create);
        out.WriteAt(0, ids.data(), ids.size());
        return 0;
    });
    auto pm = OpenDatabase(path);
    std::set<int32_t> seen;
    child.Send('g');
    for (int i = 0; i < kEach; ++i) EXPECT_TRUE(seen.insert(pm->GetNextObjectID()).second);
    ASSERT_EQ(child.Wait(), 0);
    Bytes ids = OsFile(childIds, OpenMode::ReadOnly).ReadAll();
    ASSERT_EQ(ids.size(), size_t(4 * kEach));
    for (int i = 0; i < kEach; ++i) EXPECT_TRUE(seen.insert(le::getI32(ids.data() + 4 * i)).second);
    // Together with the 400 successful inserts, a range from 1 to 400 proves that no number was
    // skipped.
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 2 * kEach);
}

TEST_F(QdrMultiProcess, HeldLocksOfAnotherProcessEndInLockedErrors) {
    ShortLockWaits shortWaits;
    // Opened before the child takes its locks, because an open while they are held fails, as the
    // last check before the release shows.
    auto pm = OpenDatabase(path, false);
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        auto pm = OpenDatabase(path);
        bool ok = pm->File().LockByte(1, 376) && pm->TryLockDatabaseTables();
        pm->LockAllocation(qdrerr::kDatabaseLockedAllocate);
        ch.Send(ok ? 'y' : 'n');
        ch.Receive();
        return 0;
    });
    ASSERT_EQ(child.Receive(), 'y');
    EXPECT_EQ(NativeErrorOf([&] { pm->GetNextObjectID(); }), qdrerr::kObjectIDLocked.Number);
    EXPECT_FALSE(pm->TryLockDatabaseTables());
    EXPECT_EQ(NativeErrorOf([&] { pm->GetTotalPageCount(); }), qdrerr::kDatabaseLockedTotalPages.Number);
    EXPECT_EQ(NativeErrorOf([&] { pm->NewPage(0, ptTableRecord); }), qdrerr::kDatabaseLockedAllocate.Number);
    EXPECT_EQ(NativeErrorOf([&] { OpenDatabase(path); }), qdrerr::kDatabaseLockedOpen.Number);
    child.Send('q');
    EXPECT_EQ(child.Wait(), 0);
    // The first number is still 1, so the attempt that met the lock did not use one up.
    EXPECT_EQ(pm->GetNextObjectID(), 1);
    EXPECT_TRUE(pm->TryLockDatabaseTables());
    EXPECT_TRUE(pm->UnlockDatabaseTables());
}

TEST_F(QdrMultiProcess, TwoProcessesAllocateDisjointPages) {
    constexpr int kEach = 120;
    std::string childPages = dir.File("child.pages");
    auto allocate = [&](TQdrDiskPageManager& pm, int32_t session, Bytes& out) {
        for (int i = 0; i < kEach; ++i) {
            TQdrPageHolder page(pm.NewPage(session, ptTableRecord));
            uint8_t b[4];
            le::put32(b, uint32_t(page->PageNo()));
            out.insert(out.end(), b, b + 4);
            page.Reset();
            // A commit after each page makes the two processes take turns many times, instead of
            // each getting its pages in one go.
            pm.Commit(session);
        }
    };
    ChildProcess child([&](const ChildProcess::Channel& ch) {
        auto pm = OpenDatabase(path);
        ch.Receive();
        Bytes pages;
        allocate(*pm, 1, pages);
        OsFile out(childPages, OpenMode::Create);
        out.WriteAt(0, pages.data(), pages.size());
        return 0;
    });
    auto pm = OpenDatabase(path);
    Bytes mine;
    child.Send('g');
    allocate(*pm, 0, mine);
    ASSERT_EQ(child.Wait(), 0);
    Bytes theirs = OsFile(childPages, OpenMode::ReadOnly).ReadAll();
    std::set<int32_t> all;
    for (const Bytes* b : {&mine, &theirs})
        for (size_t i = 0; i < b->size(); i += 4) EXPECT_TRUE(all.insert(le::getI32(b->data() + i)).second);
    EXPECT_EQ(all.size(), size_t(2 * kEach));
    // A fresh open reads the maps from the file, so pages of both processes are judged by what was
    // stored and not by what pm has in memory.
    auto check = OpenDatabase(path);
    for (int32_t no : all) EXPECT_TRUE(check->FreeSpaceManager()->IsPageUsed(no)) << no;
    // The file is a 380-byte header followed by pages of 4096 bytes. The sizes agree only if
    // growth by one process was neither lost nor repeated by the other.
    EXPECT_EQ(check->File().GetSize(), 380u + uint64_t(check->MainHeader().TotalPageCount) * 4096);
}

TEST_F(QdrMultiProcess, ProcessKilledBetweenTheHeaderWritesLeavesRepairFlag) {
    ChildProcess child([&](const ChildProcess::Channel&) {
        auto pm = OpenDatabase(path, false);
        TQdrPageHolder page(pm->NewPage(0, ptTableRecord));
        page->Data()[0] = 1;
        page.Reset();
        int writes = 0;
        // The first write of the commit marks the file as being written; the
        // process dies before the page reaches the file.
        SetIoFaultHook([&](IoOp op, const std::string&) {
            if (op == IoOp::Write && ++writes == 2) ::kill(::getpid(), SIGKILL);
        });
        pm->Commit(0);
        return 3;
    });
    // Wait gives -1 for a death by signal; status 3 would mean the commit ran to its end.
    EXPECT_EQ(child.Wait(), -1) << "the child was not killed";
    // The state byte is read straight from the file before the database is opened again, as that
    // open might change it.
    Bytes file = OsFile(path, OpenMode::ReadOnly).ReadAll();
    EXPECT_EQ(file[qdrfile::kOffFileState], qdrfile::kFileStateCommitting);
    OpenResult r{true};
    auto pm = OpenDatabase(path, r);
    EXPECT_TRUE(r.NeedsRepair);
}
