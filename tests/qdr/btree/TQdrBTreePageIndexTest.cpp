// Page-number trees: insert with splits, delete with merges, room search,
// checked against a std::map model and the full tree walk.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "qdr/btree/TMemoryPageManager.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/btree/TQdrBTreePageIndex.h"
#include "qdr/errors/QdrErrors.h"

using namespace traxel;
using traxel::testing::TMemoryPageManager;

namespace {

constexpr int32_t kSession = 0;

std::map<int32_t, int> Entries(const TQdrBTreePageIndex& index) {
    std::map<int32_t, int> out;
    TQdrKeyPath path;
    for (bool ok = index.First(kSession, path); ok; ok = index.Next(kSession, path))
        out[index.GetPageNo(kSession, path)] = index.GetValue(kSession, path);
    return out;
}

std::map<int32_t, int> EntriesBackwards(const TQdrBTreePageIndex& index) {
    std::map<int32_t, int> out;
    TQdrKeyPath path;
    int32_t last = INT32_MAX;
    for (bool ok = index.Last(kSession, path); ok; ok = index.Prior(kSession, path)) {
        int32_t p = index.GetPageNo(kSession, path);
        EXPECT_LT(p, last);
        last = p;
        out[p] = index.GetValue(kSession, path);
    }
    return out;
}

TQdrBTreePage RootView(TMemoryPageManager& pm, TQdrPageHolder& h, int32_t root) {
    h = TQdrPageHolder(pm.GetPage(kSession, root, true, ptTableIndex));
    return TQdrBTreePage(h.Get());
}

}  // namespace

TEST(TQdrBTreePageIndex, LeafOfPageNumbersSplitsOnThe674thInsert) {
    TMemoryPageManager pm;
    TQdrBTreeRecordPageIndex index(pm, 40);
    int32_t root = index.CreateRoot(kSession);
    for (int i = 0; i < 673; ++i) index.AddOrIncrease(kSession, 100 + i, 1);
    {
        TQdrPageHolder h;
        TQdrBTreePage r = RootView(pm, h, root);
        EXPECT_TRUE(r.IsLeaf());
        EXPECT_EQ(r.EntryCount(), 673);
        EXPECT_EQ(r.EntrySize(2), 6);
    }
    index.AddOrIncrease(kSession, 100 + 673, 1);
    {
        TQdrPageHolder h;
        TQdrBTreePage r = RootView(pm, h, root);
        EXPECT_EQ(index.Root(), root);
        EXPECT_FALSE(r.IsLeaf());
        EXPECT_TRUE(r.IsRoot());
        EXPECT_EQ(r.EntryCount(), 2);
        EXPECT_EQ(r.EntrySize(2), 8);
        EXPECT_EQ(le::getI32(r.Entries()), 0);  // first node key is zero
        EXPECT_EQ(le::getI32(r.Entries() + 8), 100 + 337);  // separator = first key of the second page
    }
    TQdrBTreeCheckResult c = CheckBTree(kSession, index.Tree());
    EXPECT_EQ(c.LeafEntries, 674);
    EXPECT_EQ(c.Depth, 2);
    EXPECT_EQ(c.Pages, 3);
    pm.Commit(kSession);
}

TEST(TQdrBTreePageIndex, AddOrIncreaseRespectsTheRoomTest) {
    TMemoryPageManager pm;
    TQdrBTreeRecordPageIndex index(pm, 3);
    index.CreateRoot(kSession);
    index.AddOrIncrease(kSession, 7, 2);
    index.AddOrIncrease(kSession, 7, 1);
    try {
        index.AddOrIncrease(kSession, 7, 1);
        FAIL() << "expected page full";
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 20106);
        EXPECT_NE(e.Message().find("Cannot add data item to page. Page is full"), std::string::npos);
    }
    EXPECT_EQ(index.FindPageWithRoom(kSession, 1), kNoPage);
    EXPECT_EQ(index.DecreaseOrSet(kSession, 7, 1), 2);
    EXPECT_EQ(index.FindPageWithRoom(kSession, 1), 7);
    EXPECT_EQ(index.DecreaseOrSet(kSession, 7, 0, true), 0);
    EXPECT_TRUE(Entries(index).empty());
    pm.Commit(kSession);
}

TEST(TQdrBTreePageIndex, BlobRoomTestUsesDataSizeLessTwo) {
    TMemoryPageManager pm;
    TQdrBTreeBlobPageIndex index(pm);
    index.CreateRoot(kSession);
    index.AddOrIncrease(kSession, 5, 244);
    EXPECT_EQ(index.FindPageWithRoom(kSession, 4056 - 2 - 244 - 1), 5);
    EXPECT_EQ(index.FindPageWithRoom(kSession, 4056 - 2 - 244), kNoPage);
    pm.Commit(kSession);
}

// The room search over several leaves: backwards from the last entry for
// as many entries as the last leaf holds, then forwards from the first for
// as many as the first leaf holds; a page with room outside both stretches
// is not found. Checked against that rule applied to the plain list of
// entries, with the page with room placed at the edges of the stretches.
TEST(TQdrBTreePageIndex, RoomSearchLooksAtTheLastAndTheFirstLeafsWorthOfEntries) {
    TMemoryPageManager pm;
    TQdrBTreeRecordPageIndex index(pm, 3);
    index.CreateRoot(kSession);
    constexpr int kPages = 1500;  // three or more leaves
    for (int i = 0; i < kPages; ++i) index.AddOrIncrease(kSession, 10 + i, 3);
    TQdrKeyPath path;
    ASSERT_TRUE(index.Last(kSession, path));
    const int lastLeaf = path.Leaf().Count;
    ASSERT_TRUE(index.First(kSession, path));
    const int firstLeaf = path.Leaf().Count;
    ASSERT_LT(lastLeaf + firstLeaf, kPages) << "the entries between the two stretches are needed";
    auto expected = [&](const std::map<int32_t, int>& entries) {
        std::vector<std::pair<int32_t, int>> list(entries.begin(), entries.end());
        for (int k = 0; k < lastLeaf && k < int(list.size()); ++k)
            if (list[list.size() - 1 - size_t(k)].second < 3) return list[list.size() - 1 - size_t(k)].first;
        for (int k = 0; k < firstLeaf && k < int(list.size()); ++k)
            if (list[size_t(k)].second < 3) return list[size_t(k)].first;
        return kNoPage;
    };
    // Positions (from the first entry) that get room, one at a time.
    const int positions[] = {kPages - 1, kPages - lastLeaf, kPages - lastLeaf - 1, 0, firstLeaf - 1, firstLeaf,
                             kPages / 2};
    EXPECT_EQ(index.FindPageWithRoom(kSession, 1), kNoPage);
    for (int at : positions) {
        const int32_t page = 10 + at;
        index.DecreaseOrSet(kSession, page, 2, true);
        const int32_t want = expected(Entries(index));
        EXPECT_EQ(index.FindPageWithRoom(kSession, 1), want) << "room at position " << at;
        EXPECT_EQ(index.FindPageWithRoom(kSession, 2), kNoPage) << "room at position " << at;
        index.DecreaseOrSet(kSession, page, 3, true);
    }
    // Two pages with room: the one the backward stretch meets first wins.
    index.DecreaseOrSet(kSession, 10 + kPages - 2, 1, true);
    index.DecreaseOrSet(kSession, 10 + kPages - 5, 1, true);
    EXPECT_EQ(index.FindPageWithRoom(kSession, 2), 10 + kPages - 2);
    pm.Commit(kSession);
}

// The room the scan found is counted in the entry it read, as AddOrIncrease
// counts it after a second descent; a post rolled back takes the count back
// (the scan read the leaf without a copy for the undo), and room given up
// changes nothing.
TEST(TQdrBTreePageIndex, TakingTheFoundRoomCountsItInTheEntryTheScanRead) {
    TMemoryPageManager pm;
    TQdrBTreeRecordPageIndex index(pm, 3);
    index.CreateRoot(kSession);
    constexpr int kPages = 1500;
    for (int i = 0; i < kPages; ++i) index.AddOrIncrease(kSession, 10 + i, 3);
    pm.Commit(kSession);
    TQdrKeyPath path;
    ASSERT_TRUE(index.First(kSession, path));
    const int firstLeaf = path.Leaf().Count;
    // Room in the last leaf and in the first (after the backward stretch).
    for (int at : {kPages - 1, firstLeaf - 1}) {
        const int32_t page = 10 + at;
        index.DecreaseOrSet(kSession, page, 1, true);
        pm.Commit(kSession);
        std::map<int32_t, int> before = Entries(index);

        TQdrPageWithRoom room = index.FindRoom(kSession, 1);
        ASSERT_EQ(room.PageNo(), page);
        room.GiveUp();
        EXPECT_EQ(Entries(index), before);

        ASSERT_TRUE(pm.BeginSavepoint(kSession));
        room = index.FindRoom(kSession, 1);
        index.TakeRoom(kSession, room, 1);
        EXPECT_FALSE(room);
        std::map<int32_t, int> taken = before;
        taken[page] = 2;
        EXPECT_EQ(Entries(index), taken);
        pm.RollbackToSavepoint(kSession);
        EXPECT_EQ(Entries(index), before) << "room at position " << at;

        ASSERT_TRUE(pm.BeginSavepoint(kSession));
        room = index.FindRoom(kSession, 2);
        index.TakeRoom(kSession, room, 2);
        pm.EndSavepoint(kSession);
        pm.Commit(kSession);
        taken[page] = 3;
        EXPECT_EQ(Entries(index), taken);
        EXPECT_EQ(index.FindPageWithRoom(kSession, 1), kNoPage);
        EXPECT_EQ(CheckBTree(kSession, index.Tree()).LeafEntries, kPages);
    }
    TQdrPageWithRoom none = index.FindRoom(kSession, 1);
    EXPECT_THROW(index.TakeRoom(kSession, none, 1), EQdrException);
}

// Random inserts, value changes and deletes against a model; the tree walk
// runs after every batch, and deleting everything merges back to one leaf.
// Small pages give deep trees with many splits and merges.
class TQdrBTreePageIndexRandom : public ::testing::TestWithParam<uint32_t> {};

TEST_P(TQdrBTreePageIndexRandom, RandomOperationsMatchAModel) {
    TMemoryPageManager pm(GetParam());
    TQdrBTreeRecordPageIndex index(pm, 1000);
    index.CreateRoot(kSession);
    std::map<int32_t, int> model;
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int32_t> pageDist(-500, 6000);
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 300; ++i) {
            int32_t p = pageDist(rng);
            int op = int(rng() % 3);
            if (op < 2) {
                int amount = 1 + int(rng() % 5);
                if (model[p] + amount > 1000) continue;
                index.AddOrIncrease(kSession, p, amount);
                model[p] += amount;
            } else if (model.count(p)) {
                int amount = 1 + int(rng() % 5);
                int left = index.DecreaseOrSet(kSession, p, amount);
                model[p] -= amount;
                if (model[p] <= 0) model.erase(p);
                EXPECT_EQ(left, model.count(p) ? model[p] : 0);
            }
        }
        ASSERT_EQ(Entries(index), model);
        ASSERT_EQ(CheckBTree(kSession, index.Tree()).LeafEntries, int64_t(model.size()));
        if (round % 10 == 9) pm.Commit(kSession);
    }
    EXPECT_EQ(EntriesBackwards(index), model);
    for (auto [p, v] : std::map<int32_t, int>(model)) index.DecreaseOrSet(kSession, p, 0, true);
    TQdrBTreeCheckResult c = CheckBTree(kSession, index.Tree());
    EXPECT_EQ(c.LeafEntries, 0);
    pm.Commit(kSession);
    // Merges gave every emptied page back: the levels left hold one page each.
    EXPECT_EQ(size_t(c.Pages), size_t(c.Depth));
    EXPECT_EQ(pm.UsedPageCount(), size_t(c.Pages));
}

INSTANTIATE_TEST_SUITE_P(PageSizes, TQdrBTreePageIndexRandom, ::testing::Values(128u, 4096u));

TEST(TQdrBTreePageIndex, EmptyAndDeleteFreeEveryPage) {
    TMemoryPageManager pm;
    TQdrBTreeRecordPageIndex index(pm, 10);
    int32_t root = index.CreateRoot(kSession);
    for (int i = 0; i < 5000; ++i) index.AddOrIncrease(kSession, i, 1);
    pm.Commit(kSession);
    EXPECT_GT(pm.UsedPageCount(), 8u);
    index.Empty(kSession);
    pm.Commit(kSession);
    EXPECT_EQ(pm.UsedPageCount(), 1u);
    EXPECT_EQ(index.Root(), root);
    EXPECT_TRUE(Entries(index).empty());
    index.AddOrIncrease(kSession, 3, 1);
    index.Delete(kSession);
    pm.Commit(kSession);
    EXPECT_EQ(pm.UsedPageCount(), 0u);
    EXPECT_EQ(index.Root(), kNoPage);
}
