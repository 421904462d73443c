// A batch in a shared database holds the file's allocation lock from its
// first post to its end: another real process cannot store a record (in any
// table) while the batch runs, and can again as soon as the batch ends,
// however it ends (commit, rollback, the table closed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "QdrTableIntegrity.h"
#include "platform/Exception.h"
#include "platform/Variant.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/file/QdrLockRetry.h"
#include "qdr/multiuser/ChildProcess.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

// A child that hangs is ended by the system after this many seconds.
constexpr unsigned kChildTimeLimit = 60;

enum class BatchEnd { Commit, Rollback, Close };

void OpenShared(TQdrDatabase& db, const std::string& path) {
    db.SetDatabaseName("batchprocess");
    db.SetDatabaseFileName(path);
    db.MultiUser = true;
    db.Open();
}

void OpenTable(TQdrTable& t, const std::string& name) {
    t.SetDatabaseName("batchprocess");
    t.SetTableName(name);
    t.Open();
}

// True when the record is stored.
bool Append(TQdrTable& t, const std::string& name) {
    t.Append();
    t.FieldByName("Name").SetValue(Variant(name));
    try {
        t.Post();
        return true;
    } catch (const Exception&) {
        t.Cancel();
        return false;
    }
}

class TQdrDataSetBatchProcess : public ::testing::TestWithParam<BatchEnd> {
protected:
    TempDir dir_;
    std::string path_ = dir_.File("batchprocess.qdr");
};

TEST_P(TQdrDataSetBatchProcess, OtherProcessesStoreAgainOnceTheBatchEnds) {
    const BatchEnd end = GetParam();
    ::qdrtest::CreateDatabaseWithTables(path_,
                                        {::qdrtest::CustomerTable("Kunden"), ::qdrtest::CustomerTable("Lieferanten")});

    // The child opens the database and the other table before the batch
    // begins ('r'), then stores a record there each time it is told: 'y'
    // when it could, 'n' when it could not.
    qdrtest::ChildProcess other([&](const qdrtest::ChildProcess::Channel& ch) {
        ::alarm(kChildTimeLimit);
        SetLockRetryLimitForTests(3, 5);
        TQdrDatabase db;
        OpenShared(db, path_);
        TQdrTable t;
        OpenTable(t, "Lieferanten");
        ch.Send('r');
        for (char c = ch.Receive(); c == 'a'; c = ch.Receive()) ch.Send(Append(t, "Kind") ? 'y' : 'n');
        t.Close();
        db.Close();
        return 0;
    });

    ASSERT_EQ(other.Receive(), 'r');
    TQdrDatabase db;
    OpenShared(db, path_);
    {
        TQdrTable t;
        OpenTable(t, "Kunden");
        t.BeginBatch();
        ASSERT_TRUE(Append(t, "Anna"));
        ASSERT_TRUE(Append(t, "Beat"));
        other.Send('a');
        EXPECT_EQ(other.Receive(), 'n') << "another process stored a record while the batch ran";
        switch (end) {
            case BatchEnd::Commit: t.CommitBatch(); break;
            case BatchEnd::Rollback: t.RollbackBatch(); break;
            case BatchEnd::Close: t.Close(); break;
        }
        other.Send('a');
        EXPECT_EQ(other.Receive(), 'y') << "the batch's end left the allocation lock held";
        if (t.Active()) t.Close();
    }
    other.Send('q');
    EXPECT_EQ(other.Wait(), 0);
    db.Close();

    EXPECT_EQ(qdrtest::CheckTableIntegrity(path_, "Kunden").CounterRecords, end == BatchEnd::Commit ? 2 : 0);
    EXPECT_EQ(qdrtest::CheckTableIntegrity(path_, "Lieferanten").CounterRecords, 1);
}

std::string NameOf(const ::testing::TestParamInfo<BatchEnd>& info) {
    static const char* names[] = {"Commit", "Rollback", "Close"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ends, TQdrDataSetBatchProcess,
                         ::testing::Values(BatchEnd::Commit, BatchEnd::Rollback, BatchEnd::Close), NameOf);

}  // namespace
}  // namespace traxel
