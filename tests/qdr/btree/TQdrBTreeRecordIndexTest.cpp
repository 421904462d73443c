// Table indexes: key layout, column order rules (collation, letter case,
// nulls, descending columns, truncated string prefixes), duplicate keys by
// record identifier, and a randomized run against a sorted model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "qdr/btree/RecordIndexFixture.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/btree/TQdrCollation.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/records/TQdrDiskRecordManager.h"

using namespace traxel;
using traxel::testing::TMemoryPageManager;

using namespace recordindex_test;

TEST(TQdrBTreeRecordIndexKeyRef, KeyLayoutWithTruncatedParts) {
    Table t;
    TQdrIndexDef full = t.Index(false, false, 20);
    TQdrRecordKeyRef a(TQdrRecordKeyRef::ColumnsOf(full, t.defs));
    EXPECT_EQ(a.KeySize(), (1 + 13) + (1 + 4));
    EXPECT_FALSE(a.HasTruncatedParts());
    TQdrIndexDef cut = t.Index(false, false, 5);
    TQdrRecordKeyRef b(TQdrRecordKeyRef::ColumnsOf(cut, t.defs));
    EXPECT_EQ(b.KeySize(), (3 + 5) + (1 + 4));
    EXPECT_EQ(b.FullKeySize(), (1 + 13) + (1 + 4));
    Bytes key = b.BuildKey(t.Image("Zimmermann", 7).data(), false);
    EXPECT_EQ(key[0], 0);
    EXPECT_EQ(std::string(key.begin() + 1, key.begin() + 6), "Zimme");
    EXPECT_EQ(key[6], 0);
    EXPECT_EQ(key[7], 0);
    EXPECT_EQ(le::getI32(key.data() + 9), 7);
    Bytes nullKey = b.BuildKey(t.Image("", 7, true).data(), false);
    EXPECT_EQ(nullKey[0], 1);

    TQdrIndexDef unknown;
    unknown.Columns.push_back({"Nope", false, false, 20});
    EXPECT_EQ([&] {
        try {
            TQdrRecordKeyRef::ColumnsOf(unknown, t.defs);
        } catch (const EQdrException& e) {
            return e.NativeError;
        }
        return 0;
    }(), 20043);
}

TEST(TQdrBTreeRecordIndexKeyRef, ColumnOrderRules) {
    Table t;
    struct Case {
        const char* a;
        bool aNull;
        const char* b;
        bool bNull;
        bool ci, desc;
        int expected;
    } cases[] = {
        {"Meier", false, "meier", false, true, false, 0},     // letter case ignored
        {"Meier", false, "Meyer", false, true, false, -1},
        {"", true, "A", false, false, false, -1},             // null below any value
        {"", true, "", true, false, false, 0},
        {"", true, "A", false, false, true, 1},               // descending: after them
        {"\xC4pfel", false, "Birne", false, false, false, -1},  // Ä sorts with A, not after Z
        {"a-c", false, "ab", false, false, false, -1},        // punctuation counts (and sorts first)
        {"Zug", false, "Aarau", false, false, true, -1},
    };
    for (const Case& c : cases) {
        std::vector<TQdrKeyColumn> cols = {{0, TQdrStorageType::stString, t.defs[0].MemorySlotOffset, 13, c.desc, c.ci, 20}};
        TQdrRecordKeyRef k(cols);
        Bytes ka = k.BuildKey(t.Image(c.a, 0, c.aNull).data(), false);
        Bytes kb = k.BuildKey(t.Image(c.b, 0, c.bNull).data(), false);
        int r = k.CompareKeys(ka.data(), kb.data(), false, nullptr);
        EXPECT_EQ((r > 0) - (r < 0), c.expected) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(TQdrCollation::Default().LocaleName().empty(), false);
}

TEST(TQdrBTreeRecordIndex, EqualKeysAreOrderedByRecordID) {
    Table t;
    TQdrIndexDef def = t.Index(true, false, 20);
    TQdrBTreeRecordIndex ix(t.pm, def, t.defs, TQdrBTreeRecordIndex::ReaderOf(t.rm));
    ix.Create(kSession);
    EXPECT_EQ(def.RootPage, ix.Root());
    Bytes img = t.Image("Huber", 1);
    ix.InsertKey(kSession, t.Image("HUBER", 1).data(), {20, 1});
    ix.InsertKey(kSession, img.data(), {5, 9});
    ix.InsertKey(kSession, t.Image("huber", 1).data(), {20, 0});
    EXPECT_EQ(Walk(ix), (std::vector<TQdrRecordID>{{5, 9}, {20, 0}, {20, 1}}));
    EXPECT_TRUE(ix.DeleteKey(kSession, img.data(), {20, 0}));
    EXPECT_FALSE(ix.DeleteKey(kSession, img.data(), {20, 0}));
    EXPECT_EQ(Walk(ix), (std::vector<TQdrRecordID>{{5, 9}, {20, 1}}));
    TQdrKeyPath path;
    ASSERT_TRUE(ix.Find(kSession, t.Image("hUbEr", 0).data(), TQdrSearchMode::smAtOrAbove, path));
    EXPECT_EQ(ix.RecordIDAt(kSession, path), (TQdrRecordID{5, 9}));
    EXPECT_EQ(ix.KeyNumber(kSession, path), 1);
    t.pm.Commit(kSession);
}

TEST(TQdrBTreeRecordIndex, SearchModes) {
    Table t;
    TQdrIndexDef def;
    def.Name = "nr";
    def.Columns.push_back({"Nr", false, false, 20});
    TQdrBTreeRecordIndex ix(t.pm, def, t.defs, TQdrBTreeRecordIndex::ReaderOf(t.rm));
    ix.Create(kSession);
    for (int i = 0; i < 3000; ++i) ix.InsertKey(kSession, t.Image("", i * 2, true).data(), {100 + i, 0});
    auto at = [&](int nr, TQdrSearchMode mode) {
        TQdrKeyPath path;
        if (!ix.Find(kSession, t.Image("", nr, true).data(), mode, path)) return -1;
        return ix.RecordIDAt(kSession, path).PageNo - 100;
    };
    EXPECT_EQ(at(1000, TQdrSearchMode::smExact), 500);
    EXPECT_EQ(at(1001, TQdrSearchMode::smExact), -1);
    EXPECT_EQ(at(1001, TQdrSearchMode::smAtOrAbove), 501);
    EXPECT_EQ(at(1000, TQdrSearchMode::smAbove), 501);
    EXPECT_EQ(at(1000, TQdrSearchMode::smBelow), 499);
    EXPECT_EQ(at(1001, TQdrSearchMode::smAtOrBelow), 500);
    EXPECT_EQ(at(-5, TQdrSearchMode::smBelow), -1);
    EXPECT_EQ(at(99999, TQdrSearchMode::smAbove), -1);
    EXPECT_EQ(at(99999, TQdrSearchMode::smAtOrBelow), 2999);
    t.pm.Commit(kSession);
}

// Records with names sharing long prefixes under a 4-byte truncated,
// case-insensitive column and a descending number: inserts and deletes at
// random, and the index must list exactly the live records in model order.
// With the read cache on, deleted records' slots are reused for other
// names, so a full key or lowest entry kept past a delete would misplace
// keys.
class TQdrBTreeRecordIndexRandom : public ::testing::TestWithParam<bool> {};

TEST_P(TQdrBTreeRecordIndexRandom, RandomOperationsMatchASortedModel) {
    Table t(512);  // small pages: deep trees, many splits and merges
    TQdrIndexDef def = t.Index(true, true, 4);
    TQdrBTreeRecordIndex ix(t.pm, def, t.defs, TQdrBTreeRecordIndex::ReaderOf(t.rm));
    ix.Create(kSession);
    if (GetParam()) ix.ReadCache().Enable(kSession, 0);
    struct Row {
        std::string name;
        int32_t nr;
        TQdrRecordID id;
    };
    std::vector<Row> live;
    std::mt19937 rng(4242);
    const char* stems[] = {"Meier", "meiervogt", "Meierhans", "Muster", "MUSTERMANN", "M\xFCller", "Mueller", "Ab"};
    const TQdrCollation& coll = TQdrCollation::Default();
    auto less = [&](const Row& a, const Row& b) {
        int c = coll.CompareAnsi(reinterpret_cast<const uint8_t*>(a.name.data()), a.name.size(),
                                 reinterpret_cast<const uint8_t*>(b.name.data()), b.name.size(), true);
        if (c) return c < 0;
        if (a.nr != b.nr) return a.nr > b.nr;  // descending
        return CompareRecordIDs(a.id, b.id) < 0;
    };
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || rng() % 3) {
            Row r{std::string(stems[rng() % 8]).substr(0, 12), int32_t(rng() % 20), {}};
            if (rng() % 2) r.name += char('a' + rng() % 3);
            Bytes mem = t.Image(r.name.c_str(), r.nr);
            ASSERT_TRUE(t.rm.InsertRecord(kSession, mem.data(), r.id));
            ix.InsertKey(kSession, mem.data(), r.id);
            live.push_back(r);
        } else {
            size_t k = rng() % live.size();
            Bytes mem = t.Image(live[k].name.c_str(), live[k].nr);
            ASSERT_TRUE(ix.DeleteKey(kSession, mem.data(), live[k].id)) << step;
            ASSERT_TRUE(t.rm.DeleteRecord(kSession, live[k].id));
            live[k] = live.back();
            live.pop_back();
        }
        if (step % 500 == 499) {
            t.pm.Commit(kSession);
            std::vector<Row> sorted = live;
            std::sort(sorted.begin(), sorted.end(), less);
            std::vector<TQdrRecordID> expected;
            for (const Row& r : sorted) expected.push_back(r.id);
            std::vector<TQdrRecordID> got = Walk(ix);
            ASSERT_EQ(got, expected) << step;
            ASSERT_EQ(CheckBTree(kSession, ix.Tree()).LeafEntries, int64_t(live.size()));
        }
    }
    // Building a second index over the same records gives the same order.
    TQdrIndexDef def2 = t.Index(true, true, 4);
    TQdrBTreeRecordIndex built(t.pm, def2, t.defs, TQdrBTreeRecordIndex::ReaderOf(t.rm));
    built.Create(kSession, &t.rm);
    EXPECT_EQ(Walk(built), Walk(ix));
    ix.Drop(kSession);
    built.Drop(kSession);
    EXPECT_EQ(def.RootPage, -1);
    t.pm.Commit(kSession);
}

INSTANTIATE_TEST_SUITE_P(ReadCache, TQdrBTreeRecordIndexRandom, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "On" : "Off"; });

// A run of inserts of many equal truncated prefixes, in random record
// order (new keys land left of their equals, at the first entry of leaves,
// between equal separators): the index built with the read cache is the
// same page for page as the one built without, and reads far fewer
// records. A cache for another session is not used.
TEST(TQdrBTreeRecordIndex, ReadCacheGivesTheSameTreeWithFewerReads) {
    Table t(512);
    std::mt19937 rng(77);
    const char* stems[] = {"Schluesseldienst", "Schluesselmacher", "Schlosserei", "Ab"};
    std::vector<std::pair<Bytes, TQdrRecordID>> records;
    for (int i = 0; i < 1500; ++i) {
        std::string name = std::string(stems[rng() % 4]).substr(0, 11) + char('a' + rng() % 2);
        Bytes mem = t.Image(name.c_str(), int32_t(rng() % 3));
        TQdrRecordID id;
        ASSERT_TRUE(t.rm.InsertRecord(kSession, mem.data(), id));
        records.emplace_back(std::move(mem), id);
    }
    std::shuffle(records.begin(), records.end(), rng);
    auto build = [&](int32_t cacheSession, int& reads) {
        auto def = std::make_unique<TQdrIndexDef>(t.Index(true, false, 4));
        TQdrRecordReader read = TQdrBTreeRecordIndex::ReaderOf(t.rm);
        auto ix = std::make_unique<TQdrBTreeRecordIndex>(
            t.pm, *def, t.defs, [&reads, read](int32_t s, const TQdrRecordID& id, Bytes& img) {
                ++reads;
                return read(s, id, img);
            });
        ix->Create(kSession);
        ix->ReadCache().Enable(cacheSession, 0);
        for (const auto& [mem, id] : records) ix->InsertKey(kSession, mem.data(), id);
        return std::make_pair(std::move(def), std::move(ix));
    };
    int readsOn = 0, readsOther = 0;
    auto on = build(kSession, readsOn);
    auto other = build(kSession + 1, readsOther);
    EXPECT_EQ(Walk(*on.second), Walk(*other.second));
    EXPECT_EQ(CheckBTree(kSession, on.second->Tree()).LeafEntries, 1500);
    // Page for page: the same entries in the same places.
    TQdrKeyPath a, b;
    bool okA = on.second->First(kSession, a), okB = other.second->First(kSession, b);
    for (; okA && okB; okA = on.second->Next(kSession, a), okB = other.second->Next(kSession, b)) {
        ASSERT_EQ(a.Items.size(), b.Items.size());
        ASSERT_EQ(a.Leaf().Position, b.Leaf().Position);
        ASSERT_EQ(a.Leaf().Count, b.Leaf().Count);
    }
    EXPECT_EQ(okA, okB);
    EXPECT_LT(readsOn * 4, readsOther) << readsOn << " against " << readsOther;
    t.pm.Commit(kSession);
}

// Keys mostly in ascending order (a counter, a table copied in key order),
// with equal keys, keys that fall back among the earlier ones, and deletes
// at the end that merge the last leaves: with the read cache a key at or
// above the last leaf's last entry goes there without a descent, and the
// tree is the same page for page as the one built by descents alone.
TEST(TQdrBTreeRecordIndex, AscendingKeysGoToTheLastLeafWithoutADescent) {
    Table t(1024);  // three levels
    struct Op {
        Bytes Mem;
        TQdrRecordID Id;
        bool Delete;
    };
    std::vector<Op> ops;
    std::vector<size_t> inserted;
    char name[16];
    for (int i = 0; i < 2400; ++i) {
        // Every 40th key falls back among the earlier ones; every 7th
        // repeats the key before it (ordered by record identifier).
        const bool again = i % 7 == 6;
        const int k = again ? (i - 1) * 2 : i % 40 == 39 ? i * 2 - 61 : i * 2;
        std::snprintf(name, sizeof name, "K%07d", k);
        Op op{t.Image(name, (again ? i - 1 : i) % 3), {}, false};
        ASSERT_TRUE(t.rm.InsertRecord(kSession, op.Mem.data(), op.Id));
        inserted.push_back(ops.size());
        ops.push_back(std::move(op));
        // Now and then the last keys go again (their leaves merge), and
        // the appends that follow find another last leaf.
        if (i % 500 == 499)
            for (int d = 0; d < 60; ++d) {
                const Op& gone = ops[inserted[inserted.size() - 1 - size_t(d) * 2]];
                ops.push_back({gone.Mem, gone.Id, true});
            }
    }
    auto build = [&](int32_t cacheSession, size_t& pagesTaken) {
        auto def = std::make_unique<TQdrIndexDef>(t.Index(false, false, 12));
        auto ix = std::make_unique<TQdrBTreeRecordIndex>(t.pm, *def, t.defs, TQdrBTreeRecordIndex::ReaderOf(t.rm));
        ix->Create(kSession);
        ix->ReadCache().Enable(cacheSession, 0);
        const size_t before = t.pm.PagesTaken();
        for (const Op& op : ops) {
            if (op.Delete)
                EXPECT_TRUE(ix->DeleteKey(kSession, op.Mem.data(), op.Id));
            else
                ix->InsertKey(kSession, op.Mem.data(), op.Id);
        }
        pagesTaken = t.pm.PagesTaken() - before;
        return std::make_pair(std::move(def), std::move(ix));
    };
    size_t takenOn = 0, takenOff = 0;
    auto on = build(kSession, takenOn);
    auto off = build(kSession + 1, takenOff);
    const int64_t live = int64_t(2400 - 4 * 60);
    EXPECT_EQ(CheckBTree(kSession, on.second->Tree()).LeafEntries, live);
    EXPECT_EQ(CheckBTree(kSession, off.second->Tree()).LeafEntries, live);
    EXPECT_EQ(Walk(*on.second), Walk(*off.second));
    TQdrKeyPath a, b;
    bool okA = on.second->First(kSession, a), okB = off.second->First(kSession, b);
    for (; okA && okB; okA = on.second->Next(kSession, a), okB = off.second->Next(kSession, b)) {
        ASSERT_EQ(a.Items.size(), b.Items.size());
        for (size_t level = 0; level < a.Items.size(); ++level) {
            ASSERT_EQ(a.Items[level].Position, b.Items[level].Position);
            ASSERT_EQ(a.Items[level].Count, b.Items[level].Count);
        }
    }
    EXPECT_EQ(okA, okB);
    // The descents left are those of the keys out of order, the deletes and
    // the splits: an append takes one page instead of three.
    EXPECT_GE(a.Items.size(), 3u) << "too shallow a tree to show the descents saved";
    EXPECT_LT(takenOn * 3, takenOff * 2) << takenOn << " against " << takenOff;
    t.pm.Commit(kSession);
}

// Texts compared through the ASCII shortcut come out in the collator's
// order: random texts of letters, digits, blanks, punctuation and accented
// letters, mostly sharing a prefix, in both strengths.
TEST(TQdrBTreeRecordIndexCollation, AgreesWithTheCollatorEverywhere) {
    const TQdrCollation& coll = TQdrCollation::Default();
    const std::string alphabet =
        std::string("0123456789aAbBcCsSzZ .,-/&'_") + "\xE4\xC4\xF6\xFC\xDF\xE9\x80\xA0";
    std::mt19937 rng(2027);
    auto randomText = [&](size_t len) {
        std::string s;
        for (size_t i = 0; i < len; ++i) s += alphabet[rng() % alphabet.size()];
        return s;
    };
    auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    const char* prefixes[] = {"", "Name", "Firma 12", "M\xFC", "a b", "AG-"};
    for (int i = 0; i < 20000; ++i) {
        std::string prefix = prefixes[rng() % 6];
        std::string a = prefix + randomText(rng() % 6), b = prefix + randomText(rng() % 6);
        for (bool nocase : {true, false}) {
            auto pa = reinterpret_cast<const uint8_t*>(a.data());
            auto pb = reinterpret_cast<const uint8_t*>(b.data());
            ASSERT_EQ(sign(coll.CompareAnsi(pa, a.size(), pb, b.size(), nocase)),
                      sign(coll.CompareAnsiByCollator(pa, a.size(), pb, b.size(), nocase)))
                << "'" << a << "' against '" << b << "', nocase " << nocase;
        }
    }
}

// The shortcut's claims, character by character against the collator: for
// every pair of characters it ranks differently (digits, letters, accented
// letters), behind every character of the code page or none, and followed by
// every character or none, the order is the one of the ranks. A character
// that forms a contraction with a ranked neighbour, or a wrong rank in the
// table, shows up here as a difference.
TEST(TQdrBTreeRecordIndexCollation, AgreesWithTheCollatorForEveryNeighbourOfADifferingLetter) {
    const TQdrCollation& coll = TQdrCollation::Default();
    auto sign = [](int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); };
    std::vector<std::string> contexts{""};
    for (int c = 1; c < 256; ++c) contexts.emplace_back(1, char(c));
    std::string letters = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const char* p = "\xE0\xE4\xC4\xE7\xE9\xC8\xEE\xF1\xF3\xF6\xD6\xDF\xFC\xDC\xFD\xFF\x8A\x9A\x8E\x9E\x9F\xE6\xF8\xDE";
         *p; ++p)
        letters += *p;
    int differences = 0;
    auto check = [&](const std::string& a, const std::string& b) {
        auto pa = reinterpret_cast<const uint8_t*>(a.data());
        auto pb = reinterpret_cast<const uint8_t*>(b.data());
        for (bool nocase : {true, false}) {
            int quick = sign(coll.CompareAnsi(pa, a.size(), pb, b.size(), nocase));
            int full = sign(coll.CompareAnsiByCollator(pa, a.size(), pb, b.size(), nocase));
            if (quick != full && ++differences <= 10)
                ADD_FAILURE() << "'" << a << "' against '" << b << "', nocase " << nocase << ": " << quick
                              << " instead of " << full;
        }
    };
    for (char x : letters)
        for (char y : letters) {
            if (x == y) continue;
            for (const std::string& around : contexts) {
                check(around + x, around + y);
                check(std::string(1, x) + around, std::string(1, y));
                check(std::string(1, x) + around, std::string(1, y) + around);
            }
        }
    EXPECT_EQ(differences, 0);
}
