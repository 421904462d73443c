/*
 * Runs the file layer against real files in a temporary directory: renaming, range locks, share
 * modes, copying, name lookup, and scattered and gathered transfers. Failures are produced through
 * a fault hook that is shared by all handles and is called with the kind of operation; it can
 * count calls or throw in place of a full disk. A test that installs the hook has to clear it
 * before it goes on to ordinary file work. Two tests fork a child process, because locks must also
 * hold between processes.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/OsFile.h"
#include "support/TempDir.h"

using namespace traxel;

TEST(OsFile, RenameNeverReplacesAnExistingFile) {
    TempDir dir;
    std::string a = dir.File("a"), b = dir.File("b");
    // The temporary handle lives only for this statement, so neither file is still open when the
    // rename is tried.
    OsFile(a, OpenMode::Create).WriteAt(0, "A", 1);
    OsFile(b, OpenMode::Create).WriteAt(0, "B", 1);
    int err = 0;
    EXPECT_FALSE(RenameNoReplace(a, b, &err));
    EXPECT_EQ(err, EEXIST);
    EXPECT_EQ(OsFile(b, OpenMode::ReadOnly).ReadAll(), Bytes{'B'});
    EXPECT_TRUE(RenameNoReplace(a, dir.File("c")));
}

TEST(OsFile, ByteRangeLocksConflictBetweenHandlesAndProcesses) {
    TempDir dir;
    std::string p = dir.File("locked");
    OsFile f1(p, OpenMode::Create), f2(p, OpenMode::ReadWrite);
    ASSERT_TRUE(f1.LockRange(100, 1));
    // Traditional POSIX locks belong to the process and would let this second handle through. The
    // refusal shows that a lock belongs to its handle.
    EXPECT_FALSE(f2.LockRange(100, 1));  // same process, other handle
    // The neighbouring byte is free, so only overlapping ranges conflict.
    EXPECT_TRUE(f2.LockRange(101, 1));
    pid_t pid = fork();
    if (pid == 0) {
        OsFile f3(p, OpenMode::ReadWrite);
        // The child reports through its exit code, 0 meaning that the lock was refused as
        // expected. _exit leaves without running the destructors and test teardown copied from the
        // parent.
        _exit(f3.LockRange(100, 1) ? 1 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    f1.UnlockRange(100, 1);
    EXPECT_TRUE(f2.LockRange(100, 1));
}

TEST(OsFile, FaultHookFailsTheChosenWrite) {
    TempDir dir;
    int writes = 0;
    SetIoFaultHook([&](IoOp op, const std::string&) {
        // Only writes are counted, because the test for the operation comes first. The first write
        // passes and the second throws.
        if (op == IoOp::Write && ++writes == 2) throw EInOutError("disk full", ENOSPC);
    });
    OsFile f(dir.File("x"), OpenMode::Create);
    f.WriteAt(0, "1", 1);
    try {
        f.WriteAt(1, "2", 1);
        // ADD_FAILURE lets the test run on, so the hook is still cleared below; FAIL would return
        // with it installed.
        ADD_FAILURE() << "second write should fail";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOSPC);
    }
    SetIoFaultHook(nullptr);
    EXPECT_EQ(f.Size(), 1u);
}

// A copy is the same bytes whatever its size (past the copy's buffer, or
// empty); only a copy the user keeps waits for the disk.
TEST(OsFile, CopyHasTheSourceBytesAndIsFlushedOnlyWhenKept) {
    TempDir dir;
    // 1.5 MiB plus 17 bytes, that is 1572881, so the last piece does not fill a buffer of any even
    // size.
    Bytes big((3u << 20) / 2 + 17);
    // i * 131 alone repeats every 256 bytes. Adding i / 4099 shifts the pattern as it goes on, so
    // blocks copied to the wrong place are noticed.
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 131 + i / 4099);
    const std::string source = dir.File("src"), empty = dir.File("empty");
    OsFile(source, OpenMode::Create).WriteAt(0, big.data(), big.size());
    OsFile(empty, OpenMode::Create);
    for (CopyDurability durability : {CopyDurability::Flushed, CopyDurability::Scratch}) {
        const bool flushed = durability == CopyDurability::Flushed;
        SCOPED_TRACE(flushed ? "flushed" : "scratch");
        int syncs = 0;
        SetIoFaultHook([&](IoOp op, const std::string&) { syncs += op == IoOp::Sync; });
        // In the second round the targets exist already, so this also covers copying over an older
        // file.
        CopyFileBytes(source, dir.File("copy"), durability);
        CopyFileBytes(empty, dir.File("copy-empty"), durability);
        SetIoFaultHook(nullptr);
        // One sync for each of the two copies, the empty one included.
        EXPECT_EQ(syncs, flushed ? 2 : 0);
        OsFile copy(dir.File("copy"), OpenMode::ReadOnly);
        Bytes back(size_t(copy.Size()));
        ASSERT_EQ(back.size(), big.size());
        ASSERT_EQ(copy.ReadAt(0, back.data(), back.size()), back.size());
        EXPECT_TRUE(back == big);
        EXPECT_EQ(OsFile(dir.File("copy-empty"), OpenMode::ReadOnly).Size(), 0u);
    }
}

TEST(OsFile, CaseInsensitiveLookupTakesOnlyAUniqueMatch) {
    TempDir dir;
    OsFile(dir.File("Posten.PST"), OpenMode::Create);
    EXPECT_EQ(ResolveCaseInsensitive(dir.File("posten.pst")), dir.File("Posten.PST"));
    // Now two names match apart from case and neither is spelled as asked. The path then comes
    // back unchanged instead of one being picked. This needs a file system that keeps both names
    // apart.
    OsFile(dir.File("POSTEN.pst"), OpenMode::Create);
    EXPECT_EQ(ResolveCaseInsensitive(dir.File("posten.pst")), dir.File("posten.pst"));
}

TEST(OsFile, ExclusiveShareModeIsASharingViolationForOtherOpens) {
    TempDir dir;
    std::string p = dir.File("db");
    OsFile(p, OpenMode::Create).WriteAt(0, "x", 1);
    {
        // The inner block ends the life of this handle; otherwise the exclusive open after it
        // would be refused too.
        OsFile shared(p, OpenMode::ReadOnly);
        int err = 0;
        OsFile ex;
        EXPECT_FALSE(ex.TryOpen(p, OpenMode::ReadWrite, &err, ShareMode::Exclusive));
        EXPECT_EQ(err, kSharingViolation);
    }
    OsFile ex(p, OpenMode::ReadWrite, ShareMode::Exclusive);
    OsFile other;
    int err = 0;
    // The refusal works in both directions: above, an ordinary handle kept out the exclusive open,
    // and here the exclusive one keeps out a reader.
    EXPECT_FALSE(other.TryOpen(p, OpenMode::ReadOnly, &err));
    EXPECT_EQ(err, kSharingViolation);
}

TEST(OsFile, ScatteredReadFillsTheSlicesInOrderUpToTheEnd) {
    TempDir dir;
    Bytes content(300);
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + 1);
    OsFile(dir.File("s"), OpenMode::Create).WriteAt(0, content.data(), content.size());
    OsFile f(dir.File("s"), OpenMode::ReadOnly);
    // Sizes of the slices: an empty one, small and large ones, more than the
    // file holds from the offset on; then more slices than one kernel call takes.
    const std::vector<std::vector<size_t>> layouts = {{0, 7, 100, 1, 250}, std::vector<size_t>(200, 1), {295}};
    for (const auto& sizes : layouts) {
        std::vector<Bytes> buffers;
        // The filler 0xEE shows which bytes the read left alone. In the first layout the slices
        // ask for 358 bytes, but only 295 follow offset 5. The last slice therefore gets 295 - 108
        // = 187 bytes and keeps 63 fillers.
        for (size_t n : sizes) buffers.emplace_back(n, 0xEE);
        std::vector<IoSlice> slices;
        for (Bytes& b : buffers) slices.push_back(IoSlice{b.data(), b.size()});
        const size_t got = f.ReadAtV(5, slices.data(), slices.size());
        size_t total = 0;
        for (size_t n : sizes) total += n;
        EXPECT_EQ(got, std::min<size_t>(total, content.size() - 5));
        size_t at = 5;
        for (const Bytes& b : buffers)
            for (uint8_t byte : b) {
                EXPECT_EQ(byte, at < content.size() ? content[at] : 0xEE) << "file byte " << at;
                ++at;
            }
    }
    int reads = 0;
    SetIoFaultHook([&](IoOp op, const std::string&) {
        if (op != IoOp::Read) return;
        ++reads;
        throw EInOutError("read fails", EIO);
    });
    uint8_t one = 0;
    IoSlice slice{&one, 1};
    EXPECT_THROW(f.ReadAtV(0, &slice, 1), EInOutError);
    SetIoFaultHook(nullptr);
    // A failing read is passed on at once and not tried again.
    EXPECT_EQ(reads, 1);
}

// Creating a file that another handle (here: another process) holds
// exclusively is refused before anything is written: the file keeps its
// bytes. A create that gets its lock still empties the file.
// A gathered write leaves the file as one write of the slices laid end to
// end would, also past the slices one kernel call takes; a failing write
// reaches the caller.
TEST(OsFile, GatheredWriteLaysTheSlicesEndToEnd) {
    TempDir dir;
    const std::vector<std::vector<size_t>> layouts = {{0, 7, 4096, 1, 250}, std::vector<size_t>(150, 3), {0}};
    for (const auto& sizes : layouts) {
        std::vector<Bytes> buffers;
        Bytes expected(11, 0xAB);  // the bytes before the offset stay
        for (size_t n : sizes) {
            Bytes b(n);
            // The start value depends on the bytes laid down so far, so slices of equal length
            // differ and a swapped order is noticed.
            for (size_t i = 0; i < n; ++i) b[i] = uint8_t(expected.size() + i * 13);
            expected.insert(expected.end(), b.begin(), b.end());
            buffers.push_back(std::move(b));
        }
        std::vector<IoSlice> slices;
        for (Bytes& b : buffers) slices.push_back(IoSlice{b.data(), b.size()});
        // The same name is created again for each layout. The files shrink from 4365 to 461 to 11
        // bytes, so the size check also proves that the old content went.
        OsFile f(dir.File("g"), OpenMode::Create);
        f.WriteAt(0, expected.data(), 11);
        f.WriteAtV(11, slices.data(), slices.size());
        Bytes back(size_t(f.Size()));
        ASSERT_EQ(back.size(), expected.size());
        f.ReadExact(0, back.data(), back.size());
        EXPECT_TRUE(back == expected);
    }
    SetIoFaultHook([](IoOp op, const std::string&) {
        if (op == IoOp::Write) throw EInOutError("disk full", ENOSPC);
    });
    OsFile f(dir.File("full"), OpenMode::Create);
    uint8_t one = 1;
    IoSlice slice{&one, 1};
    try {
        f.WriteAtV(0, &slice, 1);
        ADD_FAILURE() << "the write should fail";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.ErrorCode, ENOSPC);
    }
    SetIoFaultHook(nullptr);
    EXPECT_EQ(f.Size(), 0u);
}

TEST(OsFile, CreateEmptiesAFileOnlyAfterTakingItsLock) {
    TempDir dir;
    const std::string p = dir.File("gehalt.sa");
    OsFile(p, OpenMode::Create).WriteAt(0, "Daten", 5);
    // Two pipes keep the processes in step: the child reports on the first that it holds the file,
    // then waits on the second until the parent has finished its attempts.
    int ready[2];
    int done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OsFile holder(p, OpenMode::ReadWrite, ShareMode::Exclusive);
        char c = 1;
        (void)!::write(ready[1], &c, 1);
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    char c = 0;
    // Blocks until the child has its lock. Without this the opens below could run first and
    // succeed.
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    // Even a create that would share the file with everyone is refused, since the holder's mode
    // counts too.
    for (ShareMode share : {ShareMode::DenyNone, ShareMode::Exclusive}) {
        OsFile created;
        int err = 0;
        EXPECT_FALSE(created.TryOpen(p, OpenMode::Create, &err, share));
        EXPECT_EQ(err, kSharingViolation);
    }
    (void)!::write(done[1], &c, 1);
    // The child's lock goes with its process, so the parent waits for its end before opening the
    // file again.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(OsFile(p, OpenMode::ReadOnly).ReadAll(), (Bytes{'D', 'a', 't', 'e', 'n'}));
    OsFile created(p, OpenMode::Create);
    EXPECT_EQ(created.Size(), 0u);
}
