#pragma once
// The conversion stores a table's records in batches: the target's posts
// are committed together (the cursor's deferred commit) after a bounded
// number of records or of changed pages, and at the table's end. The target
// is a new file that nobody else uses during the run, so grouping commits
// changes nothing any other client could see, and it reads exactly as if
// every record had been committed on its own.
//
// A record the target refuses leaves nothing in the batch (its post undoes
// its own changes), and the batch's other records stay. A failure of the
// file's storage rolls the open batch back; the copy then ends with that
// error as it would without batches.
#include <cstddef>

namespace traxel {

class TQdrDataSet;

class TCopyBatch {
public:
    // The bounds of one batch. Changed pages are held in memory until the
    // commit, so the page bound is what keeps the memory of a long table
    // bounded; the record bound keeps the work a failure throws away small.
    struct TBounds {
        int Records = 0;
        size_t Pages = 0;
    };
    static TBounds DefaultBounds();

    // Begins the first batch on the open target.
    explicit TCopyBatch(TQdrDataSet& target, TBounds bounds = DefaultBounds());
    // A batch still open here (the copy ended with an error) is rolled back.
    ~TCopyBatch();
    TCopyBatch(const TCopyBatch&) = delete;
    TCopyBatch& operator=(const TCopyBatch&) = delete;

    // After each source record: commits and begins the next batch when the
    // open one has reached a bound.
    void RecordDone();
    // Commits the open batch (the end of the table).
    void Finish();
    int Commits() const { return commits_; }

private:
    void Begin();
    void Commit();

    TQdrDataSet& target_;
    TBounds bounds_;
    int records_ = 0;
    int commits_ = 0;
    bool open_ = false;
};

}  // namespace traxel
