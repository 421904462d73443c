// The page cache and the sessions: visibility of changes, commit, rollback,
// held pages, page checks and eviction.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <random>
#include <set>

#include "qdr/file/QdrTestDb.h"
#include "platform/ByteIO.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "support/TempDir.h"

using namespace traxel;
using namespace traxel::qdrtest;

namespace {

Bytes ReadFileBytes(const std::string& path) { return OsFile(path, OpenMode::ReadOnly).ReadAll(); }

struct TQdrDiskPageManagerTest : ::testing::Test {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    void SetUp() override { CreateSkeletonDatabase(path); }

    int32_t NewCommittedPage(TQdrDiskPageManager& pm, uint8_t fill) {
        TQdrPageHolder page(pm.NewPage(0, ptTableRecord));
        std::memset(page->Data(), fill, page->PageDataSize());
        int32_t no = page->PageNo();
        page.Reset();
        pm.Commit(0);
        return no;
    }
};

}  // namespace

TEST_F(TQdrDiskPageManagerTest, ChangesReachTheFileOnlyAtCommit) {
    auto writer = OpenDatabase(path);
    int32_t no = NewCommittedPage(*writer, 0x11);
    auto reader = OpenDatabase(path);
    {
        TQdrPageHolder page(writer->GetPage(0, no, true, ptTableRecord));
        page->Data()[0] = 0x22;
        page->MarkDirty();
    }
    EXPECT_EQ(writer->DirtyPageCount(0), 1u);
    {
        TQdrPageHolder seen(reader->GetPage(0, no, true, ptTableRecord));
        EXPECT_EQ(seen->Data()[0], 0x11);
    }
    // Another session of the same manager does not see it either.
    {
        TQdrPageHolder other(writer->GetPage(1, no, true, ptTableRecord));
        EXPECT_EQ(other->Data()[0], 0x11);
    }
    int32_t counter = writer->MainHeader().CommitCounter;
    writer->Commit(0);
    EXPECT_EQ(writer->MainHeader().CommitCounter, counter + 1);
    EXPECT_EQ(writer->MainHeader().FileState, 2);
    // The reader's cached copy is stale; the on-disk version tells it so.
    TQdrPageHolder seen(reader->GetPage(0, no, true, ptTableRecord));
    EXPECT_EQ(seen->Data()[0], 0x22);
}

TEST_F(TQdrDiskPageManagerTest, RollbackDiscardsChangesAndFreesNewPages) {
    auto pm = OpenDatabase(path, false);
    int32_t kept = NewCommittedPage(*pm, 0x11);
    int32_t lastUsed = pm->MainHeader().LastUsedPageNo;
    {
        TQdrPageHolder page(pm->GetPage(0, kept, true, ptTableRecord));
        page->Data()[0] = 0x99;
        page->MarkDirty();
    }
    TQdrPageHolder fresh(pm->NewPage(0, ptTableRecord));
    int32_t freshNo = fresh->PageNo();
    fresh.Reset();
    EXPECT_TRUE(pm->FreeSpaceManager()->IsPageUsed(freshNo));
    pm->Rollback(0);
    EXPECT_FALSE(pm->HasPendingChanges(0));
    EXPECT_FALSE(pm->FreeSpaceManager()->IsPageUsed(freshNo));
    pm->ReadMainHeader();
    EXPECT_EQ(pm->MainHeader().LastUsedPageNo, lastUsed);
    TQdrPageHolder page(pm->GetPage(0, kept, true, ptTableRecord));
    EXPECT_EQ(page->Data()[0], 0x11);
}

TEST_F(TQdrDiskPageManagerTest, DeletedPagesAreFreedAtCommit) {
    auto pm = OpenDatabase(path, false);
    int32_t no = NewCommittedPage(*pm, 0x11);
    pm->DeletePage(0, no);
    EXPECT_TRUE(pm->FreeSpaceManager()->IsPageUsed(no));
    pm->Commit(0);
    EXPECT_FALSE(pm->FreeSpaceManager()->IsPageUsed(no));
    EXPECT_EQ(pm->ReadPageVersionFromDisk(no), qdrpage::kFreedVersion);
}

TEST_F(TQdrDiskPageManagerTest, HeldPagesStopTheCommitBeforeAnythingIsWritten) {
    auto pm = OpenDatabase(path, false);
    int32_t no = NewCommittedPage(*pm, 0x11);
    const Bytes before = ReadFileBytes(path);
    {
        TQdrPageHolder held(pm->GetPage(0, no, true, ptTableRecord));
        held->Data()[0] = 0x33;
        held->MarkDirty();
        TQdrPageHolder other(pm->NewPage(0, ptTableRecord));
        other.Reset();
        EXPECT_EQ(NativeErrorOf([&] { pm->Commit(0); }), qdrerr::kPagesNotReleased.Number);
    }
    {
        TQdrPageHolder held(pm->NewPage(0, ptTableRecord));
        EXPECT_EQ(NativeErrorOf([&] { pm->Commit(0); }), qdrerr::kCannotWriteUsedPage.Number);
    }
    // The refused commits wrote nothing (the map pages of the allocations
    // are written through at once, so compare the pages that existed).
    Bytes after = ReadFileBytes(path);
    EXPECT_EQ(after[42], 2);
    EXPECT_EQ(std::memcmp(after.data() + 380 + 2 * 4096, before.data() + 380 + 2 * 4096, 4 * 4096), 0);
    pm->Commit(0);
    TQdrPageHolder page(pm->GetPage(0, no, true, ptTableRecord));
    EXPECT_EQ(page->Data()[0], 0x33);
}

TEST_F(TQdrDiskPageManagerTest, PageVersionWrapsToZeroAndCountsUp) {
    auto pm = OpenDatabase(path, false);
    int32_t no = NewCommittedPage(*pm, 0x11);
    {
        TQdrPageHolder page(pm->GetPage(0, no));
        page->SetPageVersion(0x7FFFFFFC);
        page->MarkDirty();
    }
    pm->Commit(0);
    EXPECT_EQ(pm->ReadPageVersionFromDisk(no), 0);
    {
        TQdrPageHolder page(pm->GetPage(0, no));
        page->MarkDirty();
    }
    pm->Commit(0);
    EXPECT_EQ(pm->ReadPageVersionFromDisk(no), 1);
    EXPECT_EQ(NextPageVersion(0x7FFFFFFF), 0);
    EXPECT_EQ(NextPageVersion(5), 6);
}

// A page the file holds only part of (the file was cut short) reads as
// those bytes on a blank page, marked as not live: never with bytes of the
// page whose object the cache reuses for it.
TEST_F(TQdrDiskPageManagerTest, APageCutShortReadsAsItsBytesOnABlankPage) {
    int32_t first = 0, second = 0, cut = 0;
    uint64_t cutAt = 0;
    {
        auto writer = OpenDatabase(path, false);
        first = NewCommittedPage(*writer, 0x11);
        second = NewCommittedPage(*writer, 0x22);
        cut = NewCommittedPage(*writer, 0x33);
        cutAt = writer->PageOffset(cut) + qdrpage::kHeaderSize + 60;
    }
    ASSERT_NE(::truncate(path.c_str(), off_t(cutAt)), -1);
    auto reader = OpenDatabase(path, false);
    reader->SetCacheCapacity(1);
    // Reading the second page evicts the first, whose object is then reused.
    for (int32_t no : {first, second}) TQdrPageHolder(reader->GetPage(0, no, true, ptTableRecord));
    TQdrPageHolder page(reader->GetPage(0, cut));
    EXPECT_EQ(page->PageVersion(), qdrpage::kFreedVersion);
    EXPECT_EQ(page->PageType(), ptTableRecord);
    for (uint32_t i = 0; i < page->PageDataSize(); ++i)
        ASSERT_EQ(page->Data()[i], i < 60 ? 0x33 : 0x00) << "data byte " << i;
}

TEST_F(TQdrDiskPageManagerTest, InvalidRequestsAreRefused) {
    auto pm = OpenDatabase(path, false);
    struct Case {
        const char* name;
        std::function<void()> call;
        int32_t nativeError;
    };
    const Case cases[] = {
        {"wrong type", [&] { pm->GetPage(0, 2, true, ptTableRecord); }, qdrerr::kInvalidPageType.Number},
        {"beyond the file", [&] { pm->GetPage(0, 6); }, qdrerr::kInvalidPageNumber.Number},
        {"far beyond", [&] { pm->GetPage(0, 1 << 30); }, qdrerr::kInvalidPageNumber.Number},
        {"no page", [&] { pm->GetPage(0, -1); }, qdrerr::kInvalidPageNo.Number},
        {"invalid session", [&] { pm->GetPage(-1, 2); }, qdrerr::kInvalidSession.Number},
        {"system page", [&] { pm->GetPage(0, 0); }, qdrerr::kDeleteSystemPage.Number},
    };
    for (const Case& c : cases) EXPECT_EQ(NativeErrorOf(c.call), c.nativeError) << c.name;
    try {
        pm->GetPage(0, 2, true, ptTableRecord);
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.Message(),
                  "Invalid page type. Possibly data is corrupted. Expected type 10, but found 4 - Native error: 20153");
    }
    TQdrPageHolder held(pm->GetPage(0, 4));
    EXPECT_EQ(NativeErrorOf([&] { pm->GetPage(1, 4); }), qdrerr::kPageUsedByOtherSession.Number);
    // The same session may hold it twice.
    TQdrPageHolder again(pm->GetPage(0, 4));
    EXPECT_EQ(again.Get(), held.Get());
}

TEST_F(TQdrDiskPageManagerTest, PageWithoutSignatureIsNotTakenForItsType) {
    auto pm = OpenDatabase(path, false);
    int32_t no = NewCommittedPage(*pm, 0);
    pm.reset();
    {
        OsFile f(path, OpenMode::ReadWrite);
        f.WriteAt(380 + uint64_t(no) * 4096, "XXXX", 4);
    }
    pm = OpenDatabase(path, false);
    EXPECT_EQ(NativeErrorOf([&] { pm->GetPage(0, no, true, ptTableRecord); }), qdrerr::kInvalidPageType.Number);
}

TEST_F(TQdrDiskPageManagerTest, CleanCacheStaysWithinItsCapacity) {
    auto pm = OpenDatabase(path, false);
    pm->SetCacheCapacity(5);
    std::vector<int32_t> pages;
    for (int i = 0; i < 30; ++i) pages.push_back(NewCommittedPage(*pm, uint8_t(i)));
    EXPECT_LE(pm->CleanPageCount(), 5u);
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < pages.size(); ++i) {
            TQdrPageHolder page(pm->GetPage(0, pages[i], true, ptTableRecord));
            EXPECT_EQ(page->Data()[0], uint8_t(i));
            page.Reset();
            EXPECT_LE(pm->CleanPageCount(), 6u);
        }
}

TEST_F(TQdrDiskPageManagerTest, WrittenPagesStayCachedWhenTheCacheIsFull) {
    auto pm = OpenDatabase(path, false);
    std::vector<int32_t> old;
    for (int i = 0; i < 4; ++i) old.push_back(NewCommittedPage(*pm, uint8_t(i)));
    pm->SetCacheCapacity(3);
    for (int32_t no : old) TQdrPageHolder(pm->GetPage(0, no, true, ptTableRecord)).Reset();
    ASSERT_LE(pm->CleanPageCount(), 3u);
    int32_t written = NewCommittedPage(*pm, 0x5A);
    EXPECT_LE(pm->CleanPageCount(), 3u);
    // Change the page on disk behind the cache's back: a single-user
    // manager takes its cached copy, so the old bytes prove it was kept.
    {
        OsFile f(path, OpenMode::ReadWrite);
        uint8_t changed = 0xA5;
        f.WriteAt(pm->PageOffset(written) + qdrpage::kHeaderSize, &changed, 1);
    }
    TQdrPageHolder page(pm->GetPage(0, written, true, ptTableRecord));
    EXPECT_EQ(page->Data()[0], 0x5A);
    page.Reset();
    // The least recently used page made room and is read from disk again.
    TQdrPageHolder first(pm->GetPage(0, old[0], true, ptTableRecord));
    EXPECT_EQ(first->Data()[0], 0);
}

TEST_F(TQdrDiskPageManagerTest, LeastRecentlyUsedOrderFollowsEveryTouch) {
    TQdrSortedPageList list;
    std::vector<std::unique_ptr<TQdrPage>> pages;
    for (int32_t no = 1; no <= 6; ++no) {
        pages.push_back(std::make_unique<TQdrPage>(nullptr, no, 64));
        list.Add(pages.back().get());
    }
    // Touch in a scrambled order; eviction must then follow that order.
    const int32_t touched[] = {4, 1, 6, 2, 5, 3};
    for (int32_t no : touched) list.Touch(no);
    list.Find(1)->UseCount = 1;  // held pages are passed over
    std::vector<int32_t> evicted;
    while (TQdrPage* p = list.LeastRecentlyUnused()) evicted.push_back(list.Remove(p->PageNo())->PageNo());
    EXPECT_EQ(evicted, (std::vector<int32_t>{4, 6, 2, 5, 3}));
    EXPECT_EQ(list.Count(), 1u);
    list.Clear();
    EXPECT_EQ(list.LeastRecentlyUnused(), nullptr);
}

TEST_F(TQdrDiskPageManagerTest, UncommittedPagesAreReportedWhenFreed) {
    auto pm = OpenDatabase(path, false);
    TQdrPageHolder page(pm->NewPage(0, ptTableRecord));
    page.Reset();
    EXPECT_EQ(NativeErrorOf([&] { pm->FreeAllPages(); }), qdrerr::kNotCommitedPages.Number);
    EXPECT_EQ(pm->DirtyPageCount(0), 0u);
}

TEST(TQdrDiskPageManagerSortedPageList, KeepsOrderAndFindsTheLeastRecentlyUsed) {
    TQdrSortedPageList list;
    std::vector<std::unique_ptr<TQdrPage>> pages;
    for (int32_t no : {50, 10, 30, 20, 40}) {
        pages.push_back(std::make_unique<TQdrPage>(nullptr, no, 64));
        list.Add(pages.back().get());
    }
    ASSERT_EQ(list.Count(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(list.At(i)->PageNo(), int32_t(10 * (i + 1)));
    EXPECT_EQ(list.LeastRecentlyUnused()->PageNo(), 50);
    list.Touch(50);
    list.Touch(10);
    EXPECT_EQ(list.LeastRecentlyUnused()->PageNo(), 30);
    list.Find(30)->UseCount = 1;
    EXPECT_EQ(list.LeastRecentlyUnused()->PageNo(), 20);
    EXPECT_EQ(list.Remove(20)->PageNo(), 20);
    EXPECT_EQ(list.Find(20), nullptr);
    EXPECT_EQ(list.Remove(20), nullptr);
    list.Clear();
}

// Random adds and removes against a set as the model: every number is found
// exactly when it is in the list, and the list stays sorted (numbers of
// every size, below and above all present ones, odd and even counts).
TEST(TQdrDiskPageManagerSortedPageList, FindsExactlyWhatItHoldsThroughAddsAndRemoves) {
    TQdrSortedPageList list;
    std::set<int32_t> model;
    std::vector<std::unique_ptr<TQdrPage>> owned;
    std::mt19937 rng(7);
    for (int step = 0; step < 4000; ++step) {
        int32_t no = int32_t(rng() % 3000) - 1;
        if (model.count(no)) {
            ASSERT_NE(list.Remove(no), nullptr) << no;
            model.erase(no);
        } else {
            owned.push_back(std::make_unique<TQdrPage>(nullptr, no, 64));
            list.Add(owned.back().get());
            model.insert(no);
        }
        if (step % 97 == 0) {
            ASSERT_EQ(list.Count(), model.size());
            size_t i = 0;
            for (int32_t m : model) ASSERT_EQ(list.At(i++)->PageNo(), m);
            for (int32_t probe = -3; probe < 3003; ++probe)
                ASSERT_EQ(list.Find(probe) != nullptr, model.count(probe) == 1) << probe;
        }
    }
    list.Clear();
}

// A list whose size moves up and down by a few entries around a step
// boundary keeps its storage; a list that lost most of its entries gives
// storage back.
TEST(TQdrDiskPageManagerSortedPageList, StorageFollowsTheSizeWithoutFlapping) {
    TQdrSortedPageList list;
    std::vector<std::unique_ptr<TQdrPage>> owned;
    auto add = [&](int32_t no) {
        owned.push_back(std::make_unique<TQdrPage>(nullptr, no, 64));
        list.Add(owned.back().get());
    };
    for (int32_t no = 0; no < 1000; ++no) add(no);
    for (int round = 0; round < 6; ++round) {
        // Cross the boundary of the current capacity and come back.
        int32_t next = int32_t(list.Count());
        while (list.Count() < list.Capacity()) add(next++);
        add(next++);
        const size_t grown = list.Capacity();
        for (int wobble = 0; wobble < 50; ++wobble) {
            for (int i = 0; i < 8; ++i) list.Remove(--next);
            for (int i = 0; i < 8; ++i) add(next++);
            ASSERT_EQ(list.Capacity(), grown) << "round " << round << ", wobble " << wobble;
        }
    }
    const size_t big = list.Capacity();
    while (list.Count() > 10) list.Remove(list.At(list.Count() - 1)->PageNo());
    EXPECT_LT(list.Capacity(), big);
    for (size_t i = 0; i < list.Count(); ++i) EXPECT_EQ(list.At(i)->PageNo(), int32_t(i));
    list.Clear();
}

TEST_F(TQdrDiskPageManagerTest, SessionSnapshotVouchesForCachedPages) {
    auto writer = OpenDatabase(path);
    int32_t no = NewCommittedPage(*writer, 0x11);
    auto reader = OpenDatabase(path);
    ASSERT_TRUE(reader->MultiUser);
    // The reader works on a table whose change counter it knows.
    reader->SetSessionSnapshot(0, 7, 100);
    TQdrPageHolder(reader->GetPage(0, no, true, ptTableRecord)).Reset();
    {
        TQdrPageHolder page(writer->GetPage(0, no, true, ptTableRecord));
        page->Data()[0] = 0x22;
        page->MarkDirty();
    }
    writer->Commit(0);
    // Same snapshot: the cached page is trusted without a look at the disk.
    {
        TQdrPageHolder page(reader->GetPage(0, no, true, ptTableRecord));
        EXPECT_EQ(page->Data()[0], 0x11);
    }
    // The table changed: the page is checked and read again.
    reader->SetSessionSnapshot(0, 7, 101);
    {
        TQdrPageHolder page(reader->GetPage(0, no, true, ptTableRecord));
        EXPECT_EQ(page->Data()[0], 0x22);
    }
    // Without a snapshot every cached page is checked.
    reader->ClearSessionSnapshot(0);
    {
        TQdrPageHolder page(writer->GetPage(0, no, true, ptTableRecord));
        page->Data()[0] = 0x33;
        page->MarkDirty();
    }
    writer->Commit(0);
    TQdrPageHolder page(reader->GetPage(0, no, true, ptTableRecord));
    EXPECT_EQ(page->Data()[0], 0x33);
}

// Evicted page objects are reused for later reads: nothing of the page
// they held before carries over, neither its bytes nor the snapshot a
// session stamped it with.
TEST_F(TQdrDiskPageManagerTest, ReusedPageObjectsKeepNothingOfTheirEvictedPage) {
    auto writer = OpenDatabase(path);
    int32_t a = NewCommittedPage(*writer, 0x11);
    int32_t b = NewCommittedPage(*writer, 0x22);
    int32_t c = NewCommittedPage(*writer, 0x33);
    auto reader = OpenDatabase(path);
    ASSERT_TRUE(reader->MultiUser);
    reader->SetCacheCapacity(1);
    reader->SetSessionSnapshot(0, 7, 100);
    TQdrPageHolder(reader->GetPage(0, a, true, ptTableRecord)).Reset();
    // Without a snapshot nothing is stamped; a is evicted by b, b by c.
    reader->ClearSessionSnapshot(0);
    TQdrPageHolder(reader->GetPage(0, b, true, ptTableRecord)).Reset();
    TQdrPage* seen = nullptr;
    {
        TQdrPageHolder page(reader->GetPage(0, c, true, ptTableRecord));
        EXPECT_EQ(page->Data()[0], 0x33);
        EXPECT_FALSE(page->Dirty);
        EXPECT_EQ(page->UseCount, 1);
        seen = page.Get();
        // Back to the first snapshot: c was never stamped with it.
        reader->SetSessionSnapshot(0, 7, 100);
        EXPECT_FALSE(reader->IsCachedPageValid(0, seen));
    }
    // c changes on disk: the reader must see it, not its cached copy.
    {
        TQdrPageHolder page(writer->GetPage(0, c, true, ptTableRecord));
        page->Data()[0] = 0x44;
        page->MarkDirty();
    }
    writer->Commit(0);
    TQdrPageHolder page(reader->GetPage(0, c, true, ptTableRecord));
    EXPECT_EQ(page->Data()[0], 0x44);
}
