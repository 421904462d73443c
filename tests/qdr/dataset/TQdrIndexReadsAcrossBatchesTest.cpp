// What a batch's index inserts read (full keys of records whose stored,
// truncated prefixes are equal) is kept for the session's next batch only
// while no other process commits. Here another real process renames a
// record between two batches so that its stored prefix stays the same and
// only the full name changes; the second batch must read it anew, or it
// places its keys by the old name and the index goes out of order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "QdrTableIntegrity.h"
#include "platform/Variant.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/multiuser/ChildProcess.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

constexpr unsigned kChildTimeLimit = 60;
// Longer than the indexed length of the name (20): all names share the
// stored key and only their full values order them.
const std::string kPrefix = "Schluesseldienst Oehler ";

// The child is forked with the parent's databases registered: each side
// names its own.
void Open(TQdrDatabase& db, TQdrTable& t, const std::string& path, const std::string& name) {
    db.SetDatabaseName(name);
    db.SetDatabaseFileName(path);
    db.MultiUser = true;
    db.Open();
    t.SetDatabaseName(name);
    t.SetTableName("Kunden");
    t.Open();
}

void AppendBatch(TQdrTable& t, const std::vector<std::string>& tails) {
    t.BeginBatch();
    for (const std::string& tail : tails) {
        t.Append();
        t.FieldByName("Name").SetValue(Variant(kPrefix + tail));
        t.Post();
    }
    t.CommitBatch();
}

TEST(TQdrIndexReadsAcrossBatches, ARecordAnotherProcessChangedBetweenBatchesIsReadAnew) {
    TempDir dir;
    const std::string path = dir.File("acrossbatches.qdr");
    ::qdrtest::CreateDatabaseWithTables(path, {::qdrtest::CustomerTable("Kunden")});

    TQdrDatabase db;
    TQdrTable t;
    Open(db, t, path, "parent");
    std::vector<std::string> first;
    for (char c = 'B'; c <= 'Y'; ++c) first.push_back(std::string(1, c));
    AppendBatch(t, first);

    // Another process renames "… M" to "… A": the same stored prefix, a
    // full name that now sorts first.
    qdrtest::ChildProcess other([&](const qdrtest::ChildProcess::Channel&) {
        ::alarm(kChildTimeLimit);
        TQdrDatabase cdb;
        TQdrTable ct;
        Open(cdb, ct, path, "child");
        int renamed = 0;
        for (ct.First(); !ct.Eof(); ct.Next()) {
            if (ct.FieldByName("Name").AsString() != kPrefix + "M") continue;
            ct.Edit();
            ct.FieldByName("Name").SetValue(Variant(kPrefix + "A"));
            ct.Post();
            ++renamed;
        }
        ct.Close();
        cdb.Close();
        return renamed == 1 ? 0 : 1;
    });
    ASSERT_EQ(other.Wait(), 0);

    AppendBatch(t, {"A1", "B1", "L1", "M1", "N1", "Z1", "A0", "M0"});
    t.Close();
    db.Close();

    // The check walks every index with a fresh open, comparing full names.
    const qdrtest::TableIntegrity after = qdrtest::CheckTableIntegrity(path, "Kunden");
    EXPECT_EQ(after.CounterRecords, 32);
}

}  // namespace
}  // namespace traxel
