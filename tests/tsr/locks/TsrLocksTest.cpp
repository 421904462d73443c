/*
 * Runs several connections against one lock file and checks what each may hold, what the file then
 * records and what is left once they leave. Every connection is a TTsrLockFile that must register
 * on a base path before it takes table locks, record locks or logs moves. Most tests put the
 * connections in one process; two use child processes, with signals to fix the order of steps. The
 * last test adds TTsrTableLocking and the unlock thread on top, where ending an access and giving
 * up the lock are separate events.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>
#include <memory>

#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TsrFixtures.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/locks/TTsrLockFile.h"
#include "tsr/locks/TTsrTableLocking.h"
#include "tsr/locks/TTsrUnlockThread.h"
#include "tsr/locks/TsrLockFileLayout.h"

using namespace traxel;
using tsrfix::ReasonOf;
using namespace std::chrono_literals;

namespace {
using testproc::ExitCode;
using testproc::Signal;
using testproc::Spawn;

// Reads the state from the lock file itself rather than through a TTsrLockFile, so the tests see
// what another process would see. The value is a signed 16-bit little-endian number: 2 means two
// readers, -1 means one writer.
int16_t LockState(const std::string& lockFile) {
    OsFile f(lockFile, OpenMode::ReadOnly);
    uint8_t b[2];
    f.ReadExact(lockfile::kOffLockState, b, 2);
    return le::getI16(b);
}

}  // namespace

// A single-file database loses its extension and is joined to the table name with "!", while a
// directory database uses the table name as a file in that folder. Passing true as second
// constructor argument selects the .rnt and .rmv endings instead of .net and .mov.
TEST(TsrLocks, FileNamesBesideTheDatabase) {
    EXPECT_EQ(TTsrLockFile::BaseNameForSingleFile("/data/firma.tsrd", "kunden"), "/data/firma!kunden");
    EXPECT_EQ(TTsrLockFile::BaseNameForDirectory("/data/db", "kunden"), "/data/db/kunden");
    TempDir dir;
    TTsrLockFile alt(TTsrConnection::MakeNew(), true);
    alt.Register(dir.File("t"));
    EXPECT_EQ(alt.LockFileName(), dir.File("t.rnt"));
    EXPECT_EQ(alt.MoveFileName(), dir.File("t.rmv"));
    TTsrConnection c = TTsrConnection::MakeNew();
    EXPECT_GT(c.Id, 0);
    EXPECT_EQ(c.Name.rfind("Conn", 0), 0u);
}

// Slots are handed out from the lowest free one: a has slot 0 and b slot 1, so c gets slot 0 once
// a has left. Both files stay as long as one user is registered.
TEST(TsrLocks, RegisterUsersAndTheLastUserDeletesBothFiles) {
    TempDir dir;
    const std::string base = dir.File("sub/db!t");  // the folder is created
    TTsrLockFile a(TTsrConnection{11, "alpha"}), b(TTsrConnection{22, "beta"});
    a.Register(base);
    b.Register(base);
    EXPECT_TRUE(FileExists(base + ".net"));
    EXPECT_TRUE(FileExists(base + ".mov"));
    auto users = a.Users();
    ASSERT_EQ(users.size(), 2u);
    EXPECT_EQ(users[0].Name, "alpha");
    EXPECT_EQ(users[1].Id, 22);
    a.Unregister();
    EXPECT_TRUE(FileExists(base + ".net"));
    TTsrLockFile c(TTsrConnection{33, "gamma"});
    c.Register(base);
    EXPECT_EQ(c.OwnSlot(), 0);  // the freed slot is reused
    c.Unregister();
    b.Unregister();
    EXPECT_FALSE(FileExists(base + ".net"));
    EXPECT_FALSE(FileExists(base + ".mov"));
}

// Magic and version are checked separately: a wrong magic with version 5 is refused, and so are
// versions 4 and 6 with the right magic.
TEST(TsrLocks, ForeignLockFilesAndMissingIdentityAreRefused) {
    TempDir dir;
    struct Case {
        uint32_t magic;
        uint16_t version;
    } cases[] = {{0x12345678, 5}, {lockfile::kMagic, 4}, {lockfile::kMagic, 6}};
    for (const Case& c : cases) {
        {
            // The inner block ends the OsFile before Register opens the same path.
            OsFile f(dir.File("t.net"), OpenMode::Create);
            uint8_t b[lockfile::kHeaderSize] = {};
            le::put32(b, c.magic);
            le::put16(b + 4, c.version);
            f.WriteAt(0, b, sizeof b);
        }
        TTsrLockFile lf(TTsrConnection{1, "x"});
        try {
            lf.Register(dir.File("t"));
            FAIL();
        } catch (const ETsrEngine& e) {
            EXPECT_EQ(e.Reason, 185);
            EXPECT_EQ(e.Message(), "The locking file \"" + dir.File("t.net") +
                                       "\" is either invalid or is not compatible with this application. Delete "
                                       "it and try again");
        }
    }
    // The name "x" does not make up for the zero Id. A new path is used so that the bad header
    // left in t.net cannot cause the error.
    TTsrLockFile none(TTsrConnection{0, "x"});
    EXPECT_EQ(ReasonOf([&] { none.Register(dir.File("u")); }), 107);
}

// AcquireTableLock takes the kind held now, the kind wanted and whether to wait; 0 is no lock, 1
// read and 2 write. ReleaseTableLock takes the kind held and the kind to keep.
TEST(TsrLocks, ReadersShareAndAWriterExcludesEveryone) {
    TempDir dir;
    TTsrLockFile a(TTsrConnection{1, "a"}), b(TTsrConnection{2, "b"});
    a.Register(dir.File("t"));
    b.Register(dir.File("t"));
    ASSERT_TRUE(a.AcquireTableLock(0, 1, false));
    ASSERT_TRUE(b.AcquireTableLock(0, 1, false));
    EXPECT_EQ(LockState(a.LockFileName()), 2);
    EXPECT_FALSE(a.AcquireTableLock(1, 2, false));  // not the only reader
    // Brings the reader count from 2 to 1, which leaves a as the only reader and makes its upgrade
    // possible.
    b.ReleaseTableLock(1, 0);
    ASSERT_TRUE(a.AcquireTableLock(1, 2, false));   // upgrade without a gap
    EXPECT_EQ(LockState(a.LockFileName()), -1);
    EXPECT_FALSE(b.AcquireTableLock(0, 1, false));
    // While a still holds the write lock, b sees no change; the change shows once a steps down
    // from writing.
    EXPECT_FALSE(b.TableChanged());
    a.ReleaseTableLock(2, 1);  // downgrade: others may read again
    EXPECT_EQ(LockState(a.LockFileName()), 1);
    EXPECT_TRUE(b.TableChanged());
    // Makes the present state the one b compares with, so the same change is not reported twice.
    b.TakeSnapshot();
    EXPECT_FALSE(b.TableChanged());
    EXPECT_FALSE(a.TableChanged());  // the writer's own change
    ASSERT_TRUE(b.AcquireTableLock(0, 1, false));
    EXPECT_EQ(LockState(a.LockFileName()), 2);
}

TEST(TsrLocks, RecordLocksMovesAndIndexCount) {
    TempDir dir;
    TTsrLockFile a(TTsrConnection{1, "a"}), b(TTsrConnection{2, "b"});
    a.Register(dir.File("t"));
    b.Register(dir.File("t"));
    EXPECT_TRUE(a.AcquireRecordLock(5));
    EXPECT_TRUE(a.AcquireRecordLock(5));  // nests
    EXPECT_FALSE(b.AcquireRecordLock(5));
    EXPECT_TRUE(b.AcquireRecordLock(6));
    // The lock follows the record to its new number with its nesting depth intact, so two releases
    // are still needed before b can have record 2.
    a.RenumberRecordLocks(5, 2);  // a deletion moved record 5 into number 2
    EXPECT_FALSE(b.AcquireRecordLock(2));
    a.ReleaseRecordLock();
    EXPECT_FALSE(b.AcquireRecordLock(2));  // still nested once
    a.ReleaseRecordLock();
    b.ReleaseRecordLock();
    EXPECT_TRUE(b.AcquireRecordLock(2));

    // LogMove takes the old number first, whereas NextMove returns the new number first: the move
    // from 9 to 3 comes back as n = 3, o = 9.
    a.LogMove(9, 3);
    a.LogMove(8, 4);
    int32_t n = 0, o = 0;
    ASSERT_TRUE(b.NextMove(n, o));
    EXPECT_EQ(n, 3);
    EXPECT_EQ(o, 9);
    ASSERT_TRUE(b.NextMove(n, o));
    EXPECT_FALSE(b.NextMove(n, o));
    EXPECT_FALSE(a.NextMove(n, o));  // its own moves are behind its position

    a.SetIndexCount(4);
    EXPECT_EQ(b.IndexCount(), 4);
}

// Connections that register at the same moment on a table nobody uses all
// get in: none may see the lock file before its header is written (it would
// take it for a damaged file). Nothing is left behind when they leave.
TEST(TsrLocks, ConnectionsRegisteringAtOnceOnANewLockFileAllGetIn) {
    TempDir dir;
    constexpr int kConnections = 6, kRounds = 40;
    for (int round = 0; round < kRounds; ++round) {
        const std::string base = dir.File("db!t" + std::to_string(round));
        // Start gate: each thread counts it down and spins until it reaches 0, so the six Register
        // calls begin as close together as possible.
        std::atomic<int> waiting{kConnections}, failures{0};
        std::vector<std::unique_ptr<TTsrLockFile>> files;
        for (int i = 0; i < kConnections; ++i)
            files.push_back(std::make_unique<TTsrLockFile>(TTsrConnection{100 + i, "c" + std::to_string(i)}));
        std::vector<std::thread> threads;
        for (int i = 0; i < kConnections; ++i)
            threads.emplace_back([&, i] {
                --waiting;
                while (waiting.load() > 0) std::this_thread::yield();
                // An exception that left the thread function would end the whole process, so it is
                // counted here and checked after the join.
                try {
                    files[size_t(i)]->Register(base);
                } catch (const Exception& e) {
                    ++failures;
                    std::fprintf(stderr, "connection %d: %s\n", i, e.what());
                }
            });
        for (std::thread& t : threads) t.join();
        ASSERT_EQ(failures.load(), 0) << "round " << round;
        EXPECT_EQ(files[0]->Users().size(), size_t(kConnections));
        for (auto& f : files) f->Unregister();
        EXPECT_FALSE(FileExists(base + ".net"));
    }
    // Also covers the .mov files, which the loop does not check one by one.
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));  // no draft of a lock file left
}

TEST(TsrLocks, TwoReaderProcessesThenAWaitingWriter) {
    TempDir dir;
    const std::string base = dir.File("db!t");
    Signal ready1, ready2, go;
    // Each reader runs in its own process and reports through its exit code, since a failed
    // expectation in a child would not reach the parent.
    auto reader = [&](Signal& ready) {
        return Spawn([&] {
            TTsrLockFile lf(TTsrConnection::MakeNew());
            // The parent waits for the signal: it is sent whatever happened,
            // so a reader that fails ends the test with a failure, not a hang.
            bool locked = false;
            try {
                lf.Register(base);
                locked = lf.AcquireTableLock(0, 1, true);
            } catch (const Exception& e) {
                std::fprintf(stderr, "reader: %s\n", e.what());
            }
            ready.Send();
            if (!locked) return false;
            go.Wait();
            std::this_thread::sleep_for(150ms);
            lf.ReleaseTableLock(1, 0);
            lf.Unregister();
            return true;
        });
    };
    pid_t p1 = reader(ready1);
    pid_t p2 = reader(ready2);
    ready1.Wait();
    ready2.Wait();
    EXPECT_EQ(LockState(base + ".net"), 2);
    TTsrLockFile writer(TTsrConnection::MakeNew("writer"));
    writer.Register(base);
    EXPECT_FALSE(writer.AcquireTableLock(0, 2, false));
    // One signal for each reader, as both wait on the same one.
    go.Send();
    go.Send();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(writer.AcquireTableLock(0, 2, true));
    // The readers sleep 150 ms after the signal, but the clock starts a little later than that.
    // The bound of 100 ms leaves 50 ms for this delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);  // it had to wait for both
    EXPECT_EQ(LockState(base + ".net"), -1);
    // A granted lock must leave no waiting mark behind in any slot.
    for (const TTsrLockUser& u : writer.Users()) EXPECT_EQ(u.WaitLock, 0);
    EXPECT_EQ(ExitCode(p1), 0);
    EXPECT_EQ(ExitCode(p2), 0);
    writer.ReleaseTableLock(2, 0);
    writer.Unregister();
    EXPECT_FALSE(FileExists(base + ".net"));
}

TEST(TsrLocks, ADeadProcessLosesItsSlotAndItsLocks) {
    TempDir dir;
    const std::string base = dir.File("db!t");
    Signal holding;
    pid_t child = Spawn([&] {
        TTsrLockFile lf(TTsrConnection{777, "doomed"});
        lf.Register(base);
        if (!lf.AcquireTableLock(0, 2, true) || !lf.AcquireRecordLock(12)) return false;
        // Sent only when both locks are held. The exit that follows runs no destructors, so the
        // slot, the write lock and record lock 12 all stay in the file.
        holding.Send();
        ::_exit(0);  // dies without unregistering
    });
    holding.Wait();
    // Collecting the exit code also makes sure the child has ended before the survivor looks for
    // dead connections.
    EXPECT_EQ(ExitCode(child), 0);
    EXPECT_EQ(LockState(base + ".net"), -1);  // the file still shows the dead writer
    TTsrLockFile lf(TTsrConnection{888, "survivor"});
    int recovered = 0;
    // Must be set before Register, because the recovery happens inside that call.
    lf.SetRecoveryHandler([&] { ++recovered; });
    lf.Register(base);  // removes dead connections first
    EXPECT_EQ(recovered, 1);
    auto users = lf.Users();
    ASSERT_EQ(users.size(), 1u);
    EXPECT_EQ(users[0].Id, 888);
    EXPECT_EQ(users[0].Slot, 0);
    EXPECT_TRUE(lf.AcquireTableLock(0, 2, false));
    EXPECT_TRUE(lf.AcquireRecordLock(12));
    lf.Unregister();
    EXPECT_FALSE(FileExists(base + ".net"));
}

TEST(TsrLocks, TableAccessKeepsTheLockUntilTheUnlockThreadLowersIt) {
    TempDir dir;
    TTsrLockFile lf(TTsrConnection{5, "me"}), other(TTsrConnection{6, "other"});
    lf.Register(dir.File("t"));
    other.Register(dir.File("t"));
    TTsrTableLocking table(lf, "t");
    int flushes = 0, refreshes = 0;
    // Both handlers are in place before the table is handed to the unlock thread, which may lower
    // the lock from then on.
    table.SetFlushHandler([&] { ++flushes; });
    table.SetRefreshHandler([&] { ++refreshes; });
    TTsrUnlockThread unlocker;
    unlocker.Add(&table);

    table.BeginRead();
    table.BeginWrite();  // upgrade inside the read access
    table.EndWrite();
    EXPECT_EQ(table.HeldKind(), 2);  // ending the access keeps the lock ...
    table.EndRead();
    // Polls for up to 100 times 5 ms, about half a second, and stops as soon as the lock is gone.
    for (int i = 0; i < 100 && table.HeldKind() != 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_EQ(table.HeldKind(), 0);  // ... until the table is idle
    EXPECT_EQ(flushes, 1);           // the files were written before the write lock went

    // Taking and releasing the write lock is enough to count as a change; no data has to be
    // written. The next BeginRead notices it and calls the refresh handler.
    ASSERT_TRUE(other.AcquireTableLock(0, 2, false));
    other.ReleaseTableLock(2, 0);
    table.BeginRead();
    EXPECT_EQ(refreshes, 1);  // another connection changed the table
    table.EndRead();

    for (int i = 0; i < 100 && table.HeldKind() != 0; ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(other.AcquireTableLock(0, 2, false));  // the idle reader let go
    // The thread was given a bare pointer to the table, so the table is taken out before either of
    // them is destroyed.
    unlocker.Remove(&table);
    unlocker.Stop();
}
