// Four processes read one Tessera database over and over while a fifth
// restructures its table (a column added each round) for a while
// (TRAXEL_SOAK_SECONDS, default a few seconds in the suite). Through the
// lock file each reader sees the table whole: every record with its memo,
// or a clean refusal while the table is being rebuilt; the restructuring
// either completes or is refused cleanly; afterwards the table holds every
// record and every column that a completed restructuring added.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "support/ChildProcess.h"
#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"

namespace traxel {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReaders = 4;
constexpr int kRecords = 150;
constexpr int kReaderPauseMs = 3;

int SoakSeconds(int fallback) {
    const char* s = std::getenv("TRAXEL_SOAK_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : fallback;
}

void Connect(TTsrDatabase& db, const std::string& path) {
    db.DatabaseName = "SoakDb";
    db.Location = path;
    db.Open();
}

// Connects to the container and opens its customer table.
void OpenCustomers(TTsrDatabase& db, TTsrTable& t, const std::string& path) {
    Connect(db, path);
    t.Database = &db;
    t.TableName = "Kunden";
    t.Open();
}

// Every record with its memo, in order; -1 for a record that is not whole.
int ReadAll(TTsrTable& t) {
    int n = 0;
    for (t.First(); !t.Eof(); t.Next(), ++n) {
        if (t.FieldByName("Name").AsString() != "Name " + std::to_string(n)) return -1;
        if (t.FieldByName("Notes").AsString() != "Memo " + std::to_string(n)) return -1;
    }
    return n;
}

bool IsLockRefusal(const Exception& e) {
    return AnsiLowerCase(e.Message()).find("lock") != std::string::npos;
}

// Reads until the deadline; writes "whole refused" to the result file.
// False when any read saw a table that was not whole.
bool Reader(const std::string& path, Clock::time_point deadline, const std::string& result) {
    int whole = 0, refused = 0;
    bool ok = true;
    while (Clock::now() < deadline && ok) {
        try {
            TTsrDatabase db;
            TTsrTable t;
            OpenCustomers(db, t, path);
            const int n = ReadAll(t);
            ok = n == kRecords;
            if (!ok) std::ofstream(result + ".error") << "read " << n << " whole records of " << kRecords << "\n";
            t.Close();
            db.Close();
            ++whole;
            // A restructure needs the table to itself: readers that reopen
            // at once, all four, would starve it for the whole soak.
            std::this_thread::sleep_for(std::chrono::milliseconds(kReaderPauseMs));
        } catch (const Exception& e) {
            // The table was being rebuilt: the only acceptable refusal is
            // the lock's. Anything else (a header read while the files were
            // being replaced) is a reader that saw a half-restructured table.
            ++refused;
            if (!IsLockRefusal(e)) std::ofstream(result + ".other", std::ios::app) << e.Message() << "\n";
        }
    }
    std::ofstream(result) << whole << " " << refused << "\n";
    return ok;
}

// Adds one column a round until the deadline; writes "done refused".
bool Restructurer(const std::string& path, Clock::time_point deadline, const std::string& result) {
    int done = 0, refused = 0;
    while (Clock::now() < deadline) {
        try {
            TTsrDatabase db;
            TTsrTable t;
            OpenCustomers(db, t, path);
            TTsrFieldDef& extra = t.FieldDefsTsr().Add();
            extra.Name = "Extra" + std::to_string(done);
            extra.DataTypeTsr = TTsrDataType::dtString;
            extra.Size = 10;
            t.AlterTable();
            ++done;
            t.Close();
            db.Close();
        } catch (const Exception& e) {
            ++refused;  // "Table is locked by another session"
            if (!IsLockRefusal(e)) {
                std::ofstream(result + ".error") << e.Message() << "\n";
                return false;
            }
        }
    }
    std::ofstream(result) << done << " " << refused << "\n";
    return true;
}

TEST(TsrSoak, ReadersSeeWholeTablesWhileAFifthProcessRestructures) {
    tsrfix::TsrTestDb db{tsrfix::TsrTestDb::Container};
    tsrfix::BuildCustomerTable(db.Fs(), kRecords);
    db.Shut();
    const std::string path = db.ContainerPath();
    const std::string folder = db.Folder();

    const auto deadline = Clock::now() + std::chrono::seconds(SoakSeconds(6));
    std::vector<pid_t> children;
    for (int k = 0; k < kReaders; ++k)
        children.push_back(testproc::Spawn(
            [&, k] { return Reader(path, deadline, folder + "/reader" + std::to_string(k)); }));
    children.push_back(testproc::Spawn([&] { return Restructurer(path, deadline, folder + "/restructurer"); }));
    for (pid_t pid : children) EXPECT_EQ(testproc::ExitCode(pid), 0);
    int other = 0;
    for (const char* name : {"reader0", "reader1", "reader2", "reader3", "restructurer"}) {
        std::ifstream error(folder + "/" + name + ".error");
        std::string text;
        if (std::getline(error, text)) ADD_FAILURE() << name << ": " << text;
        std::ifstream others(folder + "/" + name + ".other");
        while (std::getline(others, text)) {
            if (++other <= 3) ADD_FAILURE() << name << " refused not by the lock: " << text;
        }
    }

    int reads = 0;
    for (int k = 0; k < kReaders; ++k) {
        int whole = 0, refused = 0;
        std::ifstream in(folder + "/reader" + std::to_string(k));
        ASSERT_TRUE(in >> whole >> refused) << "reader " << k;
        reads += whole;
    }
    int done = 0, refused = 0;
    {
        std::ifstream in(folder + "/restructurer");
        ASSERT_TRUE(in >> done >> refused);
    }
    EXPECT_GT(reads, 0);
    EXPECT_GT(done, 0) << "no restructure got the table";
    std::printf("whole reads: %d, restructurings: %d, refused restructurings: %d, refusals not by the lock: %d\n",
                reads, done, refused, other);
    TTsrDatabase check;
    TTsrTable t;
    OpenCustomers(check, t, path);
    EXPECT_EQ(ReadAll(t), kRecords);
    EXPECT_EQ(t.FieldCount(), 3 + done);
    t.Close();
    check.Close();
}

}  // namespace
}  // namespace traxel
