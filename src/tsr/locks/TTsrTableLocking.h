#pragma once
// How a table uses its lock file: every access runs inside the table's own
// critical section and is counted. The outermost read access takes the read
// lock, the outermost write access the write lock (upgrading a read lock).
// When an access ends only the count falls: the lock stays, so a run of
// accesses does not lock and unlock the file each time. It is lowered to
// what is still needed by the session's unlock thread once the table has
// been idle for 50 ms, and, in one of 3000 ends of access chosen at random,
// at once (so that a table in constant use still lets others in).
//
// An access costs no clock read and no random draw: accesses are counted,
// and the unlock thread takes the table for idle when the count has not
// moved since a round at least 50 ms ago; the number of accesses until the
// next immediate lowering is drawn once per lowering, from the distribution
// that a one-in-3000 chance at every end of access gives.
#include <chrono>
#include <functional>
#include <string>

#include "platform/TCriticalSection.h"
#include "tsr/locks/TTsrLockFile.h"

namespace traxel {

class TTsrTableLocking {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kIdleBeforeUnlock{50};

    TTsrTableLocking(TTsrLockFile& lockFile, std::string tableName);
    ~TTsrTableLocking();

    // Before a write lock is given up (the table writes its files).
    void SetFlushHandler(std::function<void()> handler) { flush_ = std::move(handler); }
    // After a lock was acquired and another connection changed the table.
    void SetRefreshHandler(std::function<void()> handler) { refresh_ = std::move(handler); }

    // Raise ETsrEngine reason 104 when the lock cannot be had.
    void BeginRead();
    // A read access that served `records` records at once (a block read
    // ahead) counts as that many ends of access towards the immediate
    // lowering, so a table read in blocks lets others in as often, per
    // record read, as one read record by record.
    void EndRead(uint64_t records = 1);
    void BeginWrite();
    void EndWrite();

    // Lowers the lock to what running accesses still need.
    void Lower();
    // Used by the unlock thread at every round: lowers when the table holds
    // a lock and no access has ended since a round at least 50 ms before
    // `now`; tries the table's section up to three
    // times, 5 ms apart, without waiting for it. True when it lowered.
    bool LowerIfIdle(Clock::time_point now);
    // Gives the lock up entirely (closing the table).
    void ReleaseAll();

    int HeldKind() const { return lockFile_.HeldKind(); }
    TCriticalSection& Section() { return cs_; }

private:
    void Acquire(int wanted);
    void EndAccess(uint64_t weight);
    void DrawAccessesUntilImmediateUnlock();

    TTsrLockFile& lockFile_;
    std::string tableName_;
    TCriticalSection cs_;
    int readDepth_ = 0;
    int writeDepth_ = 0;
    // Ends of access so far, and the count and time at which the unlock
    // thread last saw it move.
    uint64_t accesses_ = 0;
    uint64_t accessesSeen_ = 0;
    Clock::time_point seenAt_{};
    uint64_t untilImmediateUnlock_ = 0;
    std::function<void()> flush_;
    std::function<void()> refresh_;
};

}  // namespace traxel
