// A record change that fails at any storage step leaves nothing behind: no
// record, no key, no BLOB page, no counter change, whether it ran on its
// own, inside a transaction or inside a batch (whose earlier changes stay),
// and the same change tried again succeeds as if the failure never was.
// Each run is compared with a run of the same work that met no failure.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "qdr/dataset/QdrTableIntegrity.h"
#include "platform/Variant.h"
#include "qdr/dataset/TQdrLocalCursor.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/errors/EQdrEngineError.h"
#include "qdr/dataset/QdrFieldValues.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

// The enumerator values index the name tables in NameOf, so a new or moved enumerator needs the
// same change there.
enum class Mode { Plain, Transaction, Batch };
enum class Change { Insert, Update, Delete };

struct FaultCase {
    Mode mode;
    Change change;
    bool multiUser;
};

// Builds the test name from the three parts, for example Batch, Delete and true give
// "BatchDeleteMultiUser". Googletest needs these names to be unique and free of spaces and
// punctuation.
std::string NameOf(const FaultCase& c) {
    static const char* modes[] = {"Plain", "Transaction", "Batch"};
    static const char* changes[] = {"Insert", "Update", "Delete"};
    return std::string(modes[int(c.mode)]) + changes[int(c.change)] + (c.multiUser ? "MultiUser" : "SingleUser");
}

// Counts the storage steps and throws at the chosen one (0: never).
class StepFault {
public:
    // The hook captures this object's address, so the object must stay where it was built for as
    // long as the hook is set.
    explicit StepFault(int failAt) : failAt_(failAt) {
        SetStoreStepHook([this](TQdrStoreStep) {
            if (!armed_) return;
            // The count runs on past failAt_, so one object throws at most once: with 3, steps 1
            // and 2 pass and the third throws. With 0 nothing matches, because the count is
            // already 1 at the first comparison.
            if (++count_ == failAt_) throw std::runtime_error("injected failure at a storage step");
        });
    }
    // Without this, later storage steps would call into a destroyed object.
    ~StepFault() { SetStoreStepHook(nullptr); }
    void Arm(bool on) { armed_ = on; }
    int Count() const { return count_; }

private:
    int failAt_;
    int count_ = 0;
    bool armed_ = false;
};

class TQdrLocalCursorFault : public ::testing::TestWithParam<FaultCase> {
protected:
    // The whole scenario on a new file; returns the number of storage steps
    // the observed change made (when it did not fail).
    int RunScenario(const std::string& path, int failAt) {
        ::qdrtest::CreateDatabaseWithTables(path, {::qdrtest::CustomerTable()});
        const FaultCase& c = GetParam();
        TQdrDatabase db;
        db.SetDatabaseName("cursorfault");
        db.SetDatabaseFileName(path);
        db.MultiUser = c.multiUser;
        db.Open();
        TQdrLocalCursor cursor(db, "Kunden", false, false);
        cursor.Open();
        // Fills the cursor's current record buffer, so InitRecord or Edit has to come first.
        auto set = [&](const char* field, const Variant& v) {
            int i = cursor.Fields().FindByName(field);
            StoreFieldValue(cursor.Fields()[i], i, v, cursor.Buffer(), cursor.Blobs());
        };
        auto insert = [&](const std::string& name, const std::string& memo) {
            cursor.InitRecord();
            set("Name", Variant(name));
            set("Notiz", Variant(memo));
            return cursor.Post(true);
        };
        EXPECT_EQ(insert("Anna", "erste Notiz"), 0);
        EXPECT_EQ(insert("Beat", "zweite Notiz"), 0);

        // Anna and Beat are already posted, so only Carla and the observed change belong to the
        // transaction or batch. In Plain mode Carla is one more post on its own.
        if (c.mode == Mode::Transaction) db.StartTransaction();
        if (c.mode == Mode::Batch) cursor.BeginBatch();
        // Earlier work of the transaction or batch, which must survive.
        EXPECT_EQ(insert("Carla", std::string(5000, 'c')), 0);

        // Preparing the record is kept apart from the call that stores it: the fault then covers
        // that call alone, and the same call can be repeated on the same buffer.
        std::function<int32_t()> change;
        switch (c.change) {
            case Change::Insert:
                cursor.InitRecord();
                set("Name", Variant("Dora"));
                set("Notiz", Variant(std::string(300, 'd')));
                change = [&] { return cursor.Post(true); };
                break;
            case Change::Update:
                // Moves to the second record. Its new memo of 4500 characters makes the update
                // replace the BLOB value as well as the record and the name.
                EXPECT_TRUE(cursor.Navigate(TQdrNavigateRequest::nrFirst));
                EXPECT_TRUE(cursor.Navigate(TQdrNavigateRequest::nrNext));
                EXPECT_EQ(cursor.Edit(), 0);
                set("Name", Variant("Beatrice"));
                set("Notiz", Variant(std::string(4500, 'b')));
                change = [&] { return cursor.Post(false); };
                break;
            case Change::Delete:
                EXPECT_TRUE(cursor.Navigate(TQdrNavigateRequest::nrFirst));
                change = [&] { return cursor.Delete(); };
                break;
        }
        // The hook stays set through the commit and close below, but steps made while it is not
        // armed are neither counted nor failed.
        StepFault fault(failAt);
        fault.Arm(true);
        int32_t code = change();
        fault.Arm(false);
        if (failAt > 0) {
            EXPECT_NE(code, 0) << "the failing change was reported as done";
            // The retry runs unarmed and without filling the buffer or calling Edit again, so the
            // failed call must have left the cursor ready for it.
            EXPECT_EQ(change(), 0) << "the change tried again: " << cursor.LastErrorText();
        } else {
            EXPECT_EQ(code, 0) << cursor.LastErrorText();
        }

        // Carla and the retried change are committed here, so undoing the failed change must not
        // have ended the transaction or batch.
        if (c.mode == Mode::Transaction) db.Commit(false);
        if (c.mode == Mode::Batch) cursor.CommitBatch();
        cursor.Close();
        db.Close();
        return fault.Count();
    }
};

TEST_P(TQdrLocalCursorFault, FailedChangeLeavesNothingAndRetryCompletesIt) {
    TempDir dir;
    const std::string reference = dir.File("reference.qdb");
    // The run without a failure supplies both the expected file and the number of steps to fail
    // one by one.
    const int steps = RunScenario(reference, 0);
    // With no steps counted, the loop below would run zero times and the test would pass without
    // checking a failure.
    ASSERT_GE(steps, 4) << "the change made fewer storage steps than it has parts";
    const qdrtest::TableIntegrity expected = qdrtest::CheckTableIntegrity(reference, "Kunden");
    for (int failAt = 1; failAt <= steps; ++failAt) {
        SCOPED_TRACE("failure at storage step " + std::to_string(failAt));
        // Each failure gets its own file, so nothing left by one run can reach the next.
        const std::string path = dir.File("run" + std::to_string(failAt) + ".qdb");
        RunScenario(path, failAt);
        const qdrtest::TableIntegrity got = qdrtest::CheckTableIntegrity(path, "Kunden");
        EXPECT_EQ(got.Rows, expected.Rows);
        EXPECT_EQ(got.CounterRecords, expected.CounterRecords);
        // The failed attempt and its retry together must count as a single change.
        EXPECT_EQ(got.ChangeCounter, expected.ChangeCounter);
        // An auto-increment value taken by the failed insert must be given out again by the retry.
        EXPECT_EQ(got.Autoinc, expected.Autoinc);
        EXPECT_EQ(got.BlobIndexBytes, expected.BlobIndexBytes);
        EXPECT_EQ(got.UsedPages, expected.UsedPages) << "pages left behind or lost";
    }
}

// Gives 3 modes x 3 changes x 2 user settings = 18 cases.
std::vector<FaultCase> AllCases() {
    std::vector<FaultCase> cases;
    for (Mode m : {Mode::Plain, Mode::Transaction, Mode::Batch})
        for (Change c : {Change::Insert, Change::Update, Change::Delete})
            for (bool multiUser : {false, true}) cases.push_back({m, c, multiUser});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Steps, TQdrLocalCursorFault, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<FaultCase>& p) { return NameOf(p.param); });

}  // namespace
}  // namespace traxel
