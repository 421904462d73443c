/*
 * Converts records between the form cursors work on and the form stored in record pages, and fixes
 * where each field lies in both. A layout is built once, from plain field types or from field
 * definitions that already carry their slots, and MemoryToDisk and DiskToMemory then walk its
 * field list. Null flags share one bitmap format in both images, so it is copied as it is. The
 * small helpers pack record and BLOB references into six little-endian bytes.
 */
#include "qdr/records/QdrRecordImage.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteIO.h"

namespace traxel {

int CompareRecordIDs(const TQdrRecordID& a, const TQdrRecordID& b) {
    if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
    if (a.SlotNo != b.SlotNo) return a.SlotNo < b.SlotNo ? -1 : 1;
    return 0;
}

TQdrRecordID GetRecordID(const uint8_t* p) { return {le::getI32(p), le::get16(p + 4)}; }

void PutRecordID(uint8_t* p, const TQdrRecordID& id) {
    le::put32(p, uint32_t(id.PageNo));
    le::put16(p + 4, id.SlotNo);
}

// The number is read as signed, so a stored FF FF comes back as -1, just as PutBlobRef wrote it.
TQdrBlobRef GetBlobRef(const uint8_t* p) { return {le::getI32(p), le::getI16(p + 4)}; }

void PutBlobRef(uint8_t* p, const TQdrBlobRef& ref) {
    le::put32(p, uint32_t(ref.PageNo));
    le::put16(p + 4, uint16_t(ref.BlobNo));
}

// Memory and disk offsets run separately because a field's two slot sizes may differ. Ten fields
// need 2 bitmap bytes, so the first slot starts at 2 in both images; if it takes 8 bytes in memory
// and 6 on disk, the second starts at 10 and 8.
TQdrRecordLayout::TQdrRecordLayout(const std::vector<FieldType>& fields) {
    nullBytes_ = NullBytesFor(int(fields.size()));
    int32_t mem = nullBytes_, disk = nullBytes_;
    for (const FieldType& f : fields) {
        TQdrRecordField rf;
        rf.StorageType = f.StorageType;
        rf.MemorySize = MemorySlotSizeOf(f.StorageType, f.Size);
        rf.DiskSize = DiskSlotSizeOf(f.StorageType, f.Size);
        rf.MemoryOffset = mem;
        rf.DiskOffset = disk;
        mem += rf.MemorySize;
        disk += rf.DiskSize;
        fields_.push_back(rf);
    }
    memorySize_ = mem;
    diskSize_ = disk;
}

TQdrRecordLayout::TQdrRecordLayout(const TQdrFieldDefs& fields) {
    nullBytes_ = NullBytesFor(fields.Count());
    memorySize_ = diskSize_ = nullBytes_;
    for (int i = 0; i < fields.Count(); ++i) {
        const TQdrFieldDef& f = fields[i];
        fields_.push_back({f.StorageType, f.MemorySlotOffset, f.MemorySlotSize, f.DiskSlotOffset, f.DiskSlotSize});
        // The record ends at the furthest slot end, so the definitions' offsets need not rise with
        // the field number.
        memorySize_ = std::max(memorySize_, f.MemorySlotOffset + f.MemorySlotSize);
        diskSize_ = std::max(diskSize_, f.DiskSlotOffset + f.DiskSlotSize);
    }
}

namespace {

// Zeroes a string slot after its terminator (the whole slot when null), so
// equal values are stored as equal bytes.
void NormaliseStringSlot(uint8_t* slot, int32_t size, bool wide, bool isNull) {
    if (isNull) {
        std::memset(slot, 0, size_t(size));
        return;
    }
    int32_t i = 0;
    // Wide text is stepped by two bytes, so a zero pair counts only on a character boundary: 41 00
    // 00 42 holds no terminator.
    if (!wide) {
        const void* end = std::memchr(slot, 0, size_t(size));
        i = end ? int32_t(static_cast<const uint8_t*>(end) - slot) : size;
    } else {
        while (i + 2 <= size && !(slot[i] == 0 && slot[i + 1] == 0)) i += 2;
    }
    if (i < size) std::memset(slot + i, 0, size_t(size - i));
}

}  // namespace

void TQdrRecordLayout::MemoryToDisk(const uint8_t* memory, uint8_t* disk) const {
    std::memcpy(disk, memory, size_t(nullBytes_));
    for (int i = 0; i < FieldCount(); ++i) {
        const TQdrRecordField& f = fields_[size_t(i)];
        uint8_t* slot = disk + f.DiskOffset;
        // DiskSize bytes are taken from the memory slot, so it must be at least that large.
        // Normalising works on this copy and leaves the caller's image unchanged.
        std::memcpy(slot, memory + f.MemoryOffset, size_t(f.DiskSize));
        if (IsStringStorageType(f.StorageType))
            NormaliseStringSlot(slot, f.DiskSize, IsWideStorageType(f.StorageType), IsNull(memory, i));
    }
}

void TQdrRecordLayout::DiskToMemory(const uint8_t* disk, uint8_t* memory) const {
    // Clearing first leaves zeros in the part of a memory slot that has no disk counterpart.
    std::memset(memory, 0, size_t(memorySize_));
    std::memcpy(memory, disk, size_t(nullBytes_));
    for (const TQdrRecordField& f : fields_)
        std::memcpy(memory + f.MemoryOffset, disk + f.DiskOffset, size_t(f.DiskSize));
}

bool TQdrRecordLayout::IsNull(const uint8_t* image, int field) { return (image[field / 8] >> (field % 8)) & 1; }

void TQdrRecordLayout::SetNull(uint8_t* image, int field, bool isNull) {
    uint8_t bit = uint8_t(1u << (field % 8));
    if (isNull)
        image[field / 8] |= bit;
    else
        image[field / 8] &= uint8_t(~bit);
}

// The byte held back covers rounding the bitmap up to whole bytes. With 4001 data bytes and
// 100-byte records, 4000 / 100.125 gives 39 slots, which take 5 + 3900 bytes.
int RecordsPerPageFor(int pageDataSize, int recordSize) {
    if (recordSize <= 0) return 0;
    double r = double(pageDataSize - 1) / (double(recordSize) + 0.125);
    return r < 0 ? 0 : int(r);
}

}  // namespace traxel
