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
        : FKinds(std::move(kinds)), FFailAt(failAt), FError(error) {
        traxel::SetIoFaultHook([this](traxel::IoOp op, const std::string& path) { OnIo(op, path); });
    }
    ~FaultInjector() { traxel::SetIoFaultHook(nullptr); }
    FaultInjector(const FaultInjector&) = delete;
    FaultInjector& operator=(const FaultInjector&) = delete;

    int64_t Count() const { return FCount; }
    bool Fired() const { return FFired; }
    const std::string& FailedPath() const { return FFailedPath; }
    // "write /path/file" of the failed operation, for messages.
    std::string FailedOperation() const { return FFired ? OpName(FFailedOp) + " " + FFailedPath : "none"; }
    static std::string OpName(traxel::IoOp op) {
        static const char* names[] = {"open", "read", "write", "sync", "truncate", "rename", "remove", "lock", "create"};
        return names[size_t(op)];
    }
    // Stops failing and counting (for checks after the failure).
    void Disarm() { FArmed = false; }

private:
    void OnIo(traxel::IoOp op, const std::string& path) {
        if (!FArmed || !FKinds.count(op)) return;
        if (++FCount != FFailAt) return;
        FFired = true;
        FFailedOp = op;
        FFailedPath = path;
        throw traxel::EInOutError(FError == ENOSPC ? "Injected fault: disk full writing '" + path + "'"
                                                   : "Injected fault: I/O error on '" + path + "'",
                                  FError);
    }

    std::set<traxel::IoOp> FKinds;
    int64_t FFailAt;
    int FError;
    std::atomic<int64_t> FCount{0};
    std::atomic<bool> FArmed{true};
    bool FFired = false;
    traxel::IoOp FFailedOp = traxel::IoOp::Open;
    std::string FFailedPath;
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
