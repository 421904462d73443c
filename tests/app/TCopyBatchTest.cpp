// The conversion's table copy commits in batches. The same sample set
// converted with every record committed on its own and with batches of
// several bounds must give the same file as the engine reads it: the same
// records in the same order, the same counters, the same index trees (and
// every tree passes the checker), the same figures and refused records.
#include <gtest/gtest.h>

#include <map>

#include "ConvertFixture.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/file/QdrDatabaseHeaders.h"
#include "qdr/catalog/TQdrDiskTableData.h"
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

    bool operator==(const TableState& o) const {
        return Records == o.Records && RecordCount == o.RecordCount && ChangeCounter == o.ChangeCounter &&
               Autoinc == o.Autoinc && Trees == o.Trees;
    }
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
        for (auto& index : data->RecordIndexes()) {
            const TQdrBTreeCheckResult r = CheckBTree(db.SessionID(), index->Tree());
            s.Trees.push_back({r.LeafEntries, r.Depth, r.Pages});
        }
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

Converted ConvertWith(const SampleSet& set, const std::string& mainFile, bool batches, TCopyBatch::TBounds bounds) {
    TempDir dir;
    reliability::CopyTree(set.Orig(), dir.Path());
    Converted c;
    {
        Session s;
        s.main.CopyInBatches = batches;
        s.main.CopyBatchBounds = bounds;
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
