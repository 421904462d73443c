#include "app/core/TCopyBatch.h"

#include "qdr/dataset/TQdrDataSet.h"

namespace traxel {

namespace {

// A batch ends at whichever bound it reaches first. The record bound spreads
// the two header writes of a commit over many records; the page bound keeps
// the pages held until the commit (4 KB each, 16 MB here) independent of the
// table's size. In a large table the page bound is the one reached: every
// record then dirties a leaf of each index somewhere else in the tree, and a
// leaf is written once per batch that touched it. Measured on a conversion
// of a million records per large table, 4096 pages instead of 1024 write 30 %
// fewer bytes into the new file, read a fifth fewer pages back, and raise
// the peak memory from 32 to 47 MB; up to 100,000 records they change
// nothing but the number of commits.
constexpr int kBatchRecords = 8000;
constexpr size_t kBatchPages = 4096;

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
