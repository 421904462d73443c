#include "tsr/locks/TTsrTableLocking.h"

#include <algorithm>
#include <random>
#include <thread>

#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"

namespace traxel {

namespace {
constexpr int kImmediateUnlockOdds = 3000;
constexpr int kPauseAfterImmediateMs = 5;
constexpr int kTryEnterAttempts = 3;
constexpr int kTryEnterPauseMs = 5;

}  // namespace

TTsrTableLocking::TTsrTableLocking(TTsrLockFile& lockFile, std::string tableName)
    : lockFile_(lockFile), tableName_(std::move(tableName)) {
    DrawAccessesUntilImmediateUnlock();
}

void TTsrTableLocking::DrawAccessesUntilImmediateUnlock() {
    // The number of failures before the first success of a one-in-3000
    // chance per access: the same lowering as a draw at every end of access.
    thread_local std::minstd_rand rng{std::random_device{}()};
    std::geometric_distribution<uint64_t> failures(1.0 / kImmediateUnlockOdds);
    untilImmediateUnlock_ = failures(rng);
}

TTsrTableLocking::~TTsrTableLocking() = default;

void TTsrTableLocking::Acquire(int wanted) {
    const int held = lockFile_.HeldKind();
    if (held >= wanted) return;
    if (!lockFile_.AcquireTableLock(held, wanted, true)) throw ETsrEngine(tsr_reason::TableLocked, tableName_);
    if (lockFile_.TableChanged()) {
        if (refresh_) refresh_();
        lockFile_.TakeSnapshot();
    }
}

void TTsrTableLocking::BeginRead() {
    cs_.Enter();
    try {
        if (readDepth_ == 0 && writeDepth_ == 0) Acquire(TTsrLockFile::LockRead);
        ++readDepth_;
    } catch (...) {
        cs_.Leave();
        throw;
    }
}

void TTsrTableLocking::BeginWrite() {
    cs_.Enter();
    try {
        if (writeDepth_ == 0) Acquire(TTsrLockFile::LockWrite);
        ++writeDepth_;
    } catch (...) {
        cs_.Leave();
        throw;
    }
}

void TTsrTableLocking::EndRead(uint64_t records) {
    if (readDepth_ > 0) --readDepth_;
    EndAccess(std::max<uint64_t>(records, 1));
}

void TTsrTableLocking::EndWrite() {
    if (writeDepth_ > 0) --writeDepth_;
    EndAccess(1);
}

void TTsrTableLocking::EndAccess(uint64_t weight) {
    ++accesses_;
    bool now = false;
    if (readDepth_ == 0 && writeDepth_ == 0) {
        // The draw counts the ends of access before the lowering; one that
        // weighs w reaches it when it is among the next w.
        if (untilImmediateUnlock_ < weight) {
            now = true;
            DrawAccessesUntilImmediateUnlock();
        } else {
            untilImmediateUnlock_ -= weight;
        }
    }
    bool othersWait = false;
    try {
        if (now) {
            Lower();
            othersWait = lockFile_.WaitingCount() > 0;
        }
    } catch (...) {
        cs_.Leave();
        throw;
    }
    cs_.Leave();
    // The pause gives a waiting connection its chance at the lock; nobody
    // waiting, it would only slow a long read down.
    if (othersWait) std::this_thread::sleep_for(std::chrono::milliseconds(kPauseAfterImmediateMs));
}

void TTsrTableLocking::Lower() {
    CriticalSectionGuard g(cs_);
    const int held = lockFile_.HeldKind();
    const int needed = writeDepth_ > 0 ? TTsrLockFile::LockWrite
                       : readDepth_ > 0 ? TTsrLockFile::LockRead
                                        : TTsrLockFile::LockNone;
    if (held <= needed) return;
    if (held == TTsrLockFile::LockWrite && flush_) flush_();
    lockFile_.ReleaseTableLock(held, needed);
}

bool TTsrTableLocking::LowerIfIdle(Clock::time_point now) {
    for (int attempt = 0; attempt < kTryEnterAttempts; ++attempt) {
        if (cs_.TryEnter()) {
            bool lowered = false;
            try {
                // The last access came no later than the round that saw the
                // count where it is now.
                if (accesses_ != accessesSeen_) {
                    accessesSeen_ = accesses_;
                    seenAt_ = now;
                } else if (lockFile_.HeldKind() != TTsrLockFile::LockNone && now - seenAt_ >= kIdleBeforeUnlock &&
                           readDepth_ == 0 && writeDepth_ == 0) {
                    Lower();
                    lowered = true;
                }
            } catch (...) {
                cs_.Leave();
                throw;
            }
            cs_.Leave();
            return lowered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kTryEnterPauseMs));
    }
    return false;
}

void TTsrTableLocking::ReleaseAll() {
    CriticalSectionGuard g(cs_);
    readDepth_ = writeDepth_ = 0;
    Lower();
}

}  // namespace traxel
