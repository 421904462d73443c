#pragma once
// Keys of a table index. Each column contributes one part: a null byte
// (1 = null) and the field's value bytes as in the memory image. A string or
// byte column whose maximum indexed length L is below its slot size is
// truncated to L value bytes plus two zero bytes; when such prefixes compare
// equal the records are read and their full-value keys decide. Equal keys
// are ordered by record identifier, which is the leaf value.
#include <functional>
#include <vector>

#include "platform/ByteIO.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/TQdrIndexDef.h"
#include "qdr/btree/TQdrBTreeKeyRef.h"
#include "qdr/btree/TQdrIndexReadCache.h"
#include "qdr/records/QdrRecordImage.h"

namespace traxel {

// One key column with its place in the memory image.
struct TQdrKeyColumn {
    int FieldNo = 0;
    TQdrStorageType StorageType = TQdrStorageType::stNone;
    int32_t MemoryOffset = 0;
    int32_t MemorySize = 0;
    bool Descending = false;
    bool CaseInsensitive = false;
    int32_t MaxIndexedLength = 20;
};

// Reads a record's memory image by its identifier (false when it is gone).
using TQdrRecordReader = std::function<bool(int32_t session, const TQdrRecordID& id, Bytes& memoryImage)>;

class TQdrRecordKeyRef : public TQdrBTreeKeyRef {
public:
    explicit TQdrRecordKeyRef(std::vector<TQdrKeyColumn> columns);
    // Resolves the index columns against the field definitions: "Cannot find
    // index field '%s'" for an unknown one, and BLOB fields are refused.
    static std::vector<TQdrKeyColumn> ColumnsOf(const TQdrIndexDef& index, const TQdrFieldDefs& fields);

    int KeySize() const override { return keySize_; }
    int FullKeySize() const { return fullKeySize_; }
    int LeafValueSize() const override { return kRecordIDSize; }
    bool HasDuplicateKeys() const override { return true; }
    bool HasTruncatedParts() const { return keySize_ != fullKeySize_; }
    int CompareEntry(int32_t session, const TQdrSearchKey& search, const uint8_t* entryKey,
                     const uint8_t* entryValue) const override;

    // Stored key (full = false) or full-value key of a memory image.
    Bytes BuildKey(const uint8_t* memoryImage, bool full) const;
    // The same into `out` (KeySize or FullKeySize bytes).
    void BuildKeyInto(const uint8_t* memoryImage, bool full, uint8_t* out) const;
    // Column-by-column order of two keys of the same form. Stops with 0 and
    // sets truncatedEqual when a truncated part compares equal, since the
    // order then depends on the full values.
    int CompareKeys(const uint8_t* a, const uint8_t* b, bool full, bool* truncatedEqual) const;

    // The tree's order of two leaf entries whose full-value keys are at hand
    // (null when the key has no truncated part): what CompareEntry decides,
    // without reading a record.
    int CompareKnownEntries(const uint8_t* keyA, const uint8_t* fullA, const uint8_t* idA, const uint8_t* keyB,
                            const uint8_t* fullB, const uint8_t* idB) const;

    void SetRecordReader(TQdrRecordReader reader) { reader_ = std::move(reader); }
    // Where full keys read for comparisons are kept (none: always read).
    void UseReadCache(TQdrIndexReadCache* cache) { cache_ = cache; }

private:
    struct Part {
        TQdrKeyColumn Column;
        bool Truncated;
        int ValueBytes;   // value bytes in the stored key
        int Offset;       // in the stored key
        int FullOffset;   // in the full key
    };
    static int CompareValues(const Part& part, const uint8_t* a, const uint8_t* b, int valueBytes);
    // The record's full key: from the cache, or read into `scratch`.
    const Bytes& FullKeyOfRecord(int32_t session, const uint8_t* recordID, Bytes& scratch) const;

    std::vector<Part> parts_;
    int keySize_ = 0;
    int fullKeySize_ = 0;
    TQdrRecordReader reader_;
    TQdrIndexReadCache* cache_ = nullptr;
};

}  // namespace traxel
