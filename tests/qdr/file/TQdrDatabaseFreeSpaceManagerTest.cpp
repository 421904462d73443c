// Page allocation through the free-space maps: which numbers are handed out,
// how the file grows and shrinks, and what the maps say afterwards.
#include <gtest/gtest.h>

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

// Small pages make the maps' boundaries reachable: D = 88, P = 704,
// X = 352, X x E = 2816 (a multiple of P, so its EAM page is 2817).
constexpr uint16_t kSmallPage = 128;

std::unique_ptr<TQdrDiskPageManager> NewEmptyDatabase(const std::string& path, uint16_t pageSize = kSmallPage) {
    auto pm = std::make_unique<TQdrDiskPageManager>();
    pm->CreateDatabaseFile(path, TQdrPasswordRecord{}, 8, pageSize);
    return pm;
}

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
    pm.ReadMainHeader();
    const auto& h = pm.MainHeader();
    EXPECT_EQ(pm.File().GetSize(), 380u + uint64_t(h.TotalPageCount) * h.PageSize);
}

}  // namespace

TEST(TQdrDatabaseFreeSpaceManagerGeometry, SystemPagesOfTheDefaultPageSize) {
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

TEST(TQdrDatabaseFreeSpaceManager, FreeSpacePagesAreNeverHandedOut) {
    TempDir dir;
    auto pm = NewEmptyDatabase(dir.File("db.qdr"));
    const TQdrFreeSpaceGeometry& g = pm->FreeSpaceManager()->Geometry();
    ASSERT_EQ(g.P, 704);
    ASSERT_EQ(g.XE, 2816);
    std::set<int32_t> got;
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
        EXPECT_EQ(NativeErrorOf([&] { pm->DeletePage(0, sys); }), qdrerr::kDeleteSystemPage.Number) << sys;
        EXPECT_EQ(NativeErrorOf([&] { pm->GetPage(0, sys); }), qdrerr::kDeleteSystemPage.Number) << sys;
    }
    ExpectSizeMatchesHeader(*pm);
    EXPECT_EQ(pm->MainHeader().LastUsedPageNo, highest);
    // The new map pages carry their types.
    TQdrPage probe(pm.get(), 2817, kSmallPage);
    pm->ReadPage(&probe);
    EXPECT_EQ(probe.PageType(), ptEAM);
    probe.SetPageNo(2112);
    pm->ReadPage(&probe);
    EXPECT_EQ(probe.PageType(), ptPFS);
}

TEST(TQdrDatabaseFreeSpaceManager, FreedPagesAreReusedAndTheFileShrinksInWholeSteps) {
    TempDir dir;
    auto pm = NewEmptyDatabase(dir.File("db.qdr"), 4096);
    std::vector<int32_t> pages;
    for (int i = 0; i < 60; ++i) pages.push_back(AllocateCommitted(*pm));
    ExpectSizeMatchesHeader(*pm);

    // A freed page in the middle is the next one handed out.
    FreeCommitted(*pm, pages[10]);
    EXPECT_EQ(AllocateCommitted(*pm), pages[10]);

    const TQdrFreeSpaceGeometry& g = pm->FreeSpaceManager()->Geometry();
    while (!pages.empty()) {
        int32_t before = pm->MainHeader().TotalPageCount;
        FreeCommitted(*pm, pages.back());
        pages.pop_back();
        const auto& h = pm->MainHeader();
        int64_t step = g.GrowthStep(before);
        EXPECT_EQ((before - h.TotalPageCount) % step, 0) << "shrunk by part of a step";
        EXPECT_LT(h.TotalPageCount - h.LastUsedPageNo - 1, std::max<int64_t>(step, g.GrowthStep(h.TotalPageCount)) + 1);
        EXPECT_EQ(h.LastUsedPageNo, pages.empty() ? -1 : pages.back());
        ExpectSizeMatchesHeader(*pm);
    }
}

TEST(TQdrDatabaseFreeSpaceManager, FreeingTwiceOrOutsideTheFileFails) {
    TempDir dir;
    auto pm = NewEmptyDatabase(dir.File("db.qdr"), 4096);
    int32_t a = AllocateCommitted(*pm);
    AllocateCommitted(*pm);
    pm->FreePageNo(a);
    try {
        pm->FreePageNo(a);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, qdrerr::kPageAlreadyFree.Number);
        EXPECT_EQ(e.Message(), "Page: 2 already free - Native error: 30427");
    }
    EXPECT_EQ(NativeErrorOf([&] { pm->FreePageNo(5000); }), qdrerr::kPageNotAddressableFree.Number);
}

TEST(TQdrDatabaseFreeSpaceManager, DamagedMapPageEndsInAnEngineError) {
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
    auto pm = OpenDatabase(path, false);
    try {
        pm->NewPage(0, ptTableRecord);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.Message(), "Wrong page type. Found 'TableRecord Page', but wanted: 'PFS Page' - Native error: 30423");
    }
}

TEST(TQdrDatabaseFreeSpaceManager, RandomAllocationsAndFreesKeepTheMapsRight) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    auto pm = NewEmptyDatabase(path);
    const TQdrFreeSpaceGeometry g = pm->FreeSpaceManager()->Geometry();
    std::mt19937 rng(1234);
    std::set<int32_t> used;
    for (int step = 0; step < 2500; ++step) {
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
        bool expected = used.count(n) > 0 || g.IsSystemPage(n);
        ASSERT_EQ(check->FreeSpaceManager()->IsPageUsed(n), expected) << n;
    }
}

namespace {

// The search for a free page done the slow way, over the maps as the file
// holds them: the EAM page that covers the last page first, then EAM pages
// 0, 1, ...; in one EAM page only the first extent whose full bit is clear
// is tried, and the first clear bit of the PFS page covering it is the
// answer unless it lies outside the file. Without an answer the file grows
// and the page after the last used one (skipping map pages) is taken.
class ReferenceSearch {
public:
    explicit ReferenceSearch(TQdrDiskPageManager& pm) : pm_(pm), g_(pm.FreeSpaceManager()->Geometry()) {}

    int32_t NextPage() {
        uint8_t header[76];
        pm_.File().ReadBuffer(header, 0, sizeof header);
        total_ = le::getI32(header + 30);
        int32_t last = le::getI32(header + 34);
        int32_t n = -1;
        if (last != -1 && total_ > 0) {
            int64_t lastEam = (int64_t(total_ - 1) / g_.E) / g_.X;
            n = TryEam(lastEam);
            for (int64_t k = 0; n < 0 && k < lastEam; ++k) n = TryEam(k);
        }
        if (n >= 0) return n;
        int64_t candidate = int64_t(last) + 1;
        while (g_.IsSystemPage(candidate)) ++candidate;
        return int32_t(candidate);
    }

private:
    std::vector<uint8_t> Data(int64_t pageNo) {
        std::vector<uint8_t> d(pm_.PageDataSize());
        pm_.DirectReadPageData(d.data(), int32_t(pageNo), uint32_t(d.size()), 40);
        return d;
    }

    int32_t TryEam(int64_t k) {
        int64_t eamNo = g_.EamPageNo(k);
        if (eamNo >= total_) return -1;
        std::vector<uint8_t> eam = Data(eamNo);
        for (int64_t local = 0; local < g_.X; ++local) {
            int64_t extent = k * g_.X + local;
            if (extent * g_.E >= total_) return -1;
            int entry = (eam[size_t(local / 4)] >> (2 * (local % 4))) & 3;
            if (entry & 2) continue;
            int64_t pfsIndex = extent * g_.E / g_.P;
            if (pfsIndex * g_.P >= total_) return -1;
            std::vector<uint8_t> pfs = Data(pfsIndex * g_.P);
            for (size_t byte = 0; byte < pfs.size(); ++byte)
                for (int bit = 0; bit < 8; ++bit) {
                    if (pfs[byte] & (1 << bit)) continue;
                    int64_t n = pfsIndex * g_.P + int64_t(byte) * 8 + bit;
                    return n >= total_ || g_.IsSystemPage(n) ? -1 : int32_t(n);
                }
            return -1;
        }
        return -1;
    }

    TQdrDiskPageManager& pm_;
    TQdrFreeSpaceGeometry g_;
    int32_t total_ = 0;
};

}  // namespace

// Over a file with two EAM pages (and several PFS pages), through
// allocations and frees in random order, every page handed out is the one
// the maps name; full and partly used extents mix in the same map bytes.
TEST(TQdrDatabaseFreeSpaceManager, EveryAllocationTakesThePageTheMapsName) {
    TempDir dir;
    auto pm = NewEmptyDatabase(dir.File("db.qdr"));
    ReferenceSearch reference(*pm);
    std::mt19937 rng(99);
    std::vector<int32_t> used;
    auto allocate = [&] {
        int32_t expected = reference.NextPage();
        TQdrPageHolder page(pm->NewPage(0, ptTableRecord));
        EXPECT_EQ(page->PageNo(), expected);
        used.push_back(page->PageNo());
    };
    for (int i = 0; i < 3000; ++i) {
        allocate();
        if (i % 50 == 49) pm->Commit(0);
    }
    pm->Commit(0);
    ASSERT_GT(pm->MainHeader().TotalPageCount, pm->FreeSpaceManager()->Geometry().XE + 2);
    for (int round = 0; round < 300 && !HasFailure(); ++round) {
        int frees = 1 + int(rng() % 6);
        for (int i = 0; i < frees && !used.empty(); ++i) {
            size_t at = rng() % used.size();
            pm->DeletePage(0, used[at]);
            used.erase(used.begin() + std::ptrdiff_t(at));
        }
        pm->Commit(0);
        int allocations = 1 + int(rng() % 6);
        for (int i = 0; i < allocations; ++i) allocate();
        pm->Commit(0);
    }
}

// Two handles on one file take turns: the maps one of them read during a
// hold of the allocation lock are not trusted in its next hold, after the
// other handle allocated.
TEST(TQdrDatabaseFreeSpaceManager, HandlesTakingTurnsNeverGetTheSamePage) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    NewEmptyDatabase(path).reset();
    auto a = OpenDatabase(path, true);
    auto b = OpenDatabase(path, true);
    std::set<int32_t> got;
    auto post = [&](TQdrDiskPageManager& pm, int pages) {
        pm.HoldAllocationLockForPost();
        for (int i = 0; i < pages; ++i) {
            TQdrPageHolder page(pm.NewPage(0, ptTableRecord));
            EXPECT_TRUE(got.insert(page->PageNo()).second) << "handed out twice: " << page->PageNo();
        }
        pm.Commit(0);
        pm.ReleaseAllocationLockOfPost();
    };
    for (int round = 0; round < 40; ++round) {
        post(*a, 1 + round % 3);
        post(*b, 1 + round % 2);
    }
    for (int32_t no : got) EXPECT_TRUE(a->FreeSpaceManager()->IsPageUsed(no)) << no;
}
