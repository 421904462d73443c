#pragma once
// One record page's data area: a presence bitmap of R bits (bit s set = slot s
// holds a record), then R slots of RecordSize bytes. Works on the page buffer
// it is given; the caller fetches the page and marks it dirty.
#include <cstdint>

#include "qdr/records/QdrRecordImage.h"

namespace traxel {

class TQdrSmallRecordPage {
public:
    // Fails with "Invalid number of records on page" when the data area
    // cannot hold R slots.
    TQdrSmallRecordPage(uint8_t* data, int dataSize, int recordsPerPage, int recordSize, int32_t pageNo);

    int RecordsPerPage() const { return r_; }
    int32_t PageNo() const { return pageNo_; }

    bool IsPresent(int slot) const;
    int FindFreeSlot() const;  // lowest free slot, -1 when full
    int CountRecords() const;

    TQdrRecordID AddRecord(const uint8_t* diskImage);
    bool UpdateRecord(const TQdrRecordID& id, const uint8_t* diskImage);
    bool DeleteRecord(const TQdrRecordID& id);
    bool ReadRecord(const TQdrRecordID& id, uint8_t* diskImage) const;

    TQdrRecordID FirstRecord() const;  // raises on an empty page
    TQdrRecordID LastRecord() const;   // raises on an empty page
    bool NextRecord(TQdrRecordID& id) const;
    bool PriorRecord(TQdrRecordID& id) const;
    // Slot of the n-th present record (0-based), -1 when there are fewer.
    int RecordAt(int n) const;
    // Number of present records before the given slot.
    int IndexOf(const TQdrRecordID& id) const;

private:
    bool ValidSlot(const TQdrRecordID& id) const;
    void SetPresent(int slot, bool present);
    uint8_t* Slot(int slot) const { return data_ + bitmapBytes_ + size_t(slot) * size_t(recordSize_); }

    uint8_t* data_;
    int r_;
    int recordSize_;
    int bitmapBytes_;
    int32_t pageNo_;
};

}  // namespace traxel
