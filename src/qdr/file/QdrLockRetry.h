#pragma once
// Polling with bounded retries, the way every cross-process lock of the
// engine is taken: try, and sleep between failed attempts.
#include <cstdint>
#include <functional>

namespace traxel {

struct TQdrRetry {
    int Attempts;   // how many tries in all
    int DelayMs;    // sleep between tries
    bool RandomDelay = false;  // sleep a random time in [DelayMs/2, DelayMs)
};

// The retry counts of the engine's locks.
inline constexpr TQdrRetry kAllocationLockRetry{4500, 20};
inline constexpr TQdrRetry kDatabaseTablesLockRetry{4500, 20};
inline constexpr TQdrRetry kObjectIDLockRetry{4500, 20};
inline constexpr TQdrRetry kSessionsMutexRetry{4500, 20};

// Tries `attempt` until it returns true, at most retry.Attempts times.
// `beforeSleep` / `afterSleep` let a caller leave its critical section while
// it sleeps. Returns false when every attempt failed.
bool RetryLock(const TQdrRetry& retry, const std::function<bool()>& attempt,
               const std::function<void()>& beforeSleep = {}, const std::function<void()>& afterSleep = {});

// Tests shorten the waits: at most `maxAttempts` tries with at most
// `maxDelayMs` between them. 0 restores the engine's own counts.
void SetLockRetryLimitForTests(int maxAttempts, int maxDelayMs);

}  // namespace traxel
