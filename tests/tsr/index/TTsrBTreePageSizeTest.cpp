// Index files of every page size the formats allow, including sizes that
// are not a power of two (12,288 bytes: one and a half file-system pages):
// written, read back from disk and walked in order.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "IntegerKeyIndex.h"
#include "platform/ByteIO.h"
#include "tsr/pages/TTsrClientStorage.h"

using namespace traxel;

using tsr_index_test::IntegerKeyIndex;

// Checks page sizes from two sides. The first test builds an index of 3000 integer keys per level
// and page size, closes it, reopens it through a second tree object and compares the walk with a
// multimap. The second checks the arithmetic of TileSpanOf, which places pages of one size on a
// grid of 8192-byte units.
TEST(TTsrBTreePageSize, EveryAllowedPageSizeWritesAndReadsBack) {
    struct Case {
        int Level;
        int32_t PageSize;
    };
    const Case cases[] = {{4, 256},  {4, 768},   {4, 4096},  {4, 8192},  {4, 12288}, {4, 20480},
                          {5, 24576}, {5, 65536}, {3, 12288}, {3, 32768}, {1, 1280},  {3, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.Level) + ", page size " + std::to_string(c.PageSize));
        IntegerKeyIndex ix(c.Level);
        const std::string file = ix.Dir.File("sizes.ind");
        std::multimap<int32_t, int32_t> model;
        {
            auto tree = ix.NewTree();
            ASSERT_TRUE(tree->Create(file, c.Level, c.PageSize, 9)) << tree->Status();
            for (int32_t rec = 1; rec <= 3000; ++rec) {
                // 1013 is prime, so the values run through all of 0 to 1012 before repeating: each
                // occurs two or three times, in scattered order.
                const int32_t value = (rec * 7919) % 1013;
                ASSERT_EQ(tree->Insert(IntegerKeyIndex::Key(rec, value).data()), 0) << rec << " " << tree->Status();
                model.emplace(value, rec);
            }
            ASSERT_EQ(tree->Flush(), 0);
            tree->Close();
        }
        auto tree = ix.NewTree();
        ASSERT_TRUE(tree->Open(file, c.Level, true, false)) << tree->Status();
        EXPECT_EQ(tree->PageSize(), c.PageSize);
        int64_t keys = -1;
        ASSERT_EQ(tree->CheckStructure(&keys), "");
        EXPECT_EQ(keys, 3000);
        std::vector<uint8_t> k(9), next(9);
        auto expected = model.begin();
        int r = tree->First(k.data());
        int walked = 0;
        // A surplus key leaves r at 0 when the model runs out, and a missing key ends the walk
        // early; the two checks after the loop catch both. Only values are compared, not record
        // numbers.
        while (r == 0 && expected != model.end()) {
            ASSERT_EQ(le::getI32(k.data() + 4), expected->first);
            ++expected;
            ++walked;
            r = tree->Next(k.data(), next.data());
            k = next;
        }
        EXPECT_EQ(walked, 3000);
        EXPECT_EQ(r, 1);
        tree->Close();
    }
}

TEST(TTsrBTreePageSize, TilesHoldWholePagesAndNeverOverlap) {
    for (int64_t size : {256, 512, 768, 4096, 8192, 12288, 16384, 20480, 40960}) {
        int64_t lastEnd = 0;
        for (int64_t n = 0; n < 64; ++n) {
            // For 12,288-byte pages a tile of 24,576 bytes meets these conditions: page 1 gives
            // TileStart 0, Offset 12,288, and ends exactly at the tile's end.
            const TTsrTileSpan s = TileSpanOf(n, size, 8192);
            const int64_t tileByte = s.TileStart * 8192;
            EXPECT_EQ(tileByte + s.Offset, n * size) << size << " page " << n;
            EXPECT_LE(s.Offset + size, s.TileBytes) << size << " page " << n;
            EXPECT_EQ(s.TileBytes, s.PagesPerTile * 8192);
            EXPECT_EQ(tileByte % s.TileBytes, 0) << "tiles start on their own grid";
            EXPECT_GE(tileByte + s.TileBytes, lastEnd);
            lastEnd = tileByte + s.TileBytes;
        }
    }
}
