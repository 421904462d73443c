#pragma once
// Key layout and order of a tree. The tree itself only moves fixed-size
// entries; whether two entries are in order is decided here.
#include <cstdint>

namespace traxel {

// What a search or an insert looks for. Key is in the stored form; Value
// (the leaf value, e.g. a record identifier) takes part in the order of
// trees with duplicate keys and may be null to search by key alone.
// FullKey is the untruncated key of the same values, used when a truncated
// column part compares equal; null when the key has no truncated part.
struct TQdrSearchKey {
    const uint8_t* Key = nullptr;
    const uint8_t* Value = nullptr;
    const uint8_t* FullKey = nullptr;
};

class TQdrBTreeKeyRef {
public:
    virtual ~TQdrBTreeKeyRef() = default;
    virtual int KeySize() const = 0;
    virtual int LeafValueSize() const = 0;
    // Order of a searched key against a stored entry: <0, 0, >0. entryValue
    // is null for node entries (only keys are compared there).
    virtual int CompareEntry(int32_t session, const TQdrSearchKey& search, const uint8_t* entryKey,
                             const uint8_t* entryValue) const = 0;
    // Trees with equal keys order them by leaf value; the descent then has
    // to look into a child to place an equal key.
    virtual bool HasDuplicateKeys() const { return false; }
};

// Page-number trees: the key is an int32 page number compared signed, the
// leaf value a uint16 counter that takes no part in the order.
class TQdrPageKeyRef : public TQdrBTreeKeyRef {
public:
    static constexpr int kKeySize = 4;
    static constexpr int kValueSize = 2;
    int KeySize() const override { return kKeySize; }
    int LeafValueSize() const override { return kValueSize; }
    int CompareEntry(int32_t session, const TQdrSearchKey& search, const uint8_t* entryKey,
                     const uint8_t* entryValue) const override;
};

}  // namespace traxel
