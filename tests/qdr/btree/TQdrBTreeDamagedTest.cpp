// Damaged tree pages must end in EQdrException: a bad entry count or key
// size, a child that points back up (a cycle), a child that is not a tree
// page, broken sibling links. Never a crash, never a hang.
#include <gtest/gtest.h>

#include <functional>

#include "qdr/btree/TMemoryPageManager.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/btree/TQdrBTreePageIndex.h"
#include "qdr/errors/QdrErrors.h"

using namespace traxel;
using traxel::testing::TMemoryPageManager;

namespace {

constexpr int32_t kSession = 0;
constexpr int kData = 40;  // page header size: the tree's data area starts here

struct TQdrBTreeDamaged : ::testing::Test {
    TMemoryPageManager pm{128};
    TQdrBTreeRecordPageIndex index{pm, 60000};
    int32_t root = -1;
    int32_t child = -1;  // first child of the root
    int32_t leaf = -1;   // leftmost leaf

    void SetUp() override {
        pm.SetCacheCapacity(0);  // read every page from the "disk"
        root = index.CreateRoot(kSession);
        for (int i = 0; i < 2000; ++i) index.AddOrIncrease(kSession, i, 1);
        pm.Commit(kSession);
        ASSERT_GE(CheckBTree(kSession, index.Tree()).Depth, 3);
        child = le::getI32(pm.DiskPage(root).data() + kData + 18 + 4);
        TQdrKeyPath path;
        ASSERT_TRUE(index.First(kSession, path));
        leaf = path.Leaf().PageNo;
    }

    // Every operation on the damaged tree either works or raises the
    // engine's error; the tree walk must raise it.
    void ExpectOnlyEngineErrors() {
        std::vector<std::function<void()>> ops = {
            [&] { CheckBTree(kSession, index.Tree()); },
            [&] {
                TQdrKeyPath p;
                for (bool ok = index.First(kSession, p); ok; ok = index.Next(kSession, p)) {
                }
            },
            [&] {
                TQdrKeyPath p;
                for (bool ok = index.Last(kSession, p); ok; ok = index.Prior(kSession, p)) {
                }
            },
            [&] { index.AddOrIncrease(kSession, 5000, 1); },
            [&] { index.DecreaseOrSet(kSession, 1000, 0, true); },
            [&] { index.FindPageWithRoom(kSession, 1); },
        };
        for (size_t i = 0; i < ops.size(); ++i) {
            try {
                ops[i]();
            } catch (const EQdrException&) {
            }
            pm.Rollback(kSession);
        }
        EXPECT_THROW(CheckBTree(kSession, index.Tree()), EQdrException);
    }
};

}  // namespace

TEST_F(TQdrBTreeDamaged, EntryCountBeyondThePage) {
    le::put16(pm.DiskPage(leaf).data() + kData + 14, 60000);
    ExpectOnlyEngineErrors();
    TQdrKeyPath p;
    EXPECT_THROW(index.First(kSession, p), EQdrException);
}

TEST_F(TQdrBTreeDamaged, WrongKeySize) {
    le::put16(pm.DiskPage(child).data() + kData + 12, 9);
    ExpectOnlyEngineErrors();
}

TEST_F(TQdrBTreeDamaged, ChildPointingBackToTheRoot) {
    le::put32(pm.DiskPage(child).data() + kData + 18 + 4, uint32_t(root));
    ExpectOnlyEngineErrors();
    EXPECT_THROW(index.AddOrIncrease(kSession, -7, 1), EQdrException);
    pm.Rollback(kSession);
}

TEST_F(TQdrBTreeDamaged, ChildThatIsNotATreePage) {
    // A page of another kind, and a page number beyond the file.
    for (int32_t target : {int32_t(-1), int32_t(999999)}) {
        le::put32(pm.DiskPage(child).data() + kData + 18 + 4, uint32_t(target));
        ExpectOnlyEngineErrors();
    }
}

TEST_F(TQdrBTreeDamaged, BrokenSiblingLink) {
    le::put32(pm.DiskPage(leaf).data() + kData + 6, uint32_t(leaf));  // next = itself
    try {
        CheckBTree(kSession, index.Tree());
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_NE(e.Message().find("sibling links"), std::string::npos);
    }
}

TEST_F(TQdrBTreeDamaged, EntriesOutOfOrder) {
    Bytes& page = pm.DiskPage(leaf);
    le::put32(page.data() + kData + 18, 1500);  // first key above its neighbours
    EXPECT_THROW(CheckBTree(kSession, index.Tree()), EQdrException);
}
