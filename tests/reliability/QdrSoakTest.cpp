// Four processes post records into one Quader DB file in multi-user mode
// for a while (TRAXEL_SOAK_SECONDS, default a few seconds in the suite).
// Each process numbers its records and notes how many posts the engine
// accepted; a post that fails (a lock held by another process) is cancelled
// and tried again. Afterwards no record is lost or doubled: the table holds
// exactly the accepted posts of every process, each once, and every index
// walk agrees with the records.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "platform/Exception.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "reliability/QdrFileWalk.h"
#include "support/ChildProcess.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

constexpr int kProcesses = 4;

int SoakSeconds(int fallback) {
    const char* s = std::getenv("TRAXEL_SOAK_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : fallback;
}

// One writer process: posts "p<k>-<i>" records until the deadline and
// writes the number accepted to its count file.
bool PostUntil(const std::string& path, int k, std::chrono::steady_clock::time_point deadline,
               const std::string& countFile) {
    TQdrDatabase db;
    db.SetDatabaseName("soak");
    db.SetDatabaseFileName(path);
    db.MultiUser = true;
    db.Open();
    TQdrTable t;
    t.SetDatabaseName("soak");
    t.SetTableName("Kunden");
    t.Open();
    int accepted = 0, refused = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            t.Append();
            t.FieldByName("Name").SetAsString("p" + std::to_string(k) + "-" + std::to_string(accepted));
            t.FieldByName("Saldo").SetValue(Variant(double(accepted)));
            t.Post();
            ++accepted;
        } catch (const Exception&) {
            ++refused;
            t.Cancel();
        }
    }
    t.Close();
    db.Close();
    std::ofstream(countFile) << accepted << " " << refused << "\n";
    return accepted > 0;
}

TEST(QdrSoak, FourWritersLoseAndDoubleNothing) {
    TempDir dir;
    const std::string path = dir.File("soak.qdb");
    qdrtest::CreateDatabaseWithTables(path, {qdrtest::CustomerTable()});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(SoakSeconds(8));
    std::vector<pid_t> children;
    for (int k = 0; k < kProcesses; ++k)
        children.push_back(testproc::Spawn(
            [&, k] { return PostUntil(path, k, deadline, dir.File("count" + std::to_string(k))); }));
    for (pid_t pid : children) EXPECT_EQ(testproc::ExitCode(pid), 0);

    std::map<int, int> accepted;
    int64_t total = 0;
    for (int k = 0; k < kProcesses; ++k) {
        std::ifstream in(dir.File("count" + std::to_string(k)));
        int refused = 0;
        ASSERT_TRUE(in >> accepted[k] >> refused) << "process " << k;
        total += accepted[k];
    }
    // Names of every record, read through a dataset of this process.
    std::multiset<std::string> names;
    {
        TQdrDatabase db;
        db.SetDatabaseName("soakcheck");
        db.SetDatabaseFileName(path);
        db.Open();
        TQdrTable t;
        t.SetDatabaseName("soakcheck");
        t.SetTableName("Kunden");
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) names.insert(t.FieldByName("Name").AsString());
        t.Close();
        db.Close();
    }
    EXPECT_EQ(int64_t(names.size()), total);
    for (int k = 0; k < kProcesses; ++k)
        for (int i = 0; i < accepted[k]; ++i) {
            const std::string name = "p" + std::to_string(k) + "-" + std::to_string(i);
            ASSERT_EQ(names.count(name), 1u) << name;
        }
    const auto walk = reliability::WalkQdrFile(path, "soakwalk");
    ASSERT_EQ(walk.size(), 1u);
    EXPECT_EQ(walk[0].Records, total);
    for (int64_t entries : walk[0].IndexEntries) EXPECT_EQ(entries, total);
}

}  // namespace
}  // namespace traxel
