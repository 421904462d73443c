// traxel-cli convert on a large sample, killed with SIGKILL at 20 moments
// drawn with a fixed seed from the time a whole run takes. After each kill
// the old data are intact byte for byte (the backup ".~c1", or the source
// when the kill came before it was moved aside; the companion databases),
// the backup can be restored to the original, and the partial target either
// refuses to open (it needs the repair) or shows only whole records: every
// table read to the end, every index agreeing with the records, no table
// holding more than the complete conversion gives.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "app/core/RestoreBackup.h"
#include "app/core/SampleWriter.h"
#include "reliability/ConversionRun.h"
#include "reliability/QdrFileWalk.h"
#include "support/CliTool.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

constexpr int kKills = 20;
constexpr int kRecords = 1500;

pid_t StartConvert(const std::string& tool, const std::string& source) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // Output is not needed; the exit status and the files tell.
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        freopen("/dev/null", "r", stdin);
        ::execl(tool.c_str(), tool.c_str(), "convert", "--product", "ven", source.c_str(), nullptr);
        ::_exit(127);
    }
    return pid;
}

int WaitStatus(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

// Table name -> records. A file that says it needs the repair (a commit
// was cut off) may show the torn commit; any other must be whole. Only a
// run cut short may leave plain indexes not built (its table was being
// copied); a complete run builds them all.
std::map<std::string, int64_t> CheckedCounts(const std::string& path, const std::string& name,
                                             bool* needsRepair = nullptr) {
    std::map<std::string, int64_t> out;
    bool repair = false;
    for (const auto& t : reliability::WalkQdrFile(path, name, INT64_MAX, &repair)) {
        if (!repair) {
            for (int64_t entries : t.IndexEntries) EXPECT_EQ(entries, t.Records) << name << " " << t.Name;
        }
        if (!needsRepair) {
            EXPECT_EQ(t.UnbuiltIndexes, 0) << name << " " << t.Name;
        }
        out[t.Name] = t.Records;
    }
    if (needsRepair) *needsRepair = repair;
    return out;
}

TEST(Kill, KilledConversionsKeepTheOldDataAndLeaveNoHalfRecords) {
    const std::string tool = CliToolPath();
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "traxel-cli not built";
    TempDir pristine;
    SampleOptions o;
    o.Product = "ven";
    o.Folder = pristine.Path();
    o.Records = kRecords;
    const SampleResult sample = WriteSample(o);
    const std::string mainRel = std::filesystem::relative(sample.MainFile, pristine.Path()).string();
    std::map<std::string, Bytes> original;
    for (const std::string& f : sample.Files)
        original[std::filesystem::relative(f, pristine.Path()).string()] = reliability::FileBytes(f);

    // A whole run: its duration bounds the kill moments, its result the counts.
    std::map<std::string, int64_t> complete;
    double seconds = 0;
    {
        TempDir dir;
        reliability::CopyTree(pristine.Path(), dir.Path());
        const auto start = std::chrono::steady_clock::now();
        const int status = WaitStatus(StartConvert(tool, dir.Path() + "/" + mainRel));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "traxel-cli has no convert command";
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        complete = CheckedCounts(dir.Path() + "/" + mainRel, "complete");
    }
    std::mt19937 rng(424242);
    std::uniform_real_distribution<double> moment(0.0, seconds);
    int partialOpened = 0, partialNeedsRepair = 0, partialRefused = 0;
    for (int k = 0; k < kKills; ++k) {
        TempDir dir;
        reliability::CopyTree(pristine.Path(), dir.Path());
        const std::string main = dir.Path() + "/" + mainRel;
        const double at = moment(rng);
        const pid_t pid = StartConvert(tool, main);
        std::this_thread::sleep_for(std::chrono::duration<double>(at));
        ::kill(pid, SIGKILL);
        WaitStatus(pid);
        const std::string what = "kill " + std::to_string(k) + " at " + std::to_string(at) + " s";

        const bool moved = FileExists(main + kBackupSuffix);
        for (const auto& [rel, bytes] : original) {
            std::string path = dir.Path() + "/" + rel;
            if (rel == mainRel && moved) path += kBackupSuffix;
            ASSERT_TRUE(FileExists(path)) << rel << " lost, " << what;
            EXPECT_TRUE(reliability::FileBytes(path) == bytes) << path << " changed, " << what;
        }
        if (moved && FileExists(main)) {
            try {
                bool needsRepair = false;
                for (const auto& [table, records] : CheckedCounts(main, "partial" + std::to_string(k), &needsRepair)) {
                    ASSERT_TRUE(complete.count(table)) << table << ", " << what;
                    EXPECT_LE(records, complete[table]) << table << ", " << what;
                }
                ++(needsRepair ? partialNeedsRepair : partialOpened);
            } catch (const Exception& e) {
                ++partialRefused;  // a file that needs the repair says so
                EXPECT_FALSE(e.Message().empty()) << what;
            }
        }
        if (moved) {
            ScriptedUiServices ui;
            ScopedUi scoped(ui);
            ui.Answers.push_back(mrYes);
            ASSERT_TRUE(RestoreBackup(main).Restored) << what;
            EXPECT_TRUE(reliability::FileBytes(main) == original[mainRel]) << what;
        }
        if (HasFatalFailure()) return;
    }
    std::printf("kills: %d, partial targets whole: %d, flagged for repair: %d, refused: %d\n", kKills,
                partialOpened, partialNeedsRepair, partialRefused);
}

}  // namespace
}  // namespace traxel
