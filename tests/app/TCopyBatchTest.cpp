// The conversion's table copy commits in batches. The same sample set
// converted with every record committed on its own and with batches of
// several bounds must give the same file as the engine reads it: the same
// records in the same order, the same counters, the same index trees (and
// every tree passes the checker), the same figures and refused records.
// Indexes built after the records instead of a key per record hold the
// same entries in the same order.
#include <gtest/gtest.h>

#include <map>

#include "ConvertFixture.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/file/QdrDatabaseHeaders.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/records/TQdrDiskRecordManager.h"
#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "reliability/ConversionRun.h"

using namespace convert_test;

namespace {

// One table as the engine delivers it.
struct TableState {
    std::vector<std::vector<std::string>> Records;  // every field as text, natural order
    int64_t RecordCount = 0;
    int32_t ChangeCounter = 0;
    std::vector<int64_t> Autoinc;
    std::vector<std::vector<int64_t>> Trees;  // per index: leaf entries, depth, pages
    // Per index: the records' places in natural order, in the index's order.
    std::vector<std::vector<size_t>> Orders;
    int Unbuilt = 0;  // indexes whose definition says they are not built

    // The same records, counters and index contents.
    bool SameContents(const TableState& o) const {
        return Records == o.Records && RecordCount == o.RecordCount && ChangeCounter == o.ChangeCounter &&
               Autoinc == o.Autoinc && Orders == o.Orders && Unbuilt == o.Unbuilt;
    }
    bool operator==(const TableState& o) const { return SameContents(o) && Trees == o.Trees; }
};

// Every table of a converted file; CheckBTree raises for a damaged tree.
std::map<std::string, TableState> ReadConverted(const std::string& file) {
    std::map<std::string, TableState> out;
    TQdrDatabase db;
    db.SetDatabaseName("BatchCheck");
    db.SetDatabaseFileName(file);
    db.Open();
    for (const std::string& name : db.DiskData().GetTableNames()) {
        TableState& s = out[name];
        TQdrTable t;
        t.SetDatabaseName("BatchCheck");
        t.SetTableName(name);
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            std::vector<std::string> fields;
            for (int i = 0; i < t.FieldCount(); ++i) fields.push_back(t.Fields(i).AsString());
            s.Records.push_back(std::move(fields));
        }
        auto data = db.DiskData().AcquireTable(name);
        s.RecordCount = data->RecordManager().RecordCount;
        s.ChangeCounter = data->RecordManager().ChangeCounter;
        s.Autoinc = data->AutoincValues();
        std::map<std::pair<int32_t, int32_t>, size_t> place;
        TQdrDiskRecordManager& records = data->RecordManager();
        Bytes image(size_t(records.Layout().MemoryRecordSize()));
        TQdrRecordID id;
        for (bool ok = records.Navigate(db.SessionID(), TQdrNavigateRequest::nrFirst, id, image.data()); ok;
             ok = records.Navigate(db.SessionID(), TQdrNavigateRequest::nrNext, id, image.data()))
            place.emplace(std::make_pair(id.PageNo, int32_t(id.SlotNo)), place.size());
        for (auto& index : data->RecordIndexes()) {
            const TQdrBTreeCheckResult r = CheckBTree(db.SessionID(), index->Tree());
            s.Trees.push_back({r.LeafEntries, r.Depth, r.Pages});
            std::vector<size_t>& order = s.Orders.emplace_back();
            TQdrKeyPath path;
            for (bool ok = index->First(db.SessionID(), path); ok; ok = index->Next(db.SessionID(), path)) {
                const TQdrRecordID at = index->RecordIDAt(db.SessionID(), path);
                order.push_back(place.at({at.PageNo, int32_t(at.SlotNo)}));
            }
        }
        s.Unbuilt = data->DeferredIndexCount();
        t.Close();
    }
    db.Close();
    return out;
}

struct Converted {
    std::map<std::string, TableState> Tables;
    std::vector<std::string> Log;
    int32_t Commits = 0;  // the file's commit counter
    size_t Records = 0;
};

int32_t CommitCounterOf(const std::string& file) {
    uint8_t b[4];
    OsFile(file, OpenMode::ReadOnly).ReadExact(qdrfile::kOffCommitCounter, b, sizeof b);
    return le::getI32(b);
}

Converted ConvertWith(const SampleSet& set, const std::string& mainFile, bool batches, TCopyBatch::TBounds bounds,
                      bool indexesAfterRecords = true) {
    TempDir dir;
    reliability::CopyTree(set.Orig(), dir.Path());
    Converted c;
    {
        Session s;
        s.main.CopyInBatches = batches;
        s.main.CopyBatchBounds = bounds;
        s.main.BuildIndexesAfterCopy = indexesAfterRecords;
        s.Convert("ven", dir.Path() + "/" + mainFile);
        EXPECT_EQ(s.main.LastOutcome(), TRunOutcome::roConverted) << ::testing::PrintToString(s.MessageTexts());
        // The log names the target file; the folders differ from run to run.
        for (std::string line : s.main.lLog.Items) {
            for (size_t p; (p = line.find(dir.Path())) != std::string::npos;) line.replace(p, dir.Path().size(), "");
            c.Log.push_back(line);
        }
    }
    c.Tables = ReadConverted(dir.Path() + "/" + mainFile);
    c.Commits = CommitCounterOf(dir.Path() + "/" + mainFile);
    for (const auto& [name, state] : c.Tables) c.Records += state.Records.size();
    return c;
}

}  // namespace

TEST(TCopyBatch, ConversionsWithAndWithoutBatchesGiveTheSameFile) {
    SampleOptions opt;
    opt.Product = "ven";
    opt.Records = 60;
    SampleSet set(opt);
    const std::string mainFile = "vendaro.ven";
    const Converted alone = ConvertWith(set, mainFile, false, {});
    ASSERT_FALSE(alone.Tables.empty());
    ASSERT_GT(alone.Records, size_t(opt.Records));
    const struct {
        const char* name;
        TCopyBatch::TBounds bounds;
    } cases[] = {
        {"default bounds", TCopyBatch::DefaultBounds()},
        {"7 records", {7, 0}},
        {"16 pages", {0, 16}},
        {"one table per batch", {0, 0}},
    };
    for (const auto& c : cases) {
        const Converted batched = ConvertWith(set, mainFile, true, c.bounds);
        // Fewer commits wrote the same records.
        EXPECT_LT(batched.Commits, alone.Commits) << c.name;
        EXPECT_EQ(batched.Log, alone.Log) << c.name;
        ASSERT_EQ(batched.Tables.size(), alone.Tables.size()) << c.name;
        for (const auto& [name, state] : alone.Tables) {
            auto it = batched.Tables.find(name);
            ASSERT_NE(it, batched.Tables.end()) << c.name << ": " << name;
            EXPECT_TRUE(it->second == state) << c.name << ": " << name;
        }
    }
}

// The plain indexes of the target tables built after their records hold
// the same entries in the same order as those that took a key per record;
// only the shape of their trees may differ. None is left not built.
TEST(TCopyBatch, IndexesBuiltAfterTheRecordsHoldWhatAKeyPerRecordGives) {
    SampleOptions opt;
    opt.Product = "ven";
    opt.Records = 1500;
    SampleSet set(opt);
    const std::string mainFile = "vendaro.ven";
    const Converted perRecord = ConvertWith(set, mainFile, true, TCopyBatch::DefaultBounds(), false);
    const Converted after = ConvertWith(set, mainFile, true, TCopyBatch::DefaultBounds(), true);
    EXPECT_EQ(after.Log, perRecord.Log);
    ASSERT_EQ(after.Tables.size(), perRecord.Tables.size());
    size_t entries = 0;
    for (const auto& [name, state] : perRecord.Tables) {
        auto it = after.Tables.find(name);
        ASSERT_NE(it, after.Tables.end()) << name;
        EXPECT_TRUE(it->second.SameContents(state)) << name;
        EXPECT_EQ(it->second.Unbuilt, 0) << name;
        for (const auto& order : state.Orders) entries += order.size();
    }
    EXPECT_GT(entries, size_t(opt.Records) * 4) << "too few index entries to compare";
}
