// Posts inside a batch of a table dataset: a refused record leaves nothing
// and the batch's other records are stored at its commit; a rolled-back
// batch leaves the table and its counters as the file has them; a batch
// nobody committed is rolled back when the table closes. In a shared
// database as in an exclusive one.
#include <gtest/gtest.h>

#include "QdrTableIntegrity.h"
#include "platform/Exception.h"
#include "platform/Variant.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

enum class BatchEnd { Commit, Rollback, Close };

struct BatchCase {
    BatchEnd end;
    bool multiUser;
};

class TQdrDataSetBatch : public ::testing::TestWithParam<BatchCase> {};

// Appends a customer with the given number; false when the post is refused.
bool Append(TQdrTable& t, int nr, const std::string& name) {
    t.Append();
    t.FieldByName("Nr").SetValue(Variant(nr));
    t.FieldByName("Name").SetValue(Variant(name));
    try {
        t.Post();
        return true;
    } catch (const Exception&) {
        // A key violation comes from the engine, a missing name from the
        // required-field check; either way the record stays unposted.
        t.Cancel();
        return false;
    }
}

TEST_P(TQdrDataSetBatch, RefusedRecordsLeaveNothingAndTheBatchEndsAsAsked) {
    const BatchCase c = GetParam();
    TempDir dir;
    const std::string path = dir.File("batch.qdr");
    ::qdrtest::CreateDatabaseWithTables(path, {::qdrtest::CustomerTable()});
    {
        TQdrDatabase db;
        db.SetDatabaseName("batchtest");
        db.SetDatabaseFileName(path);
        db.MultiUser = c.multiUser;
        db.Open();
        TQdrTable t;
        t.SetDatabaseName("batchtest");
        t.SetTableName("Kunden");
        t.Open();
        ASSERT_TRUE(Append(t, 1, "Anna"));  // committed before the batch
        t.BeginBatch();
        EXPECT_TRUE(Append(t, 2, "Beat"));
        EXPECT_FALSE(Append(t, 1, "Doppelt"));  // the primary key is taken
        EXPECT_TRUE(Append(t, 3, "Carla"));
        EXPECT_FALSE(Append(t, 4, ""));  // the name is required
        EXPECT_TRUE(Append(t, 5, "Dora"));
        EXPECT_GT(t.BatchPendingPages(), 0u);
        switch (c.end) {
            case BatchEnd::Commit: t.CommitBatch(); break;
            case BatchEnd::Rollback: t.RollbackBatch(); break;
            case BatchEnd::Close: break;
        }
        // After the batch the table goes on with the counters the file has.
        if (c.end != BatchEnd::Close) {
            EXPECT_EQ(t.BatchPendingPages(), 0u);
            EXPECT_TRUE(Append(t, 6, "Emil"));
            EXPECT_EQ(t.RecordCount(), c.end == BatchEnd::Commit ? 5 : 2);
        }
        t.Close();
        db.Close();
    }
    const qdrtest::TableIntegrity got = qdrtest::CheckTableIntegrity(path, "Kunden");
    // Rows are "Nr|Name|..."; the names tell the records apart.
    std::vector<std::string> names;
    for (const std::string& row : got.Rows) {
        const size_t from = row.find('|') + 1;
        names.push_back(row.substr(from, row.find('|', from) - from));
    }
    const std::vector<std::string> expected =
        c.end == BatchEnd::Commit     ? std::vector<std::string>{"Anna", "Beat", "Carla", "Dora", "Emil"}
        : c.end == BatchEnd::Rollback ? std::vector<std::string>{"Anna", "Emil"}
                                      : std::vector<std::string>{"Anna"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(got.CounterRecords, int64_t(expected.size()));
    ASSERT_FALSE(got.Autoinc.empty());
    EXPECT_EQ(got.Autoinc.front(), c.end == BatchEnd::Close ? 1 : 6);
}

std::string NameOf(const ::testing::TestParamInfo<BatchCase>& info) {
    static const char* ends[] = {"Commit", "Rollback", "Close"};
    return std::string(ends[int(info.param.end)]) + (info.param.multiUser ? "MultiUser" : "SingleUser");
}

INSTANTIATE_TEST_SUITE_P(Ends, TQdrDataSetBatch,
                         ::testing::Values(BatchCase{BatchEnd::Commit, false}, BatchCase{BatchEnd::Commit, true},
                                           BatchCase{BatchEnd::Rollback, false}, BatchCase{BatchEnd::Rollback, true},
                                           BatchCase{BatchEnd::Close, false}, BatchCase{BatchEnd::Close, true}),
                         NameOf);

}  // namespace
}  // namespace traxel
