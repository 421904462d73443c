/*
 * Lowers the locks of idle tables from a background thread that pauses kPeriodMs between rounds.
 * The session section guards the table list through a whole round; a separate mutex guards the
 * stop flag.
 */
#include "tsr/locks/TTsrUnlockThread.h"

#include <algorithm>
#include <chrono>

#include "tsr/locks/TTsrTableLocking.h"

namespace traxel {

// Started in the body, when every member Loop() uses is already constructed.
TTsrUnlockThread::TTsrUnlockThread() { thread_ = std::thread([this] { Loop(); }); }

TTsrUnlockThread::~TTsrUnlockThread() { Stop(); }

void TTsrUnlockThread::Add(TTsrTableLocking* table) {
    CriticalSectionGuard g(session_);
    tables_.push_back(table);
}

// Waits for a running round to end, so afterwards the loop no longer touches the table.
void TTsrUnlockThread::Remove(TTsrTableLocking* table) {
    CriticalSectionGuard g(session_);
    tables_.erase(std::remove(tables_.begin(), tables_.end(), table), tables_.end());
}

void TTsrUnlockThread::Stop() {
    {
        // Setting the flag under the mutex keeps the wake-up from falling between Loop()'s check
        // and its wait.
        std::lock_guard<std::mutex> g(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TTsrUnlockThread::Loop() {
    std::unique_lock<std::mutex> lk(mutex_);
    while (!wake_.wait_for(lk, std::chrono::milliseconds(kPeriodMs), [this] { return stop_; })) {
        lk.unlock();
        {
            CriticalSectionGuard g(session_);
            const auto now = TTsrTableLocking::Clock::now();
            for (TTsrTableLocking* t : tables_) {
                try {
                    t->LowerIfIdle(now);
                } catch (...) {
                    // A lock that cannot be lowered now is tried again on the
                    // next round; the table's own accesses report failures.
                }
            }
        }
        lk.lock();
    }
}

}  // namespace traxel
