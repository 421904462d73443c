// The keys of an index built after its records: in memory or through runs in
// a scratch file, they come out in exactly the order the tree itself gives
// the same entries (truncated prefixes, letter case, nulls, a descending
// column, equal keys by record identifier), and a tree filled in that order
// is whole. A scratch file that cannot be made ends in an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "platform/Exception.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/btree/RecordIndexFixture.h"
#include "qdr/btree/TQdrIndexKeySorter.h"
#include "support/TempDir.h"

using namespace traxel;
using namespace recordindex_test;

namespace {

struct Records {
    std::vector<std::pair<Bytes, TQdrRecordID>> List;
};

// Names that share the indexed prefix of 4 letters in many ways (so the
// full keys decide), differ in letter case only, or are null; the numbers
// repeat, so equal keys are common.
Records Store(Table& t, int count) {
    std::mt19937 rng(4711);
    const char* stems[] = {"Schluesseldienst", "Schluesselmacher", "SCHLUESSEL", "Schloss", "Ab", "ab"};
    Records r;
    for (int i = 0; i < count; ++i) {
        const bool null = rng() % 17 == 0;
        std::string name = std::string(stems[rng() % 6]).substr(0, 10) + char('a' + rng() % 3);
        Bytes mem = t.Image(name.c_str(), int32_t(rng() % 4), null);
        TQdrRecordID id;
        if (!t.rm.InsertRecord(kSession, mem.data(), id)) throw std::runtime_error("record refused");
        r.List.emplace_back(std::move(mem), id);
    }
    return r;
}

}  // namespace

TEST(TQdrIndexKeySorter, EntriesComeOutInTheTreesOrderInMemoryAndThroughRuns) {
    Table t(1024);
    const Records records = Store(t, 3000);
    TQdrIndexDef def = t.Index(true, true, 4);
    // The tree's own order: the entries inserted one by one in no order.
    TQdrBTreeRecordIndex reference(t.pm, def, t.defs, TQdrBTreeRecordIndex::ReaderOf(t.rm));
    reference.Create(kSession);
    std::vector<size_t> shuffled(records.List.size());
    for (size_t i = 0; i < shuffled.size(); ++i) shuffled[i] = i;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (size_t i : shuffled) reference.InsertKey(kSession, records.List[i].first.data(), records.List[i].second);
    const std::vector<TQdrRecordID> expected = Walk(reference);
    ASSERT_EQ(expected.size(), records.List.size());

    TempDir scratch;
    const TQdrRecordKeyRef& keys = reference.KeyRef();
    ASSERT_TRUE(keys.HasTruncatedParts());
    const struct {
        const char* name;
        size_t budget;
        bool spills;
    } cases[] = {
        {"all in memory", 1 << 20, false},
        {"runs of about 60 entries", 2048, true},
        {"runs of one entry", 1, true},
    };
    for (const auto& c : cases) {
        TQdrIndexKeySorter sorter(keys, c.budget, scratch.Path());
        for (const auto& [mem, id] : records.List) sorter.Add(mem.data(), id);
        EXPECT_EQ(sorter.Count(), records.List.size()) << c.name;
        EXPECT_EQ(sorter.SpilledRuns() > 1, c.spills) << c.name;

        // A tree filled in the sorter's order holds the same entries in
        // the same order, and is whole.
        TQdrIndexDef builtDef = t.Index(true, true, 4);
        TQdrBTreeRecordIndex built(t.pm, builtDef, t.defs, TQdrBTreeRecordIndex::ReaderOf(t.rm));
        built.Create(kSession);
        built.ReadCache().Enable(kSession, 0);
        std::vector<TQdrRecordID> drained;
        sorter.Drain([&](const TQdrSearchKey& key) {
            drained.push_back(GetRecordID(key.Value));
            built.Tree().Insert(kSession, key);
        });
        EXPECT_EQ(drained, expected) << c.name;
        EXPECT_EQ(Walk(built), expected) << c.name;
        EXPECT_EQ(CheckBTree(kSession, built.Tree()).LeafEntries, int64_t(expected.size())) << c.name;
        EXPECT_EQ(sorter.Count(), 0u) << c.name;
        int more = 0;
        sorter.Drain([&](const TQdrSearchKey&) { ++more; });
        EXPECT_EQ(more, 0) << c.name;
    }
    // The scratch file has no name: nothing is left in the folder.
    EXPECT_TRUE(std::filesystem::is_empty(scratch.Path()));
    t.pm.Commit(kSession);
}

TEST(TQdrIndexKeySorter, AScratchFileThatCannotBeMadeEndsInAnError) {
    Table t;
    const Records records = Store(t, 50);
    TQdrIndexDef def = t.Index(false, false, 20);
    TQdrRecordKeyRef keys(TQdrRecordKeyRef::ColumnsOf(def, t.defs));
    TempDir scratch;
    const std::string missing = scratch.Path() + "/gone";
    TQdrIndexKeySorter sorter(keys, 64, missing);
    try {
        for (const auto& [mem, id] : records.List) sorter.Add(mem.data(), id);
        FAIL() << "a run went to a folder that does not exist";
    } catch (const EInOutError& e) {
        EXPECT_NE(e.Message().find(missing), std::string::npos) << e.Message();
    }
    t.pm.Commit(kSession);
}
