// Page allocation through the free-space maps: which numbers are handed out,
// how the file grows and shrinks, and what the maps say afterwards.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "file_QdrTestDb.h"
#include "platform/ByteIO.h"
#include "qdr/errors/StorageErrors.h"
#include "qdr/storage/FreeSpaceManager.h"
#include "support/TempDir.h"

using namespace traxel;
using namespace traxel::qdrtest;

namespace {

// Small pages make the maps' boundaries reachable: D = 88, P = 704,
// X = 352, X x E = 2816 (a multiple of P, so its EAM page is 2817).
constexpr uint16_t kSmallPage = 128;

// The page size is a parameter because tests that must cross several map pages use 128-byte pages,
// where a new map page comes every 704 pages and not every 32448.
std::unique_ptr<TQdrDiskPageManager> NewEmptyDatabase(const std::string& path, uint16_t pageSize = kSmallPage) {
    auto pm = std::make_unique<TQdrDiskPageManager>();
    pm->CreateDatabaseFile(path, TQdrPasswordRecord{}, 8, pageSize);
    return pm;
}

// The number is read while the holder still has the page, and the holder lets go of it before the
// commit. Session 0 is used throughout.
int32_t AllocateCommitted(TQdrDiskPageManager& pm, int16_t type = ptTableRecord) {
    TQdrPageHolder page(pm.NewPage(0, type));
    int32_t no = page->PageNo();
    page.Reset();
    pm.Commit(0);
    return no;
}

void FreeCommitted(TQdrDiskPageManager& pm, int32_t no) {
    pm.DeletePage(0, no);
    pm.Commit(0);
}

// The file always ends right after its last page.
void ExpectSizeMatchesHeader(TQdrDiskPageManager& pm) {
    // The header is read again first, so the file's length is held against the stored page count.
    // Page 0 starts at byte 380: ten pages of 128 bytes make 380 + 1280 = 1660 bytes.
    pm.ReadMainHeader();
    const auto& h = pm.MainHeader();
    EXPECT_EQ(pm.File().GetSize(), 380u + uint64_t(h.TotalPageCount) * h.PageSize);
}

}  // namespace

TEST(FreeSpaceGeometry, SystemPagesOfTheDefaultPageSize) {
    // D is 4096 - 40 = 4056, so P = 8 x 4056 and X = 4 x 4056. XE is 8 x X and also 4 x P, which
    // is why 129792 is a PFS page and the EAM page moves one further, to 129793.
    TQdrFreeSpaceGeometry g(4096 - 40, 8);
    EXPECT_EQ(g.P, 32448);
    EXPECT_EQ(g.X, 16224);
    EXPECT_EQ(g.XE, 129792);
    for (int64_t n : {0, 1, 32448, 64896, 129792, 129793}) EXPECT_TRUE(g.IsSystemPage(n)) << n;
    for (int64_t n : {2, 3, 32449, 129791, 129794}) EXPECT_FALSE(g.IsSystemPage(n)) << n;
    EXPECT_EQ(g.EamPageNo(0), 1);
    EXPECT_EQ(g.EamPageNo(1), 129793);
    EXPECT_EQ(g.GrowthStep(0), 6);
    EXPECT_EQ(g.GrowthStep(50), 8);
    EXPECT_EQ(g.GrowthStep(1000), 100);
}

TEST(FreeSpace, FreeSpacePagesAreNeverHandedOut) {
    TempDir dir;
    auto pm = NewEmptyDatabase(dir.File("db.qdr"));
    const TQdrFreeSpaceGeometry& g = pm->FreeSpaceManager()->Geometry();
    ASSERT_EQ(g.P, 704);
    ASSERT_EQ(g.XE, 2816);
    std::set<int32_t> got;
    // 2850 pages plus the seven system pages among them (0, 1, 704, 1408, 2112, 2816, 2817) push
    // the highest number to at least 2856, past every boundary checked below.
    for (int i = 0; i < 2850; ++i) {
        TQdrPageHolder page(pm->NewPage(0, ptTableRecord));
        EXPECT_FALSE(g.IsSystemPage(page->PageNo())) << page->PageNo();
        EXPECT_TRUE(got.insert(page->PageNo()).second) << "handed out twice: " << page->PageNo();
    }
    pm->Commit(0);
    int32_t highest = *got.rbegin();
    EXPECT_LT(highest, pm->MainHeader().TotalPageCount);
    for (int32_t sys : {704, 1408, 2112, 2816, 2817}) {
        EXPECT_TRUE(pm->FreeSpaceManager()->IsPageUsed(sys)) << sys;
        EXPECT_EQ(NativeErrorOf([&] { pm->DeletePage(0, sys); }), qdrerr::kDeleteSystemPage) << sys;
        EXPECT_EQ(NativeErrorOf([&] { pm->GetPage(0, sys); }), qdrerr::kDeleteSystemPage) << sys;
    }
    ExpectSizeMatchesHeader(*pm);
    EXPECT_EQ(pm->MainHeader().LastUsedPageNo, highest);
    // The new map pages carry their types.
    TQdrPage probe(pm.get(), 2817, kSmallPage);
    // Read straight into a page object, since GetPage refuses the numbers of system pages.
    pm->ReadPage(&probe);
    EXPECT_EQ(probe.PageType(), ptEAM);
    probe.SetPageNo(2112);
    pm->ReadPage(&probe);
    EXPECT_EQ(probe.PageType(), ptPFS);
}

TEST(FreeSpace, FreedPagesAreReusedAndTheFileShrinksInWholeSteps) {
    TempDir dir;
    auto pm = NewEmptyDatabase(dir.File("db.qdr"), 4096);
    std::vector<int32_t> pages;
    for (int i = 0; i < 60; ++i) pages.push_back(AllocateCommitted(*pm));
    ExpectSizeMatchesHeader(*pm);

    // A freed page in the middle is the next one handed out.
    FreeCommitted(*pm, pages[10]);
    // Getting the same number back also keeps the vector true: the loop below needs it to list
    // exactly the pages in use, the highest last.
    EXPECT_EQ(AllocateCommitted(*pm), pages[10]);

    const TQdrFreeSpaceGeometry& g = pm->FreeSpaceManager()->Geometry();
    while (!pages.empty()) {
        // Copied before the free, because the step is worked out from the page count the file had
        // then.
        int32_t before = pm->MainHeader().TotalPageCount;
        FreeCommitted(*pm, pages.back());
        pages.pop_back();
        const auto& h = pm->MainHeader();
        int64_t step = g.GrowthStep(before);
        // No shrinking at all passes too. From 50 pages the step is 8, so 50, 42 or 34 pages may
        // remain, but not 45.
        EXPECT_EQ((before - h.TotalPageCount) % step, 0) << "shrunk by part of a step";
        // The left side counts the pages behind the last used one: 50 pages with 43 as the last
        // used leave 6. At most one step, the larger of the two, may stay unused.
        EXPECT_LT(h.TotalPageCount - h.LastUsedPageNo - 1, std::max<int64_t>(step, g.GrowthStep(h.TotalPageCount)) + 1);
        // System pages do not count as used here: with every allocated page freed the value is -1,
        // although the map pages are still there.
        EXPECT_EQ(h.LastUsedPageNo, pages.empty() ? -1 : pages.back());
        ExpectSizeMatchesHeader(*pm);
    }
}

TEST(FreeSpace, FreeingTwiceOrOutsideTheFileFails) {
    TempDir dir;
    auto pm = NewEmptyDatabase(dir.File("db.qdr"), 4096);
    int32_t a = AllocateCommitted(*pm);
    // A second page above the first stays in use, so freeing the first does not move the end of
    // the used pages.
    AllocateCommitted(*pm);
    pm->FreePageNo(a);
    try {
        pm->FreePageNo(a);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, qdrerr::kPageAlreadyFree);
        EXPECT_EQ(e.Message(), "Page: 2 already free - Native error: 30427");
    }
    // 5000 is far behind the end of this small file but below P = 32448, so it is the file's
    // length that rules it out, not the reach of the first map page.
    EXPECT_EQ(NativeErrorOf([&] { pm->FreePageNo(5000); }), qdrerr::kPageNotAddressableFree);
}

TEST(FreeSpace, DamagedMapPageEndsInAnEngineError) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    {
        auto pm = NewEmptyDatabase(path, 4096);
        AllocateCommitted(*pm);
    }
    {
        OsFile f(path, OpenMode::ReadWrite);
        uint8_t type[2];
        le::put16(type, ptTableRecord);
        f.WriteAt(380 + qdrpage::kOffPageType, type, 2);  // page 0, the first PFS page
    }
    // Opened outside the try block: the damage is expected to show only when an allocation needs
    // the map.
    auto pm = OpenDatabase(path, false);
    try {
        pm->NewPage(0, ptTableRecord);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.Message(), "Wrong page type. Found 'TableRecord Page', but wanted: 'PFS Page' - Native error: 30423");
    }
}

TEST(FreeSpace, RandomAllocationsAndFreesKeepTheMapsRight) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    auto pm = NewEmptyDatabase(path);
    // A copy, not a reference as in the other tests: it is still needed after the manager is
    // destroyed below.
    const TQdrFreeSpaceGeometry g = pm->FreeSpaceManager()->Geometry();
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::set<int32_t> used;
    for (int step = 0; step < 2500; ++step) {
        // Six steps in ten allocate 2.5 pages on average and the others free one, a gain of about
        // 1.1 pages a step. After 2500 steps some 2750 pages are in use, so several map pages are
        // involved.
        bool allocate = used.empty() || rng() % 100 < 60;
        if (allocate) {
            int n = 1 + int(rng() % 4);
            for (int i = 0; i < n; ++i) {
                TQdrPageHolder page(pm->NewPage(0, ptTableRecord));
                ASSERT_TRUE(used.insert(page->PageNo()).second) << page->PageNo();
            }
            pm->Commit(0);
        } else {
            auto it = used.begin();
            std::advance(it, rng() % used.size());
            pm->DeletePage(0, *it);
            used.erase(it);
            pm->Commit(0);
        }
    }
    pm.reset();
    // Read the maps back through a fresh handle and compare with the model.
    auto check = OpenDatabase(path, false);
    const auto& h = check->MainHeader();
    EXPECT_EQ(h.LastUsedPageNo, used.empty() ? -1 : *used.rbegin());
    EXPECT_EQ(check->File().GetSize(), 380u + uint64_t(h.TotalPageCount) * kSmallPage);
    for (int32_t n = 0; n < h.TotalPageCount; ++n) {
        // Compared both ways: a page in use but marked free fails, and so does a freed page still
        // marked used.
        bool expected = used.count(n) > 0 || g.IsSystemPage(n);
        ASSERT_EQ(check->FreeSpaceManager()->IsPageUsed(n), expected) << n;
    }
}
