// A whole conversion ("ven", a small sample set) while the n-th file
// operation fails, for a seeded sample of every writing operation the
// conversion makes (I/O errors) and of its writes (a full disk). Every run
// must end in an error message and never in "Datenbank konvertiert"; the
// old data must survive byte for byte (the backup ".~c1", or the source
// itself when the failure came before it was moved aside, and the companion
// databases); and after the backup is restored a new run converts
// everything, exactly as a run without faults does.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "app/core/RestoreBackup.h"
#include "app/core/SampleWriter.h"
#include "reliability/ConversionRun.h"
#include "reliability/FaultInjector.h"
#include "reliability/QdrFileWalk.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

using reliability::ConversionRun;
using reliability::FaultInjector;

constexpr int kRecords = 12;
constexpr int64_t kPointsPerKind = 24;

// Table name -> record count of a converted file.
std::map<std::string, int64_t> Counts(const std::string& path, const std::string& name) {
    std::map<std::string, int64_t> out;
    for (const auto& t : reliability::WalkQdrFile(path, name)) {
        for (int64_t entries : t.IndexEntries) EXPECT_EQ(entries, t.Records) << t.Name;
        out[t.Name] = t.Records;
    }
    return out;
}

// Every writing operation but the lock: a refused lock is retried by the
// engines (their own tests fail locks for good), so failing one try is no
// failure of the run.
std::set<IoOp> ConversionOps() {
    std::set<IoOp> ops = reliability::WritingOps();
    ops.erase(IoOp::Lock);
    return ops;
}

class ConversionFault : public ::testing::Test {
protected:
    void SetUp() override {
        SampleOptions o;
        o.Product = "ven";
        o.Folder = pristine_.Path();
        o.Records = kRecords;
        sample_ = WriteSample(o);
        for (const std::string& f : sample_.Files) original_[Relative(f)] = reliability::FileBytes(f);
    }
    std::string Relative(const std::string& file) const {
        return std::filesystem::relative(file, pristine_.Path()).string();
    }
    std::string MainIn(const std::string& dir) const { return dir + "/" + Relative(sample_.MainFile); }

    // The old data are all there: the main file (as backup or still under
    // its name) and every companion database, byte for byte.
    void ExpectOldDataIntact(const std::string& dir, const std::string& what) {
        for (const auto& [rel, bytes] : original_) {
            std::string path = dir + "/" + rel;
            if (dir + "/" + rel == MainIn(dir) && FileExists(path + kBackupSuffix)) path += kBackupSuffix;
            ASSERT_TRUE(FileExists(path)) << rel << " lost, " << what;
            EXPECT_TRUE(reliability::FileBytes(path) == bytes) << path << " changed, " << what;
        }
    }

    TempDir pristine_;
    SampleResult sample_;
    std::map<std::string, Bytes> original_;
    std::vector<std::string> tolerated_;
};

// Files of a run that are not part of its result: the lock and move files
// beside a source database (a failed open of the move file is tried again)
// and the working copy of a source.
bool IsScratchFile(const std::string& path) {
    const std::string ext = ExtractFileExt(path);
    return ext == ".net" || ext == ".mov" || ext == ".~tmp";
}

TEST_F(ConversionFault, EveryFailureEndsInAnErrorAndTheOldDataSurvive) {
    // A run without faults gives the reference result and the operation count.
    std::map<std::string, int64_t> reference;
    int64_t totalOps = 0, totalWrites = 0;
    {
        TempDir dir;
        reliability::CopyTree(pristine_.Path(), dir.Path());
        {
            FaultInjector all(ConversionOps());
            ConversionRun run;
            run.Convert("ven", MainIn(dir.Path()));
            ASSERT_TRUE(run.ShowedConverted()) << run.AllMessages();
            totalOps = all.Count();
        }
        {
            TempDir again;
            reliability::CopyTree(pristine_.Path(), again.Path());
            FaultInjector writes({IoOp::Write});
            ConversionRun run;
            run.Convert("ven", MainIn(again.Path()));
            totalWrites = writes.Count();
        }
        reference = Counts(MainIn(dir.Path()), "reference");
        ASSERT_FALSE(reference.empty());
    }
    const struct {
        const char* name;
        std::set<IoOp> ops;
        int error;
        int64_t total;
    } kinds[] = {{"io-error", ConversionOps(), EIO, totalOps}, {"disk-full", {IoOp::Write}, ENOSPC, totalWrites}};
    int runs = 0;
    for (const auto& kind : kinds) {
        for (int64_t n : reliability::FaultPoints(kind.total, kPointsPerKind, 7)) {
            const std::string what = std::string(kind.name) + " at operation " + std::to_string(n) + " of " +
                                     std::to_string(kind.total);
            TempDir dir;
            reliability::CopyTree(pristine_.Path(), dir.Path());
            const std::string main = MainIn(dir.Path());
            bool converted = false;
            {
                FaultInjector fault(kind.ops, n, kind.error);
                ConversionRun run;
                run.Convert("ven", main);
                // The count differs a little between runs (lock retries):
                // a point past this run's end has nothing to fail.
                if (!fault.Fired()) continue;
                converted = run.main.LastOutcome() == TRunOutcome::roConverted;
                const bool scratch = IsScratchFile(fault.FailedPath());
                EXPECT_FALSE(run.ui.Messages.empty()) << what << ": no message";
                // Only a file that is no part of the result (a lock file of
                // the source, the working copy thrown away at the end) may
                // fail without failing the run; the result must be whole then.
                EXPECT_EQ(run.ShowedConverted(), converted) << what << ": " << run.AllMessages();
                if (converted) {
                    EXPECT_TRUE(scratch) << what << " (" << fault.FailedOperation()
                                         << ") reported as success: " << run.AllMessages();
                    tolerated_.push_back(fault.FailedOperation());
                }
            }
            ExpectOldDataIntact(dir.Path(), what);
            if (converted) {
                EXPECT_EQ(Counts(main, "tolerated" + std::to_string(++runs)), reference) << what;
                continue;
            }
            // Restore the backup (when the run got as far as making one),
            // clear what the failed run left, and convert again.
            {
                ScriptedUiServices ui;
                ScopedUi scoped(ui);
                ui.Answers.push_back(mrYes);
                if (FileExists(main + kBackupSuffix)) {
                    ASSERT_TRUE(RestoreBackup(main).Restored) << what;
                }
            }
            RemoveFile(main + kConvertedSuffix);
            ExpectOldDataIntact(dir.Path(), what + ", restored");
            ConversionRun again;
            again.Convert("ven", main);
            ASSERT_TRUE(again.ShowedConverted()) << what << ": rerun failed: " << again.AllMessages();
            EXPECT_EQ(Counts(main, "rerun" + std::to_string(++runs)), reference) << what;
            if (HasFatalFailure()) return;
        }
    }
    std::string list;
    for (const std::string& t : tolerated_) list += t + "; ";
    RecordProperty("failures_without_effect", list);
    std::printf("failures without effect: %zu, runs: %d\n", tolerated_.size(), runs);
}

}  // namespace
}  // namespace traxel
