// Free-space maps and page counters changed while a post or batch holds the
// allocation lock are kept in memory: nothing of them is written while pages
// are allocated, all of it reaches the file before the commit's pages do, a
// process that dies before its commit leaves the maps as they were, and a
// hold that cannot write them makes this open of the file refuse commits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/OsFile.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/QdrTestDb.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "support/ChildProcess.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

using namespace traxel;
using namespace traxel::qdrtest;

namespace {

constexpr uint8_t kMarker = 0x5A;
// Enough pages to grow the file several times (growth steps of the extent
// size, then a tenth of the file).
constexpr int kPages = 300;

struct TQdrStagedAllocation : ::testing::Test {
    TempDir dir;
    std::string path = dir.File("staged.qdr");
    void SetUp() override { CreateSkeletonDatabase(path); }
    void TearDown() override { SetIoFaultHook({}); }

    // Counts the writes to the database file, or fails them while `failing`.
    void WatchWrites(int& writes, const bool& failing) {
        const std::string file = path;
        SetIoFaultHook([&writes, &failing, file](IoOp op, const std::string& p) {
            if (op != IoOp::Write || p != file) return;
            ++writes;
            if (failing) throw EInOutError("disk full", ENOSPC);
        });
    }

    // A manager holding the allocation lock for a post, kPages new pages
    // staged, its writes watched from the hold's start.
    std::unique_ptr<TQdrDiskPageManager> HoldWithNewPages(int& writes, const bool& failing) {
        auto pm = OpenDatabase(path);
        pm->HoldAllocationLockForPost();
        WatchWrites(writes, failing);
        NewMarkedPages(*pm, kPages);
        return pm;
    }

    int32_t LastUsedPageNo() { return OpenDatabase(path)->MainHeader().LastUsedPageNo; }

    static std::vector<int32_t> NewMarkedPages(TQdrDiskPageManager& pm, int count, int32_t session = 0) {
        std::vector<int32_t> numbers;
        for (int i = 0; i < count; ++i) {
            TQdrPageHolder page(pm.NewPage(session, ptTableRecord));
            std::memset(page->Data(), kMarker, page->PageDataSize());
            numbers.push_back(page->PageNo());
        }
        return numbers;
    }

    // The pages of the file that carry the marker, as a fresh open sees
    // them, with whether the maps say they are used.
    struct Seen {
        std::set<int32_t> marked, markedAndUsed;
        bool needsRepair = false;
    };
    Seen Look() {
        OpenResult r{true};
        auto pm = OpenDatabase(path, r);
        Seen s;
        s.needsRepair = r.NeedsRepair;
        const int32_t total = pm->GetTotalPageCount();
        for (int32_t n = 0; n < total; ++n) {
            if (pm->FreeSpaceManager()->IsSystemPage(n)) continue;
            uint8_t data[64];
            pm->DirectReadPageData(data, n, sizeof data, qdrpage::kHeaderSize);
            if (data[0] != kMarker || data[63] != kMarker) continue;
            s.marked.insert(n);
            if (pm->FreeSpaceManager()->IsPageUsed(n)) s.markedAndUsed.insert(n);
        }
        return s;
    }
};

}  // namespace

TEST_F(TQdrStagedAllocation, NothingIsWrittenUntilTheCommitAndAllOfItWithTheCommit) {
    int writes = 0;
    bool failing = false;
    const pid_t child = testproc::Spawn([&] {
        auto pm = OpenDatabase(path);
        pm->HoldAllocationLockForPost();
        WatchWrites(writes, failing);
        std::vector<int32_t> pages = NewMarkedPages(*pm, kPages);
        if (writes != 0) return false;
        pm->Commit(0);
        if (writes == 0) return false;
        // Dies still holding the lock: whatever the commit did not write
        // is lost with the process.
        ::_exit(std::set<int32_t>(pages.begin(), pages.end()).size() == size_t(kPages) ? 0 : 1);
        return false;
    });
    ASSERT_EQ(testproc::ExitCode(child), 0);
    Seen seen = Look();
    EXPECT_FALSE(seen.needsRepair);
    EXPECT_EQ(seen.marked.size(), size_t(kPages));
    EXPECT_EQ(seen.markedAndUsed, seen.marked);
}

TEST_F(TQdrStagedAllocation, AProcessThatDiesBeforeItsCommitLeavesTheMapsAsTheyWere) {
    const int32_t lastUsed = LastUsedPageNo();
    const pid_t child = testproc::Spawn([&] {
        auto pm = OpenDatabase(path);
        pm->HoldAllocationLockForPost();
        NewMarkedPages(*pm, kPages);
        ::_exit(0);
        return false;
    });
    ASSERT_EQ(testproc::ExitCode(child), 0);
    EXPECT_FALSE(Look().needsRepair);
    auto pm = OpenDatabase(path);
    EXPECT_EQ(pm->MainHeader().LastUsedPageNo, lastUsed);
    // The file is as usable as before: the same pages are handed out again.
    std::vector<int32_t> pages = NewMarkedPages(*pm, 3);
    pm->Commit(0);
    EXPECT_EQ(pages.front(), lastUsed + 1);
}

TEST_F(TQdrStagedAllocation, AFailedMapWriteStopsTheCommitBeforeAnyPage) {
    const int32_t lastUsed = LastUsedPageNo();
    int writes = 0;
    bool failing = false;
    {
        auto pm = HoldWithNewPages(writes, failing);
        failing = true;
        EXPECT_EQ(NativeErrorOf([&] { pm->Commit(0); }), qdrerr::kFileIoWrite.Number);
        EXPECT_EQ(writes, 1);
        failing = false;
        pm->Rollback(0);
        pm->ReleaseAllocationLockOfPost();
    }
    Seen seen = Look();
    EXPECT_FALSE(seen.needsRepair);
    EXPECT_TRUE(seen.marked.empty());
    // Rolled back: every page the hold allocated is free again.
    EXPECT_EQ(LastUsedPageNo(), lastUsed);
}

TEST_F(TQdrStagedAllocation, AHoldThatCannotWriteAtItsEndCommitsNothingMore) {
    int writes = 0;
    bool failing = false;
    {
        auto pm = HoldWithNewPages(writes, failing);
        pm->Rollback(0);
        failing = true;
        EXPECT_EQ(NativeErrorOf([&] { pm->ReleaseAllocationLockOfPost(); }), qdrerr::kFileIoWrite.Number);
        failing = false;
        // Another session's work may rest on what was lost: refused, with
        // the write that failed.
        NewMarkedPages(*pm, 1, 1);
        EXPECT_EQ(NativeErrorOf([&] { pm->Commit(1); }), qdrerr::kFileIoWrite.Number);
        EXPECT_EQ(NativeErrorOf([&] { pm->HoldAllocationLockForPost(); }), qdrerr::kFileIoWrite.Number);
        pm->Rollback(1);
    }
    // The lock went with the failed hold, and a new open commits again.
    Seen seen = Look();
    EXPECT_FALSE(seen.needsRepair);
    EXPECT_TRUE(seen.marked.empty());
    auto pm = OpenDatabase(path);
    NewMarkedPages(*pm, 2);
    pm->Commit(0);
    EXPECT_EQ(Look().markedAndUsed.size(), 2u);
}

// A commit cut off at any of its writes (the disk fills, the process dies
// with it) leaves a file that hands out pages again from the tail its
// header counts: the maps reach the file before the header, so bits of the
// lost commit's pages may be set past the header's last used page. Freeing
// a page afterwards does not count those bits either.
TEST_F(TQdrStagedAllocation, ACommitCutOffAtAnyWriteLeavesAFileThatAllocatesFromItsTail) {
    const std::string pristine = ReadFileBytes(path);
    const int32_t lastUsedBefore = LastUsedPageNo();
    // The writes a whole commit of the hold makes.
    int commitWrites = 0;
    {
        int writes = 0;
        bool failing = false;
        auto pm = HoldWithNewPages(writes, failing);
        pm->Commit(0);
        commitWrites = writes;
        SetIoFaultHook({});
        pm->ReleaseAllocationLockOfPost();
    }
    ASSERT_GE(commitWrites, 3);
    for (int failAt = 1; failAt <= commitWrites; ++failAt) {
        SCOPED_TRACE("write " + std::to_string(failAt) + " of " + std::to_string(commitWrites) + " fails");
        {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << pristine;
        }
        const pid_t child = testproc::Spawn([&] {
            auto pm = OpenDatabase(path);
            pm->HoldAllocationLockForPost();
            int writes = 0;
            bool failing = false;
            const std::string file = path;
            SetIoFaultHook([&](IoOp op, const std::string& p) {
                if (op == IoOp::Write && p == file && ++writes >= failAt) throw EInOutError("disk full", ENOSPC);
            });
            NewMarkedPages(*pm, kPages);
            try {
                pm->Commit(0);
            } catch (const Exception&) {
                failing = true;
            }
            // The run ends with its error; nothing more reaches the file.
            ::_exit(failing ? 0 : 1);
            return false;
        });
        ASSERT_EQ(testproc::ExitCode(child), 0);

        OpenResult r{true};
        auto pm = OpenDatabase(path, r);
        const int32_t lastUsed = pm->MainHeader().LastUsedPageNo;
        // Either the header never counted the lost pages, or it did and
        // says the file needs its repair.
        EXPECT_TRUE(lastUsed == lastUsedBefore || r.NeedsRepair);
        std::vector<int32_t> pages;
        ASSERT_NO_THROW(pages = NewMarkedPages(*pm, 3));
        ASSERT_NO_THROW(pm->Commit(0));
        int32_t expected = lastUsed + 1;
        while (pm->FreeSpaceManager()->IsSystemPage(expected)) ++expected;
        // One after the other from the tail: no page the lost commit had
        // marked stays marked and unused between them.
        EXPECT_EQ(pages, (std::vector<int32_t>{expected, expected + 1, expected + 2}));
        for (int32_t no : pages) EXPECT_TRUE(pm->FreeSpaceManager()->IsPageUsed(no)) << no;
        pm->DeletePage(0, pages.back());
        ASSERT_NO_THROW(pm->Commit(0));
        EXPECT_EQ(pm->MainHeader().LastUsedPageNo, pages[1]);
    }
}
