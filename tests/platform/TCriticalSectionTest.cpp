// The engines' critical section: the owner enters again as often as it
// likes, nobody else gets in until the owner has left as often as it
// entered, and two threads never hold it at once.
#include "platform/TCriticalSection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace traxel {
namespace {

bool TryFromAnotherThread(TCriticalSection& cs) {
    bool got = false;
    std::thread other([&] {
        got = cs.TryEnter();
        if (got) cs.Leave();
    });
    other.join();
    return got;
}

TEST(TCriticalSection, OwnerEntersAgainAndOthersWaitForTheLastLeave) {
    TCriticalSection cs;
    cs.Enter();
    EXPECT_TRUE(cs.TryEnter());
    cs.Enter();
    cs.Leave();
    EXPECT_FALSE(TryFromAnotherThread(cs));
    cs.Leave();
    EXPECT_FALSE(TryFromAnotherThread(cs)) << "still held once";
    cs.Leave();
    EXPECT_TRUE(TryFromAnotherThread(cs));
    // Free again, and owned by nobody: this thread must take it afresh.
    EXPECT_TRUE(cs.TryEnter());
    EXPECT_FALSE(TryFromAnotherThread(cs));
    cs.Leave();
}

TEST(TCriticalSection, TwoThreadsNeverHoldItAtOnce) {
    TCriticalSection cs;
    std::atomic<int> inside{0};
    int counter = 0;  // unguarded but for the section
    std::atomic<bool> overlapped{false};
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            CriticalSectionGuard outer(cs);
            CriticalSectionGuard inner(cs);
            if (inside.fetch_add(1) != 0) overlapped = true;
            ++counter;
            inside.fetch_sub(1);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 40000);
}

}  // namespace
}  // namespace traxel
