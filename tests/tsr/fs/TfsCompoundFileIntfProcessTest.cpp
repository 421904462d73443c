// The container's cross-process protocol, with real processes: readers
// share, a writer excludes, and a reader sees another process's changes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "platform/Exception.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"

using namespace traxel;
using namespace std::chrono_literals;

namespace {
using testproc::ExitCode;
using testproc::Signal;
using testproc::Spawn;

// Writes a file in one go through FileCreate, which the tests also use to replace the content of a
// name that exists. A failed ASSERT leaves just this helper, so the caller carries on and its own
// comparison has to catch the damage.
void Put(TfsFileSystem& fs, const std::string& name, const std::string& text) {
    TfsHandle h = fs.FileCreate(name);
    ASSERT_GE(h, kFsFirstHandle);
    ASSERT_EQ(fs.FileWrite(h, text.data(), int32_t(text.size()), 0), int32_t(text.size()));
    fs.FileClose(h);
}

// Turns a failure into text such as "(error 2)" instead of asserting, because it also runs in
// child processes that can report no more than true or false. A negative size counts as 0 so that
// the string's length cannot wrap to a huge value.
std::string Get(TfsFileSystem& fs, const std::string& name) {
    TfsHandle h = fs.FileOpen(name, fs_mode::ReadOnly);
    if (h < 0) return "(error " + std::to_string(fs.GetLastError()) + ")";
    std::string s(size_t(std::max<int64_t>(fs.FileSize(h), 0)), '\0');
    int32_t n = fs.FileRead(h, s.data(), int32_t(s.size()), 0);
    fs.FileClose(h);
    if (n < 0) return "(read error)";
    return s;
}

// Closes the container before returning the path, so the tests spawn their processes while this
// one has no container open.
std::string MakeContainer(const TempDir& dir, const std::string& text) {
    std::string path = dir.File("db.tsrd");
    CreateCompoundFile(path);
    TfsCompoundFileIntf fs(path, false, false);
    fs.Open();
    Put(fs, "x.dat", text);
    fs.Close();
    return path;
}
}  // namespace

TEST(TfsCompoundFileIntfProcess, ReaderInAnotherProcessSeesAWritersChange) {
    TempDir dir;
    const std::string path = MakeContainer(dir, "first version");
    // Both signals must exist before Spawn, since parent and child wait on the same pair.
    Signal readOnce, written;
    pid_t reader = Spawn([&] {
        // This one client stays open over both reads. The second Get therefore starts with pages
        // cached from the first version and has to notice that they are stale.
        TfsCompoundFileIntf fs(path, true, false);
        fs.Open();
        if (Get(fs, "x.dat") != "first version") return false;
        readOnce.Send();
        written.Wait();
        // The change counter on disk moved: every cached page is dropped.
        return Get(fs, "x.dat") == "second, longer version" && Get(fs, "y.dat") == "new file";
    });
    readOnce.Wait();
    {
        TfsCompoundFileIntf fs(path, false, false);
        fs.Open();
        Put(fs, "x.dat", "second, longer version");  // waits until the reader's thread let go
        Put(fs, "y.dat", "new file");
        fs.Close();
    }
    // Sent after Close, so the change is on disk before the reader looks again.
    written.Send();
    // The child's result arrives as its exit code: true has to come back as 0.
    EXPECT_EQ(ExitCode(reader), 0);
}

TEST(TfsCompoundFileIntfProcess, WriterInAnotherProcessMakesReadersWait) {
    TempDir dir;
    const std::string path = MakeContainer(dir, "v1");
    Signal locked;
    pid_t writer = Spawn([&] {
        TfsCompoundFileIntf fs(path, false, false);
        fs.Open();
        // No file has been opened here; the call is made for the lock on the container as a whole,
        // which stays held across the Put and the sleep.
        if (!fs.LockRange(kFsFirstHandle, 0, 1, true)) return false;  // holds the exclusive lock
        Put(fs, "x.dat", "v2");
        // Sent while the lock is still held, so the parent's clock starts inside the 300 ms.
        locked.Send();
        std::this_thread::sleep_for(300ms);
        fs.UnlockRange(kFsFirstHandle, 0, 1, true);
        fs.Close();
        return true;
    });
    locked.Wait();
    TfsCompoundFileIntf fs(path, true, false);
    const auto start = std::chrono::steady_clock::now();
    fs.Open();  // needs a shared lock: waits for the writer
    EXPECT_EQ(Get(fs, "x.dat"), "v2");
    // The writer keeps the lock for 300 ms after its signal. The bound of 200 ms leaves 100 ms for
    // the parent to wake up and start its clock.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms);
    EXPECT_EQ(ExitCode(writer), 0);
}

TEST(TfsCompoundFileIntfProcess, TenReadersFillTheLockBytesAndTheEleventhFails) {
    TempDir dir;
    const std::string path = MakeContainer(dir, "shared");
    constexpr int kReaders = 10;
    // Held by pointer so that the references the children use stay valid while the vectors grow.
    std::vector<std::unique_ptr<Signal>> ready, release;
    std::vector<pid_t> pids;
    for (int i = 0; i < kReaders; ++i) {
        ready.push_back(std::make_unique<Signal>());
        release.push_back(std::make_unique<Signal>());
        Signal& r = *ready.back();
        Signal& go = *release.back();
        pids.push_back(Spawn([&] {
            TfsCompoundFileIntf fs(path, false, false);
            fs.Open();
            if (!fs.LockRange(kFsFirstHandle, 0, 1, false)) return false;  // holds one lock byte
            r.Send();
            go.Wait();
            fs.UnlockRange(kFsFirstHandle, 0, 1, false);
            fs.Close();
            return true;
        }));
    }
    // The eleventh opener may start only when all ten bytes are known to be taken.
    for (auto& r : ready) r->Wait();
    {
        // An eleventh reader finds no free lock byte and gives up after its
        // rounds of 10-19 ms sleeps.
        TfsCompoundFileIntf fs(path, false, false);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_THROW(fs.Open(), EInOutError);
        // The lower bound tells a client that kept retrying from one that failed at its first
        // attempt.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 900ms);
    }
    release[3]->Send();
    // Reader 3 sends nothing back after its release, so this pause gives it time to unlock its
    // byte.
    std::this_thread::sleep_for(100ms);
    {
        TfsCompoundFileIntf fs(path, false, false);
        fs.Open();
        EXPECT_EQ(Get(fs, "x.dat"), "shared");
        // Writing needs all ten bytes: readers still hold nine of them.
        TfsHandle h = fs.FileOpen("x.dat", fs_mode::ReadWrite);
        ASSERT_GE(h, kFsFirstHandle);
        std::this_thread::sleep_for(100ms);  // our own shared lock goes idle and is released
        // A lock that cannot be had makes FileWrite return a negative count and set the last
        // error, whereas Open throws.
        EXPECT_LT(fs.FileWrite(h, "zz", 2, 0), 0);
        EXPECT_EQ(fs.GetLastError(), fs_error::SharingViolation);
        fs.FileClose(h);
    }
    for (int i = 0; i < kReaders; ++i)
        if (i != 3) release[size_t(i)]->Send();
    for (pid_t p : pids) EXPECT_EQ(ExitCode(p), 0);
}
