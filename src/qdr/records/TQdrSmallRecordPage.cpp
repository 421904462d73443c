/*
 * Reads and changes the record slots inside one page's data area: a presence bitmap at the front
 * and fixed-size slots for the records. The object is a view that owns no memory, so the caller
 * must keep the page held while using it and mark it dirty after a change. The bitmap alone
 * decides whether a record exists; adding, deleting, stepping and counting all work through it.
 */
#include "qdr/records/TQdrSmallRecordPage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "qdr/errors/EQdrException.h"

namespace traxel {

TQdrSmallRecordPage::TQdrSmallRecordPage(uint8_t* data, int dataSize, int recordsPerPage, int recordSize,
                                         int32_t pageNo)
    : data_(data), r_(recordsPerPage), recordSize_(recordSize), bitmapBytes_((recordsPerPage + 7) / 8),
      pageNo_(pageNo) {
    // Bitmap and slots must fit the data area, which the later copies rely on. The sum is done in
    // 64 bits so that large arguments cannot overflow it.
    if (recordsPerPage <= 0 || recordSize <= 0 ||
        int64_t(bitmapBytes_) + int64_t(recordsPerPage) * recordSize > dataSize)
        throw EQdrException(qdrerr::kRecordPageCount);
}

// The slot is not checked; callers keep it within 0 to R - 1, by ValidSlot or by their loop
// bounds.
bool TQdrSmallRecordPage::IsPresent(int slot) const { return (data_[slot / 8] >> (slot % 8)) & 1; }

void TQdrSmallRecordPage::SetPresent(int slot, bool present) {
    uint8_t bit = uint8_t(1u << (slot % 8));
    if (present)
        data_[slot / 8] |= bit;
    else
        data_[slot / 8] &= uint8_t(~bit);
}

bool TQdrSmallRecordPage::ValidSlot(const TQdrRecordID& id) const {
    return id.PageNo == pageNo_ && int(id.SlotNo) < r_;
}

int TQdrSmallRecordPage::FindFreeSlot() const {
    for (int s = 0; s < r_; ++s)
        if (!IsPresent(s)) return s;
    return -1;
}

int TQdrSmallRecordPage::CountRecords() const {
    int n = 0;
    for (int b = 0; b < bitmapBytes_; ++b) {
        uint8_t bits = data_[b];
        // Bits beyond R in the last byte never count.
        if (b == bitmapBytes_ - 1 && r_ % 8) bits &= uint8_t((1u << (r_ % 8)) - 1);
        // With R = 10 the bitmap has two bytes, and the last one was masked with 3, leaving slots
        // 8 and 9.
        n += std::popcount(unsigned(bits));
    }
    return n;
}

// Takes the lowest free slot, so the places of deleted records are used again and a new record may
// come before older ones in natural order.
TQdrRecordID TQdrSmallRecordPage::AddRecord(const uint8_t* diskImage) {
    int slot = FindFreeSlot();
    if (slot < 0) throw EQdrException(qdrerr::kRecordPageFull);
    std::memcpy(Slot(slot), diskImage, size_t(recordSize_));
    SetPresent(slot, true);
    return {pageNo_, uint16_t(slot)};
}

bool TQdrSmallRecordPage::UpdateRecord(const TQdrRecordID& id, const uint8_t* diskImage) {
    if (!ValidSlot(id) || !IsPresent(id.SlotNo)) return false;
    std::memcpy(Slot(id.SlotNo), diskImage, size_t(recordSize_));
    return true;
}

bool TQdrSmallRecordPage::DeleteRecord(const TQdrRecordID& id) {
    if (!ValidSlot(id) || !IsPresent(id.SlotNo)) return false;
    // Only the bit is cleared; the record's bytes stay until the slot is filled again.
    SetPresent(id.SlotNo, false);
    return true;
}

bool TQdrSmallRecordPage::ReadRecord(const TQdrRecordID& id, uint8_t* diskImage) const {
    if (!ValidSlot(id) || !IsPresent(id.SlotNo)) return false;
    std::memcpy(diskImage, Slot(id.SlotNo), size_t(recordSize_));
    return true;
}

TQdrRecordID TQdrSmallRecordPage::FirstRecord() const {
    for (int s = 0; s < r_; ++s)
        if (IsPresent(s)) return {pageNo_, uint16_t(s)};
    throw EQdrException(qdrerr::kRecordSlotNotFound, {pageNo_, 0});
}

TQdrRecordID TQdrSmallRecordPage::LastRecord() const {
    for (int s = r_ - 1; s >= 0; --s)
        if (IsPresent(s)) return {pageNo_, uint16_t(s)};
    throw EQdrException(qdrerr::kRecordNotFound);
}

// Searches strictly after id, which need not be a present record itself. On false id is unchanged.
bool TQdrSmallRecordPage::NextRecord(TQdrRecordID& id) const {
    for (int s = int(id.SlotNo) + 1; s < r_; ++s)
        if (IsPresent(s)) {
            id = {pageNo_, uint16_t(s)};
            return true;
        }
    return false;
}

bool TQdrSmallRecordPage::PriorRecord(TQdrRecordID& id) const {
    // Capping at R lets a caller pass R or more to start from the last slot.
    for (int s = std::min(int(id.SlotNo), r_) - 1; s >= 0; --s)
        if (IsPresent(s)) {
            id = {pageNo_, uint16_t(s)};
            return true;
        }
    return false;
}

// Counts n down on present slots only. With slots 1, 4 and 6 present, RecordAt(1) returns 4, and
// RecordAt(3) returns -1.
int TQdrSmallRecordPage::RecordAt(int n) const {
    if (n < 0) return -1;
    for (int s = 0; s < r_; ++s)
        if (IsPresent(s) && n-- == 0) return s;
    return -1;
}

// The opposite of RecordAt: with slots 1, 4 and 6 present, slot 4 gives 1. Neither the page number
// nor the slot's own presence is checked.
int TQdrSmallRecordPage::IndexOf(const TQdrRecordID& id) const {
    int n = 0;
    int end = std::min(int(id.SlotNo), r_);
    for (int s = 0; s < end; ++s)
        if (IsPresent(s)) ++n;
    return n;
}

}  // namespace traxel
