#pragma once
// A critical section as the engines use it: recursive (the owning thread may
// enter again), with a non-blocking try-enter.
#include <mutex>

namespace traxel {

class TCriticalSection {
public:
    void Enter() { m_.lock(); }
    void Leave() { m_.unlock(); }
    bool TryEnter() { return m_.try_lock(); }
    // Satisfies BasicLockable so std::lock_guard works.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex m_;
};

using CriticalSectionGuard = std::lock_guard<TCriticalSection>;

}  // namespace traxel
