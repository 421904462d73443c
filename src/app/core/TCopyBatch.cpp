#include "app/core/TCopyBatch.h"

#include "qdr/dataset/TQdrDataSet.h"

namespace traxel {

namespace {

// Measured on the orders set: beyond about a thousand records per commit
// the time per record no longer falls, while the pages held until the
// commit (4 KB each) keep growing with the batch.
constexpr int kBatchRecords = 2000;
constexpr size_t kBatchPages = 1024;

}  // namespace

TCopyBatch::TBounds TCopyBatch::DefaultBounds() { return {kBatchRecords, kBatchPages}; }

TCopyBatch::TCopyBatch(TQdrDataSet& target, TBounds bounds) : target_(target), bounds_(bounds) { Begin(); }

TCopyBatch::~TCopyBatch() {
    if (!open_) return;
    try {
        target_.RollbackBatch();
    } catch (...) {
        // The error that ended the copy is the one reported.
    }
}

void TCopyBatch::Begin() {
    target_.BeginBatch();
    open_ = true;
    records_ = 0;
}

void TCopyBatch::Commit() {
    // A commit that fails leaves the batch to the destructor's rollback.
    target_.CommitBatch();
    open_ = false;
    ++commits_;
}

void TCopyBatch::RecordDone() {
    ++records_;
    const bool full = (bounds_.Records > 0 && records_ >= bounds_.Records) ||
                      (bounds_.Pages > 0 && target_.BatchPendingPages() >= bounds_.Pages);
    if (!full) return;
    Commit();
    Begin();
}

void TCopyBatch::Finish() {
    if (open_) Commit();
}

}  // namespace traxel
