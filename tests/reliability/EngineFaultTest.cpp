// Each engine writes a small database while the n-th file operation fails
// (an I/O error on any writing operation, or a full disk on a write), for
// every such operation the work makes (a seeded sample when there are many).
// Every run must end in one of two ways: an exception of the error classes
// with a message, or, when the engine could do without the failed
// operation, a database that reads back whole. A run that swallows the
// failure and leaves a damaged file behind is a fault; so is a crash. After
// a failed Quader DB run, the file that is left either refuses to open or
// shows tables whose indexes agree with their records.
#include <gtest/gtest.h>

#include <functional>

#include "platform/OsFile.h"
#include "reliability/FaultInjector.h"
#include "reliability/QdrFileWalk.h"
#include "reliability/TsrFixtureDb.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

using reliability::FaultInjector;

constexpr int kRows = 3;
constexpr int64_t kMaxPoints = 60;

struct FaultKind {
    const char* Name;
    std::set<IoOp> Ops;
    int Error;
};

std::vector<FaultKind> Kinds() {
    return {{"io-error", reliability::WritingOps(), EIO}, {"disk-full", {IoOp::Write}, ENOSPC}};
}

// Runs work once to count its operations, then once per fault point; check
// is called after each run with a description of the failed operation and
// whether the work threw.
void ForEveryFault(const FaultKind& kind, const std::function<void(const std::string& dir, int64_t n)>& work,
                   const std::function<void(const std::string& dir, const std::string& what, bool threw)>& check) {
    int64_t total = 0;
    {
        TempDir dir;
        FaultInjector counter(kind.Ops);
        work(dir.Path(), 0);
        total = counter.Count();
    }
    ASSERT_GT(total, 0);
    for (int64_t n : reliability::FaultPoints(total, kMaxPoints)) {
        TempDir dir;
        bool threw = false;
        std::string what;
        {
            FaultInjector fault(kind.Ops, n, kind.Error);
            try {
                work(dir.Path(), n);
            } catch (const Exception& e) {
                threw = true;
                EXPECT_FALSE(e.Message().empty()) << kind.Name << " at " << n;
            }
            ASSERT_TRUE(fault.Fired()) << kind.Name << " at " << n << " of " << total;
            what = std::string(kind.Name) + " at " + std::to_string(n) + " of " + std::to_string(total) + " (" +
                   fault.FailedOperation() + ")";
        }
        check(dir.Path(), what, threw);
        if (::testing::Test::HasFatalFailure()) return;
    }
}

class EngineFault : public ::testing::TestWithParam<FaultKind> {};

TEST_P(EngineFault, TesseraWriterFailsCleanlyOrLeavesWholeTables) {
    ForEveryFault(
        GetParam(), [](const std::string& dir, int64_t) { reliability::WriteTsrFixtureDb(dir + "/db.tsrd", kRows); },
        [](const std::string& dir, const std::string& n, bool threw) {
            if (threw) return;  // the writer said it failed: nothing is claimed
            const auto tables = reliability::ReadTsrDb(dir + "/db.tsrd");
            ASSERT_EQ(tables.size(), 2u) << "fault " << n << " swallowed";
            for (const auto& t : tables) {
                EXPECT_EQ(t.Records, kRows) << t.Name << ", fault " << n;
                EXPECT_EQ(t.IndexKeys, (std::vector<int64_t>{kRows, kRows})) << t.Name << ", fault " << n;
            }
        });
}

TEST_P(EngineFault, QuaderWriterFailsCleanlyOrLeavesWholeTables) {
    ForEveryFault(
        GetParam(),
        [](const std::string& dir, int64_t n) {
            reliability::WriteQdrFixtureDb(dir + "/db.qdb", "faultw" + std::to_string(n), kRows);
        },
        [](const std::string& dir, const std::string& n, bool threw) {
            const std::string path = dir + "/db.qdb";
            if (!FileExists(path)) {
                EXPECT_TRUE(threw) << "fault " << n << ": no file, no error";
                return;
            }
            std::vector<reliability::QdrTableWalk> tables;
            bool needsRepair = false;
            try {
                tables = reliability::WalkQdrFile(path, "faultread", INT64_MAX, &needsRepair);
            } catch (const Exception&) {
                EXPECT_TRUE(threw) << "fault " << n << ": file unreadable after a run that claimed success";
                return;
            }
            EXPECT_FALSE(needsRepair && !threw) << "fault " << n << ": file needs repair after success";
            for (const auto& t : tables) {
                // A file that says it needs the repair may show a torn commit.
                if (!needsRepair) {
                    for (int64_t entries : t.IndexEntries) EXPECT_EQ(entries, t.Records) << t.Name << ", fault " << n;
                }
                if (!threw) {
                    EXPECT_EQ(t.Records, kRows) << t.Name << ", fault " << n << " swallowed";
                }
            }
            if (!threw) {
                EXPECT_EQ(tables.size(), 3u) << "fault " << n << " swallowed";
            }
        });
}

INSTANTIATE_TEST_SUITE_P(Faults, EngineFault, ::testing::ValuesIn(Kinds()),
                         [](const ::testing::TestParamInfo<FaultKind>& p) {
                             return std::string(p.param.Name) == "io-error" ? "IoError" : "DiskFull";
                         });

}  // namespace
}  // namespace traxel
