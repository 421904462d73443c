#pragma once
// Makes the n-th file operation of chosen kinds fail the way a disk would:
// an I/O error, or a full disk (ENOSPC). Installed as the process's I/O fault
// hook for its lifetime, so both engines (and everything above them) meet
// the failure inside their own file operations. A counting pass (no failure
// planned) tells how many operations a piece of work makes. Header-only.
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/OsFile.h"

namespace reliability {

class FaultInjector {
public:
    // The kinds whose operations are counted (and one of which fails).
    explicit FaultInjector(std::set<traxel::IoOp> kinds, int64_t failAt = 0, int error = EIO)
        : kinds_(std::move(kinds)), failAt_(failAt), error_(error) {
        traxel::SetIoFaultHook([this](traxel::IoOp op, const std::string& path) { OnIo(op, path); });
    }
    ~FaultInjector() { traxel::SetIoFaultHook(nullptr); }
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    int64_t Count() const { return count_; }
    bool Fired() const { return fired_; }
    const std::string& FailedPath() const { return failedPath_; }
    // "write /path/file" of the failed operation, for messages.
    std::string FailedOperation() const { return fired_ ? OpName(failedOp_) + " " + failedPath_ : "none"; }
    static std::string OpName(traxel::IoOp op) {
        static const char* names[] = {"open", "read", "write", "sync", "truncate", "rename", "remove", "lock", "create"};
        return names[size_t(op)];
    }
    // Stops failing and counting (for checks after the failure).
    void Disarm() { armed_ = false; }

private:
    void OnIo(traxel::IoOp op, const std::string& path) {
        if (!armed_ || !kinds_.count(op)) return;
        if (++count_ != failAt_) return;
        fired_ = true;
        failedOp_ = op;
        failedPath_ = path;
        throw traxel::EInOutError(error_ == ENOSPC ? "Injected fault: disk full writing '" + path + "'"
                                                   : "Injected fault: I/O error on '" + path + "'",
                                  error_);
    }

    std::set<traxel::IoOp> kinds_;
    int64_t failAt_;
    int error_;
    std::atomic<int64_t> count_{0};
    std::atomic<bool> armed_{true};
    bool fired_ = false;
    traxel::IoOp failedOp_ = traxel::IoOp::Open;
    std::string failedPath_;
};

// The operation kinds a writer can fail at.
inline std::set<traxel::IoOp> WritingOps() {
    using traxel::IoOp;
    return {IoOp::Write, IoOp::Sync, IoOp::Rename, IoOp::Lock, IoOp::Create, IoOp::Truncate, IoOp::Remove};
}

// Every point 1..total when there are at most `max` of them; else `max`
// points drawn with a fixed seed (always with the first and the last).
inline std::vector<int64_t> FaultPoints(int64_t total, int64_t max, uint32_t seed = 20261216) {
    std::vector<int64_t> points;
    if (total <= max) {
        for (int64_t i = 1; i <= total; ++i) points.push_back(i);
        return points;
    }
    std::set<int64_t> chosen{1, total};
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int64_t> pick(1, total);
    while (int64_t(chosen.size()) < max) chosen.insert(pick(rng));
    return {chosen.begin(), chosen.end()};
}

}  // namespace reliability
