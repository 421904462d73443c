#pragma once
// A critical section as the engines use it: recursive (the owning thread may
// enter again), with a non-blocking try-enter. The engines enter their
// sections again and again within one call (a page read takes the file's
// section and, inside it, the page lists'), so entering again costs a
// compare and a count; only the first entry takes the mutex.
#include <atomic>
#include <mutex>
#include <thread>

namespace traxel {

class TCriticalSection {
public:
    void Enter() {
        if (OwnedHere()) {
            ++depth_;
            return;
        }
        m_.lock();
        Own();
    }
    void Leave() {
        if (--depth_ == 0) {
            owner_.store(std::thread::id(), std::memory_order_relaxed);
            m_.unlock();
        }
    }
    bool TryEnter() {
        if (OwnedHere()) {
            ++depth_;
            return true;
        }
        if (!m_.try_lock()) return false;
        Own();
        return true;
    }
    // Satisfies BasicLockable so std::lock_guard works.
    void lock() { Enter(); }
    void unlock() { Leave(); }

private:
    // Only the owning thread can find its own id here: any other thread
    // reads no id or the owner's, in whatever order its reads come.
    bool OwnedHere() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    void Own() {
        owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
        depth_ = 1;
    }

    std::mutex m_;
    std::atomic<std::thread::id> owner_{};
    unsigned depth_ = 0;  // entries of the owner; touched only while owned
};

using CriticalSectionGuard = std::lock_guard<TCriticalSection>;

}  // namespace traxel
