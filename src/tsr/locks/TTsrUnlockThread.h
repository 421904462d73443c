#pragma once
// The unlock thread of an engine session: every 25 ms it visits the
// session's open tables and lowers the lock of every table that has been
// idle for 50 ms. It stops cleanly when the session closes.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/TCriticalSection.h"

namespace traxel {

class TTsrTableLocking;

class TTsrUnlockThread {
public:
    static constexpr int kPeriodMs = 25;

    TTsrUnlockThread();
    ~TTsrUnlockThread();
    TTsrUnlockThread(const TTsrUnlockThread&) = delete;
    TTsrUnlockThread& operator=(const TTsrUnlockThread&) = delete;

    void Add(TTsrTableLocking* table);
    void Remove(TTsrTableLocking* table);
    void Stop();
    // The session's critical section, taken for every visit.
    TCriticalSection& SessionSection() { return session_; }

private:
    void Loop();

    TCriticalSection session_;
    std::vector<TTsrTableLocking*> tables_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

}  // namespace traxel
