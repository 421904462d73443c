// Damaged index files, made deterministically from a sound one: wrong entry
// counts, child pointers out of range or pointing back up the tree, broken
// free lists, overwritten header and description bytes. Every operation
// must end with a result (0, 1 or a failure status), never crash or hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/ByteIO.h"
#include "support/TempDir.h"
#include "support/TsrFixtures.h"
#include "tsr/fs/TfsOSFileSystem.h"
#include "tsr/index/TTsrBTree.h"
#include "tsr/index/IntegerKeyIndex.h"
#include "tsr/index/TTsrIndexFile.h"
#include "tsr/index/TTsrKeyComparer.h"
#include "tsr/index/TsrIndexBuilder.h"

using namespace traxel;

namespace {

// Damages index files and checks that the code using them still answers. The first test builds one
// sound tree file, then for each seed copies its bytes, lets Damage change the copy, writes it out
// and lets Exercise walk and modify it. The second does the same to the description bytes of an
// index over a real table, using TTsrIndexFile instead of the bare tree. Each seed starts again
// from the sound bytes, so damage does not add up between seeds.
constexpr int kPageSize = 256;
using TreeSetup = tsr_index_test::IntegerKeyLayout;
constexpr int kKeySize = TreeSetup::kKeySize;

// A file that cannot be opened gives an empty result instead of an error; the size check in
// DamagedTreesEndInAStatusNeverACrash would stop on that.
Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Truncation matters because Exercise may have made the previous seed's file longer; without it,
// old pages would remain behind the new content.
void WriteAll(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

// A sound file with several levels and a few free pages.
Bytes MakeSoundFile(const TreeSetup& s, const std::string& dir) {
    TfsOSFileSystem fs(dir);
    Bytes out;
    {
        TTsrBTree tree(&fs);
        tree.SetComparer(&s.Comparer);
        EXPECT_TRUE(tree.Create(dir + "/sound.ind", s.Level, kPageSize, kKeySize));
        for (int32_t i = 1; i <= 700; ++i) EXPECT_EQ(tree.Insert(TreeSetup::Key(i, (i * 37) % 300).data()), 0);
        // Deletes records 1, 4, 7 and so on up to 700, which is 234 of them, and leaves 466 keys.
        // The value formula must be the one used for inserting, since a key is found by record
        // number and value together.
        for (int32_t i = 1; i <= 700; i += 3) EXPECT_EQ(tree.Delete(TreeSetup::Key(i, (i * 37) % 300).data()), 0);
        EXPECT_EQ(tree.CheckStructure(), "");
        EXPECT_EQ(tree.Flush(), 0);
    }
    fs.Close();
    return ReadAll(dir + "/sound.ind");
}

// One way of damaging the file, chosen by the seed.
void Damage(Bytes& b, int level, std::mt19937& rng) {
    const bool wide = level >= 4;
    const size_t pages = b.size() / kPageSize;
    // Page 0, the header, is left out, so the result lies between 1 and pages - 1. This needs at
    // least two pages, or the modulo would divide by zero; the caller asserts more than ten.
    const size_t page = 1 + rng() % (pages - 1);
    uint8_t* p = b.data() + page * kPageSize;
    // A tree page starts with its leftmost child, then a 16-bit entry count, then the entries.
    // With 4-byte child pointers the count is at 4 and the entries start at 6; with 2-byte
    // pointers these are 2 and 4.
    const int countOffset = wide ? 4 : 2;
    auto putChild = [&](uint8_t* at, int32_t v) {
        if (wide) {
            le::put32(at, uint32_t(v));
        } else {
            le::put16(at, uint16_t(int16_t(v)));
        }
    };
    // In order: the value that marks a leaf, the root, the page itself, a page past the end of the
    // file, a negative number as free pages carry, and a large positive one.
    const int32_t badChildren[] = {0, 1, int32_t(page), int32_t(pages + 5), -3, 0x7FFF};
    switch (rng() % 6) {
        case 0:  // a wrong entry count
            // Up to 39 entries, while a 256-byte page has room for 19 of 13 bytes in the wide
            // family, so many of these counts reach past the page.
            le::put16(p + countOffset, uint16_t(rng() % 40));
            break;
        case 1:  // the leftmost child points anywhere, up the tree included
            putChild(p, badChildren[rng() % 6]);
            break;
        case 2: {  // an entry's child pointer
            const int entrySize = kKeySize + (wide ? 4 : 2);
            const int start = wide ? 6 : 4;
            // Even the last choice stays inside the page: in the wide family entry 17 starts at 6
            // + 17 * 13 = 227, and its pointer ends at 231.
            int i = int(rng() % 18);
            putChild(p + start + i * entrySize, badChildren[rng() % 6]);
            break;
        }
        case 3:  // random bytes in a tree page
            for (int i = 0; i < 8; ++i) p[rng() % kPageSize] = uint8_t(rng());
            break;
        case 4: {  // header numbers: height, page count, free page
            // Offsets 20 and 22, or 10 and 12 in the narrow family, hold the minimum and maximum
            // entries per page, so the 1 : 2 ratio between them can break too.
            const int fields5[] = {14, 16, 24, 20, 22};
            const int fields3[] = {6, 8, 10, 12};
            int at = wide ? fields5[rng() % 5] : fields3[rng() % 4];
            le::put16(b.data() + at, uint16_t(rng() % 70));
            break;
        }
        default:  // a free page pointing at a page in use, or at itself
            putChild(p, -int32_t(rng() % (pages + 2)));
            le::put16(p + countOffset, 0);
            break;
    }
}

// Runs every operation on the damaged file; each must answer.
void Exercise(const TreeSetup& s, const std::string& dir, const std::string& path, std::mt19937& rng) {
    TfsOSFileSystem fs(dir);
    {
        TTsrBTree tree(&fs);
        tree.SetComparer(&s.Comparer);
        if (!tree.Open(path, s.Level, false, false)) {
            EXPECT_EQ(tree.Status(), 2);
            fs.Close();
            return;
        }
        std::vector<uint8_t> k(kKeySize), next(kKeySize);
        int steps = 0;
        int r = tree.First(k.data());
        // A sound file holds 466 keys here, so 100000 steps mean that the walk is going in
        // circles. The limit turns a hang into a failed check.
        while (r == 0 && ++steps < 100000) {
            r = tree.Next(k.data(), next.data());
            k = next;
        }
        EXPECT_LT(steps, 100000) << "forward walk does not end";
        EXPECT_TRUE(r == 1 || r == 2);
        steps = 0;
        r = tree.Last(k.data());
        while (r == 0 && ++steps < 100000) {
            r = tree.Prior(k.data(), next.data());
            k = next;
        }
        EXPECT_LT(steps, 100000) << "backward walk does not end";
        for (int i = 0; i < 30; ++i) {
            // Records go up to 899 but only 1 to 700 were ever inserted, and the value is drawn
            // separately, so most deletions look for a key that does not exist and 1 is a normal
            // answer.
            int32_t rec = int32_t(rng() % 900), v = int32_t(rng() % 300);
            int op = int(rng() % 3);
            if (op == 0) r = tree.Insert(TreeSetup::Key(rec, v).data());
            if (op == 1) r = tree.Delete(TreeSetup::Key(rec, v).data());
            if (op == 2) r = tree.FindNearest(TreeSetup::Key(rec, v).data(), k.data());
            EXPECT_TRUE(r == 0 || r == 1 || r == 2);
            if (r == 2) {
                EXPECT_TRUE(tree.Status() == 1 || tree.Status() == 2 || tree.Status() == 171) << tree.Status();
            }
        }
        // The result is ignored on purpose: on a damaged tree a complaint is as good as an empty
        // string, as long as the call returns.
        tree.CheckStructure();
        tree.Flush();
    }
    fs.Close();
}

class TTsrIndexFileCorruption : public ::testing::TestWithParam<int> {};

TEST_P(TTsrIndexFileCorruption, DamagedTreesEndInAStatusNeverACrash) {
    const int level = GetParam();
    TreeSetup s(level);
    TempDir dir;
    const Bytes sound = MakeSoundFile(s, dir.Path());
    ASSERT_GT(sound.size(), size_t(10 * kPageSize));
    const std::string path = dir.File("damaged.ind");
    for (unsigned seed = 0; seed < 150; ++seed) {
        // The seed and the level alone decide the damage and the operations, so a failure can be
        // repeated from the seed in the trace.
        std::mt19937 rng(seed * 7919u + unsigned(level));
        Bytes b = sound;
        Damage(b, level, rng);
        if (seed % 5 == 0) Damage(b, level, rng);
        WriteAll(path, b);
        SCOPED_TRACE("seed " + std::to_string(seed));
        Exercise(s, dir.Path(), path, rng);
        if (HasFailure()) return;
    }
}

// Level 2 has narrow pages without a free list, level 3 narrow pages with one, and level 5 the
// wide layout.
INSTANTIATE_TEST_SUITE_P(Families, TTsrIndexFileCorruption, ::testing::Values(2, 3, 5));

TEST(TTsrIndexFileCorruption, DamagedDescriptionsGiveMinus2Or28) {
    tsrfix::TsrTestDb db(tsrfix::TsrTestDb::Directory);
    TTsrTableSpec spec;
    spec.TableName = "Kunden";
    spec.Level = 5;
    spec.Columns = {tsrfix::Col("Name", tsrcode::String, 20), tsrfix::Col("Nr", tsrcode::Integer)};
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 50; ++i) rows.push_back({Variant("N" + std::to_string(i)), Variant(i)});
    BuildTable(db.Fs(), spec, rows);
    BuildTableIndexes(db.Fs(), "Kunden.dat", {{"ByName", "Name"}});
    const std::string path = db.Folder() + "/Kunden!ByName.ind";
    const Bytes sound = ReadAll(path);
    for (unsigned seed = 0; seed < 60; ++seed) {
        std::mt19937 rng(seed);
        Bytes b = sound;
        // The description starts at 30: counts, flags, parts, key size.
        for (int i = 0; i < 3; ++i) b[30 + rng() % 24] = uint8_t(rng());
        // Overwrites the 16-bit part count at offset 37, so the description may claim up to 65535
        // key parts in a header that has one.
        if (seed % 4 == 0) le::put16(&b[37], uint16_t(rng()));  // the number of key parts
        WriteAll(path, b);
        db.Reopen();
        TTsrTableFiles files(db.Fs(), "Kunden.dat");
        files.Open(false, false, "");
        TTsrTableFilesIndexOwner owner(db.Fs(), files);
        TTsrIndexFile index;
        index.Attach(&owner, "Kunden", "ByName", 5, false);
        int r = index.OpenForUse();
        // 0 is allowed because a changed byte may do no harm or may be one that the check does not
        // look at.
        EXPECT_TRUE(r == 0 || r == -2 || r == -28) << r;
        std::vector<uint8_t> k, next;
        int steps = 0;
        // The walk is tried even after a refused open: First must then return an error code, which
        // ends the loop before its first step.
        int w = index.First(k);
        while (w == 0 && ++steps < 1000) {
            w = index.Next(k.data(), next);
            k = next;
        }
        EXPECT_LT(steps, 1000);
        index.Close();
        files.Close();
    }
}

}  // namespace
