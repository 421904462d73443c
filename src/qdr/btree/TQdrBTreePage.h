#pragma once
// Layout of one B-tree page's data area: an 18-byte header, then EntryCount
// fixed-size entries in key order. A leaf entry is key + leaf value; a node
// entry is key + int32 child page number, and the first entry of every node
// page carries the all-zero key, standing for "lower than any key".
#include <cstdint>

#include "qdr/file/TQdrPage.h"

namespace traxel {

namespace qdrbtree {
inline constexpr int kOffIsRoot = 0;           // uint8
inline constexpr int kOffIsLeaf = 1;           // uint8
inline constexpr int kOffPrevPageNo = 2;       // int32, -1 none
inline constexpr int kOffNextPageNo = 6;       // int32, -1 none
inline constexpr int kOffCreatedRoot = 10;     // uint8: 1 in a root set up by create/empty
inline constexpr int kOffHasRecordRef = 11;    // uint8: always 0
inline constexpr int kOffKeySize = 12;         // uint16
inline constexpr int kOffEntryCount = 14;      // uint16
inline constexpr int kOffExtraHeaderSize = 16; // int16, 0
inline constexpr int kHeaderSize = 18;         // entries start here
inline constexpr int kChildSize = 4;           // node entry value: child page number
// Deeper than this cannot be a tree of this engine (even two entries per
// page give 2^40 leaves); a deeper walk means a cycle in a damaged file.
inline constexpr int kMaxDepth = 40;
}  // namespace qdrbtree

// A view over the data area of a held tree page.
class TQdrBTreePage {
public:
    explicit TQdrBTreePage(TQdrPage* page) : page_(page), d_(page->Data()) {}

    TQdrPage* Page() const { return page_; }
    int32_t PageNo() const { return page_->PageNo(); }
    int DataSize() const { return int(page_->PageDataSize()); }

    bool IsRoot() const { return d_[qdrbtree::kOffIsRoot] != 0; }
    bool IsLeaf() const { return d_[qdrbtree::kOffIsLeaf] != 0; }
    int32_t PrevPageNo() const;
    int32_t NextPageNo() const;
    int KeySize() const;
    int EntryCount() const;
    int ExtraHeaderSize() const;

    void SetIsRoot(bool v) { d_[qdrbtree::kOffIsRoot] = v ? 1 : 0; }
    void SetIsLeaf(bool v) { d_[qdrbtree::kOffIsLeaf] = v ? 1 : 0; }
    void SetPrevPageNo(int32_t p);
    void SetNextPageNo(int32_t p);
    void SetEntryCount(int n);

    // Sets up an empty page (no entries, no siblings).
    void Init(bool isRoot, bool isLeaf, bool createdRoot, int keySize);

    int EntrySize(int leafValueSize) const { return KeySize() + (IsLeaf() ? leafValueSize : qdrbtree::kChildSize); }
    uint8_t* Entries() const { return d_ + qdrbtree::kHeaderSize + ExtraHeaderSize(); }
    // Entries that fit into a page of this data size.
    static int Capacity(int dataSize, int entrySize, int extraHeaderSize = 0) {
        return (dataSize - qdrbtree::kHeaderSize - extraHeaderSize) / entrySize;
    }

    // Checks the header against the tree's key size before the entries are
    // used, so a damaged page ends in an error instead of a read past the
    // page: "Index error: invalid position" for a bad count or size.
    void Validate(int keySize, int leafValueSize) const;

private:
    TQdrPage* page_;
    uint8_t* d_;
};

}  // namespace traxel
