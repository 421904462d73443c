// The B-tree of index files against a std::multimap model: random inserts
// and deletes in both header families, with order, counts, links and the
// free list checked after every batch; the split and merge shapes; the page
// size rule and the page limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "IntegerKeyIndex.h"
#include "platform/ByteIO.h"

using namespace traxel;

namespace {

// The tree under test on the integer index.
struct TreeFixture : tsr_index_test::IntegerKeyIndex {
    explicit TreeFixture(int level) : IntegerKeyIndex(level), Tree(NewTree()) {}
    ~TreeFixture() {
        Tree.reset();
        Fs.Close();
    }
    std::unique_ptr<TTsrBTree> Tree;
};

using Model = std::multimap<int32_t, int32_t>;  // value -> record number

// The tree's keys in both directions equal the model's, the structure is
// sound and FindNearest lands where the model says.
void ExpectSameAsModel(TreeFixture& f, const Model& model, std::mt19937& rng) {
    int64_t keys = -1;
    ASSERT_EQ(f.Tree->CheckStructure(&keys), "");
    ASSERT_EQ(keys, int64_t(model.size()));
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (const auto& [v, r] : model) expected.emplace_back(v, r);
    std::sort(expected.begin(), expected.end());

    std::vector<uint8_t> k(9), next(9);
    std::vector<std::pair<int32_t, int32_t>> forward, backward;
    int r = f.Tree->First(k.data());
    while (r == 0 && forward.size() <= expected.size()) {
        forward.push_back(TreeFixture::Decode(k));
        r = f.Tree->Next(k.data(), next.data());
        k = next;
    }
    ASSERT_EQ(r, 1);
    EXPECT_EQ(forward, expected);
    r = f.Tree->Last(k.data());
    while (r == 0 && backward.size() <= expected.size()) {
        backward.push_back(TreeFixture::Decode(k));
        r = f.Tree->Prior(k.data(), next.data());
        k = next;
    }
    ASSERT_EQ(r, 1);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, expected);

    for (int probe = 0; probe < 20; ++probe) {
        std::pair<int32_t, int32_t> q{int32_t(rng() % 400), int32_t(rng() % 5000)};
        auto it = std::lower_bound(expected.begin(), expected.end(), q);
        r = f.Tree->FindNearest(TreeFixture::Key(q.second, q.first).data(), k.data());
        if (it == expected.end()) {
            EXPECT_EQ(r, 1);
        } else {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(TreeFixture::Decode(k), *it);
        }
    }
}

class TTsrBTreeModel : public ::testing::TestWithParam<int> {};

TEST_P(TTsrBTreeModel, RandomInsertsAndDeletesMatchMultimap) {
    TreeFixture f(GetParam());
    // Small pages give many levels: (256 - 6) div 13 = 19 entries, n = 9.
    ASSERT_TRUE(f.Tree->Create(f.Dir.File("model.ind"), f.Level, 256, 9)) << f.Tree->Status();
    std::mt19937 rng(12345u + unsigned(GetParam()));
    Model model;
    int32_t nextRec = 1;
    for (int batch = 0; batch < 24; ++batch) {
        // Growing batches first, shrinking ones later, so the tree both
        // deepens and collapses again.
        const bool grow = batch < 12 ? (batch % 4 != 3) : (batch % 4 == 0);
        for (int i = 0; i < 150; ++i) {
            if (grow || model.empty() || rng() % 5 == 0) {
                int32_t v = int32_t(rng() % 400);  // many equal values
                int32_t rec = nextRec++;
                ASSERT_EQ(f.Tree->Insert(TreeFixture::Key(rec, v).data()), 0);
                model.emplace(v, rec);
                // A second insert of the same key is refused.
                if (i % 37 == 0) {
                    EXPECT_EQ(f.Tree->Insert(TreeFixture::Key(rec, v).data()), 1);
                }
            } else {
                auto it = model.begin();
                std::advance(it, rng() % model.size());
                ASSERT_EQ(f.Tree->Delete(TreeFixture::Key(it->second, it->first).data()), 0);
                EXPECT_EQ(f.Tree->Delete(TreeFixture::Key(it->second, it->first).data()), 1);
                model.erase(it);
            }
        }
        ExpectSameAsModel(f, model, rng);
        if (HasFailure()) return;
    }
    // Empty the tree completely: it ends as one empty root leaf.
    while (!model.empty()) {
        auto it = model.begin();
        ASSERT_EQ(f.Tree->Delete(TreeFixture::Key(it->second, it->first).data()), 0);
        model.erase(it);
    }
    EXPECT_EQ(f.Tree->Height(), 1);
    std::vector<uint8_t> k(9);
    EXPECT_EQ(f.Tree->First(k.data()), 1);
    EXPECT_EQ(f.Tree->CheckStructure(), "");
    // Pages freed on the way are reused (levels 3-5) before the file grows.
    if (f.Level >= 3) {
        EXPECT_NE(f.Tree->FreePage(), 0);
    } else {
        EXPECT_EQ(f.Tree->FreePage(), 0);
    }
}

TEST_P(TTsrBTreeModel, ReopenedTreeKeepsEverything) {
    TreeFixture f(GetParam());
    std::string name = f.Dir.File("keep.ind");
    ASSERT_TRUE(f.Tree->Create(name, f.Level, 512, 9));
    Model model;
    for (int32_t i = 1; i <= 500; ++i) {
        int32_t v = (i * 7919) % 1000;
        ASSERT_EQ(f.Tree->Insert(TreeFixture::Key(i, v).data()), 0);
        model.emplace(v, i);
    }
    ASSERT_EQ(f.Tree->Flush(), 0);
    const int64_t pages = f.Tree->PageCount();
    f.Tree->Close();
    ASSERT_TRUE(f.Tree->Open(name, f.Level, true, false));
    EXPECT_EQ(f.Tree->PageCount(), pages);
    EXPECT_EQ(f.Tree->PageSize(), 512);
    std::mt19937 rng(7);
    ExpectSameAsModel(f, model, rng);
    // Read-only trees refuse changes.
    EXPECT_EQ(f.Tree->Insert(TreeFixture::Key(9999, 1).data()), 2);
}

INSTANTIATE_TEST_SUITE_P(Families, TTsrBTreeModel, ::testing::Values(2, 3, 4, 5));

TEST(TTsrBTreeShape, FullRootSplitsIntoTwoHalvesUnderOneKey) {
    for (int level : {3, 5}) {
        TreeFixture f(level);
        ASSERT_TRUE(f.Tree->Create(f.Dir.File("split.ind"), level, 256, 9));
        const int max = f.Tree->MaxEntries(), n = f.Tree->MinEntries();
        for (int i = 1; i <= max; ++i) ASSERT_EQ(f.Tree->Insert(TreeFixture::Key(i, i * 10).data()), 0);
        EXPECT_EQ(f.Tree->Height(), 1);
        EXPECT_EQ(f.Tree->PageCount(), 1);
        ASSERT_EQ(f.Tree->Insert(TreeFixture::Key(max + 1, 5).data()), 0);
        EXPECT_EQ(f.Tree->Height(), 2);
        EXPECT_EQ(f.Tree->PageCount(), 3);
        // Page 1 is the root with exactly one key; both halves hold n keys.
        auto& st = f.Tree->Storage();
        TTsrStoragePageSite site(st);
        const int countOffset = level >= 4 ? 4 : 2;
        site.GoToPage(1);
        EXPECT_EQ(site.ReadWord(countOffset), 1);
        site.GoToPage(2);
        EXPECT_EQ(site.ReadWord(countOffset), n);
        site.GoToPage(3);
        EXPECT_EQ(site.ReadWord(countOffset), n);
        EXPECT_EQ(f.Tree->CheckStructure(), "");
    }
}

TEST(TTsrBTreeShape, MergingTheRootsChildrenLowersTheHeight) {
    for (int level : {2, 5}) {
        TreeFixture f(level);
        ASSERT_TRUE(f.Tree->Create(f.Dir.File("merge.ind"), level, 256, 9));
        const int max = f.Tree->MaxEntries();
        for (int i = 1; i <= max + 1; ++i) ASSERT_EQ(f.Tree->Insert(TreeFixture::Key(i, i).data()), 0);
        ASSERT_EQ(f.Tree->Height(), 2);
        // Deleting from the right half drains it below n: the halves merge.
        ASSERT_EQ(f.Tree->Delete(TreeFixture::Key(max + 1, max + 1).data()), 0);
        ASSERT_EQ(f.Tree->Height(), 1);
        TTsrStoragePageSite site(f.Tree->Storage());
        site.GoToPage(1);
        EXPECT_EQ(level >= 4 ? site.ReadLong(0) : site.ReadWord(0), 0) << "page 1 is a leaf again";
        EXPECT_EQ(site.ReadWord(level >= 4 ? 4 : 2), max);
        EXPECT_EQ(f.Tree->CheckStructure(), "");
    }
}

TEST(TTsrBTreeShape, BorrowingKeepsBothSiblingsAtTheMinimum) {
    TreeFixture f(5);
    ASSERT_TRUE(f.Tree->Create(f.Dir.File("borrow.ind"), 5, 256, 9));
    const int max = f.Tree->MaxEntries(), n = f.Tree->MinEntries();
    for (int i = 1; i <= max + 1; ++i) ASSERT_EQ(f.Tree->Insert(TreeFixture::Key(i, i).data()), 0);
    // Fill the right half a little so a deletion on the left borrows.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(f.Tree->Insert(TreeFixture::Key(100 + i, 100 + i).data()), 0);
    ASSERT_EQ(f.Tree->Delete(TreeFixture::Key(1, 1).data()), 0);
    EXPECT_EQ(f.Tree->Height(), 2);
    // The split made page 2 the right half and moved the left half to page 3;
    // the left half fell below n and took one entry from the right.
    TTsrStoragePageSite site(f.Tree->Storage());
    site.GoToPage(3);
    EXPECT_EQ(site.ReadWord(4), n);
    site.GoToPage(2);
    EXPECT_EQ(site.ReadWord(4), n + 3 - 1);
    site.GoToPage(1);
    EXPECT_EQ(site.ReadWord(4), 1);
    EXPECT_EQ(f.Tree->CheckStructure(), "");
}

TEST(TTsrBTreeLimit, PageSizeOfNewIndexes) {
    // 4096 div 124 + 1 = 34 < 40: a 120-byte key needs 8192-byte pages.
    EXPECT_EQ(NewIndexPageSize(120, 5), 8192);
    EXPECT_EQ(NewIndexPageSize(9, 5), 4096);
    EXPECT_EQ(NewIndexPageSize(100, 3), 4096);  // 4096 div 102 + 1 = 41
    EXPECT_EQ(NewIndexPageSize(2000, 3), 0);    // 32768 cannot hold 39 such entries
    TreeFixture f(5);
    ASSERT_TRUE(f.Tree->Create(f.Dir.File("big.ind"), 5, NewIndexPageSize(120, 5), 120));
    EXPECT_EQ(f.Tree->MinEntries(), 33);
    EXPECT_EQ(f.Tree->MaxEntries(), 66);
}

TEST(TTsrBTreeLimit, PageSizesOutsideTheLimitsAreStatus98) {
    struct Case {
        int level;
        int32_t pageSize;
        int keySize;
    } cases[] = {{5, 128, 9}, {5, 16777216 * 2, 9}, {3, 65536, 9}, {5, 256, 200}, {3, 256, 2}};
    for (const auto& c : cases) {
        TreeFixture f(c.level);
        EXPECT_FALSE(f.Tree->Create(f.Dir.File("bad.ind"), c.level, c.pageSize, c.keySize));
        EXPECT_EQ(f.Tree->Status(), 98) << c.pageSize << " " << c.keySize;
    }
}

TEST(TTsrBTreeLimit, ReachingThePageLimitIsStatus171) {
    TreeFixture f(3);
    const std::string name = f.Dir.File("limit.ind");
    ASSERT_TRUE(f.Tree->Create(name, 3, 256, 9));
    // A full root: the next insert must split and needs a new page.
    for (int i = 1; i <= f.Tree->MaxEntries(); ++i) ASSERT_EQ(f.Tree->Insert(TreeFixture::Key(i, i).data()), 0);
    ASSERT_EQ(f.Tree->Flush(), 0);
    f.Tree->Close();
    // Make the file claim (and hold) the most pages a level-3 index may have.
    {
        std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
        uint8_t count[2];
        le::put16(count, 32766);
        file.seekp(8);
        file.write(reinterpret_cast<const char*>(count), 2);
    }
    std::filesystem::resize_file(name, 32767ull * 256);
    ASSERT_TRUE(f.Tree->Open(name, 3, false, false)) << f.Tree->Status();
    EXPECT_EQ(f.Tree->Insert(TreeFixture::Key(5000, 5000).data()), 2);
    EXPECT_EQ(f.Tree->Status(), 171);
}

}  // namespace
