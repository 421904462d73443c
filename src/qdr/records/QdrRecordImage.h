#pragma once
// The record image: a null bitmap (bit i set = field i is null) followed by
// one fixed-size slot per field, without gaps. The memory image (cursors,
// datasets) and the disk image (record pages) share this shape; they differ
// only in the BLOB slots, which carry an in-process handle in memory.
#include <cstdint>
#include <vector>

#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/QdrTypes.h"

namespace traxel {

// Where a record lives: page number, then slot. This order is the table's
// natural order.
struct TQdrRecordID {
    int32_t PageNo = -1;
    uint16_t SlotNo = 0;
    bool operator==(const TQdrRecordID&) const = default;
};
constexpr int kRecordIDSize = 6;
int CompareRecordIDs(const TQdrRecordID& a, const TQdrRecordID& b);
TQdrRecordID GetRecordID(const uint8_t* p);
void PutRecordID(uint8_t* p, const TQdrRecordID& id);

// Reference of a BLOB value in a record: first page and number in that page
// (-1 for a large BLOB with pages of its own). Stored as int32 + int16.
struct TQdrBlobRef {
    int32_t PageNo = -1;
    int16_t BlobNo = -1;
    bool IsEmpty() const { return PageNo < 0; }
    bool operator==(const TQdrBlobRef&) const = default;
};
constexpr int kBlobRefSize = 6;
TQdrBlobRef GetBlobRef(const uint8_t* p);
void PutBlobRef(uint8_t* p, const TQdrBlobRef& ref);

// One field's place in both images.
struct TQdrRecordField {
    TQdrStorageType StorageType = TQdrStorageType::stNone;
    int32_t MemoryOffset = 0;
    int32_t MemorySize = 0;
    int32_t DiskOffset = 0;
    int32_t DiskSize = 0;
};

class TQdrRecordLayout {
public:
    TQdrRecordLayout() = default;
    // Builds the layout from the fields' storage types and declared sizes;
    // slot sizes follow the type catalogue, offsets start after the bitmap.
    struct FieldType {
        TQdrStorageType StorageType;
        int32_t Size;
    };
    explicit TQdrRecordLayout(const std::vector<FieldType>& fields);
    // Takes the slots the field definitions computed (ComputeLayout).
    explicit TQdrRecordLayout(const TQdrFieldDefs& fields);

    int FieldCount() const { return int(fields_.size()); }
    const TQdrRecordField& Field(int i) const { return fields_[size_t(i)]; }
    int NullBytes() const { return nullBytes_; }
    int MemoryRecordSize() const { return memorySize_; }
    int DiskRecordSize() const { return diskSize_; }

    // Copies the bitmap and every slot's disk part; string slots are
    // normalised on the way (all zero when null, zero after the terminator).
    void MemoryToDisk(const uint8_t* memory, uint8_t* disk) const;
    // Zero-fills the memory image and copies the disk image back into it.
    void DiskToMemory(const uint8_t* disk, uint8_t* memory) const;

    static bool IsNull(const uint8_t* image, int field);
    static void SetNull(uint8_t* image, int field, bool isNull);

    static int NullBytesFor(int fieldCount) { return (fieldCount + 7) / 8; }

private:
    std::vector<TQdrRecordField> fields_;
    int nullBytes_ = 0;
    int memorySize_ = 0;
    int diskSize_ = 0;
};

// Records per page: as many slots (plus one presence bit each) as fit in the
// data area less one byte, computed in floating point as the format fixes it.
int RecordsPerPageFor(int pageDataSize, int recordSize);

}  // namespace traxel
