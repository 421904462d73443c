/*
 * Reads and writes a tree page's header fields directly in the held page's bytes; the setters and
 * Init do not mark the page dirty, so that is left to the caller.
 */
#include "qdr/btree/TQdrBTreePage.h"

#include <cstring>

#include "platform/ByteIO.h"
#include "qdr/errors/EQdrException.h"

namespace traxel {

using namespace qdrbtree;

int32_t TQdrBTreePage::PrevPageNo() const { return le::getI32(d_ + kOffPrevPageNo); }
int32_t TQdrBTreePage::NextPageNo() const { return le::getI32(d_ + kOffNextPageNo); }
int TQdrBTreePage::KeySize() const { return le::get16(d_ + kOffKeySize); }
int TQdrBTreePage::EntryCount() const { return le::get16(d_ + kOffEntryCount); }
int TQdrBTreePage::ExtraHeaderSize() const { return le::getI16(d_ + kOffExtraHeaderSize); }

void TQdrBTreePage::SetPrevPageNo(int32_t p) { le::put32(d_ + kOffPrevPageNo, uint32_t(p)); }
void TQdrBTreePage::SetNextPageNo(int32_t p) { le::put32(d_ + kOffNextPageNo, uint32_t(p)); }
void TQdrBTreePage::SetEntryCount(int n) { le::put16(d_ + kOffEntryCount, uint16_t(n)); }

void TQdrBTreePage::Init(bool isRoot, bool isLeaf, bool createdRoot, int keySize) {
    // Only the header is cleared: old entry bytes stay behind, out of use while the count is 0.
    std::memset(d_, 0, kHeaderSize);
    SetIsRoot(isRoot);
    SetIsLeaf(isLeaf);
    SetPrevPageNo(kNoPage);
    SetNextPageNo(kNoPage);
    d_[kOffCreatedRoot] = createdRoot ? 1 : 0;
    d_[kOffHasRecordRef] = 0;
    le::put16(d_ + kOffKeySize, uint16_t(keySize));
    SetEntryCount(0);
    le::put16(d_ + kOffExtraHeaderSize, 0);
}

void TQdrBTreePage::Validate(int keySize, int leafValueSize) const {
    int extra = ExtraHeaderSize();
    // A negative extra size would move Entries() back into the header.
    bool sane = KeySize() == keySize && extra >= 0 && extra < DataSize() - kHeaderSize &&
                d_[kOffIsLeaf] <= 1 && d_[kOffIsRoot] <= 1;
    if (sane) {
        int entrySize = EntrySize(leafValueSize);
        // With 4-byte keys and 2-byte values a leaf entry takes 6 bytes, so a data size of 1018
        // gives (1018 - 18) / 6 = 166: a count of 166 passes, 167 throws.
        sane = EntryCount() <= Capacity(DataSize(), entrySize, extra);
    }
    if (!sane) throw EQdrException(qdrerr::kIndexInvalidPositionRead);
}

}  // namespace traxel
