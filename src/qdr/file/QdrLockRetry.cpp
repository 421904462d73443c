/*
 * Polls a lock until it is taken or the tries run out, under process-wide caps that each call
 * reads once at its start.
 */
#include "qdr/file/QdrLockRetry.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace traxel {

namespace {
std::atomic<int> gMaxAttempts{0};
std::atomic<int> gMaxDelayMs{0};

int RandomBetween(int lo, int hi) {
    thread_local std::mt19937 rng{std::random_device{}()};
    // An empty range would give the distribution an upper bound below its lower one, which it does
    // not allow.
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<int>(lo, hi - 1)(rng);
}
}  // namespace

void SetLockRetryLimitForTests(int maxAttempts, int maxDelayMs) {
    gMaxAttempts = maxAttempts;
    gMaxDelayMs = maxDelayMs;
}

bool RetryLock(const TQdrRetry& retry, const std::function<bool()>& attempt,
               const std::function<void()>& beforeSleep, const std::function<void()>& afterSleep) {
    int attempts = retry.Attempts;
    int delay = retry.DelayMs;
    // A cap can only lower the caller's count, and 0 means no cap.
    if (int cap = gMaxAttempts.load(); cap > 0) attempts = std::min(attempts, cap);
    if (int cap = gMaxDelayMs.load(); cap > 0) delay = std::min(delay, cap);
    for (int i = 0; i < attempts; ++i) {
        if (attempt()) return true;
        // No sleep follows the last failure: 4500 tries at 20 ms sleep 4499 times, about 90
        // seconds.
        if (i + 1 == attempts) break;
        int ms = retry.RandomDelay ? RandomBetween(delay / 2, delay) : delay;
        if (beforeSleep) beforeSleep();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        if (afterSleep) afterSleep();
    }
    return false;
}

}  // namespace traxel
