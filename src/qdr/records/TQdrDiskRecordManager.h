#pragma once
// The records of one table: fixed-size disk images in record pages, the
// record page index that lists those pages with their record counts, and
// the table's two counters (RecordCount, ChangeCounter) that the table layer
// loads from and saves to its counters file.
#include <cstdint>
#include <string>

#include "platform/ByteIO.h"
#include "qdr/btree/TQdrBTreePageIndex.h"
#include "qdr/records/QdrRecordImage.h"

namespace traxel {

enum class TQdrNavigateRequest { nrFirst, nrLast, nrNext, nrPrior, nrCurrent };

class TQdrDiskRecordManager {
public:
    TQdrDiskRecordManager(TQdrPageManager& pageManager, int32_t tableID, int32_t pageIndexRoot = kNoPage);

    // Sets the record layout and computes RecordsPerPage; a record that
    // does not fit a page fails with native error 20174.
    void InitLayout(const TQdrRecordLayout& layout);
    const TQdrRecordLayout& Layout() const { return layout_; }
    int RecordsPerPage() const { return recordsPerPage_; }
    int RecordSize() const { return layout_.DiskRecordSize(); }
    int32_t TableID() const { return tableID_; }

    TQdrBTreeRecordPageIndex& PageIndex() { return pageIndex_; }
    // Creates the empty root of the record page index; returns its page.
    int32_t CreatePageIndex(int32_t session) { return pageIndex_.CreateRoot(session); }

    // Record operations report failure by their result (the reason stays in
    // LastError()); the caller turns it into its own error. A failure of the
    // file's storage is no refused record and leaves as the exception.
    bool InsertRecord(int32_t session, const uint8_t* memoryImage, TQdrRecordID& id);
    bool UpdateRecord(int32_t session, const uint8_t* memoryImage, const TQdrRecordID& id);
    bool DeleteRecord(int32_t session, const TQdrRecordID& id);
    const std::string& LastError() const { return lastError_; }

    // Moves id by the request (nrCurrent re-reads it) and fills the memory
    // image when given; false at the end of the table or for a record or
    // page that is gone.
    bool Navigate(int32_t session, TQdrNavigateRequest request, TQdrRecordID& id, uint8_t* memoryImage);
    bool ReadRecord(int32_t session, const TQdrRecordID& id, uint8_t* memoryImage);
    static int CompareRecordIDs(const TQdrRecordID& a, const TQdrRecordID& b) { return traxel::CompareRecordIDs(a, b); }

    // The n-th record (1-based) in natural order; "Cannot set RecNo greater
    // than RecordCount" beyond the end.
    TQdrRecordID GetRecordByNumber(int32_t session, int64_t n);
    int64_t GetRecordNumber(int32_t session, const TQdrRecordID& id);

    void EmptyRecords(int32_t session);
    // Builds the record page index again from the pages that name this
    // table as their owner (repair of a damaged index or counters file).
    void RebuildPageIndex(int32_t session);
    void CheckRecordCount(int32_t session);
    // The records found on the table's pages: every page the page index
    // lists is read and its present slots are counted, so neither the
    // table's counter nor the index's count per page is taken on trust. A
    // listed page that is not the table's holds none of its records.
    int64_t CountRecordsByWalk(int32_t session);

    int64_t RecordCount = 0;
    int32_t ChangeCounter = 0;
    // Files of old versions and files flagged for repair skip the check
    // that a page really belongs to this table.
    bool SkipPageValidity = false;

private:
    bool IsTablePage(const TQdrPage* page) const;
    TQdrPageHolder FetchRecordPage(int32_t session, int32_t pageNo);
    bool FirstInPageFrom(int32_t session, int32_t pageNo, bool last, TQdrRecordID& id);
    bool StepToPage(int32_t session, int32_t fromPageNo, bool forward, TQdrRecordID& id);
    bool DoInsert(int32_t session, const uint8_t* memoryImage, TQdrRecordID& id);

    TQdrPageManager& pm_;
    int32_t tableID_;
    TQdrRecordLayout layout_;
    int recordsPerPage_ = 0;
    TQdrBTreeRecordPageIndex pageIndex_;
    Bytes disk_;
    std::string lastError_;
};

}  // namespace traxel
