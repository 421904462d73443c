/*
 * Keeps several small BLOBs in one caller-supplied page buffer, with an in-memory list of their
 * descriptors and offsets beside it. Construction scans the bytes into that list, and lookups then
 * search the list without parsing the page again. Adding writes behind the used bytes and extends
 * the list to match, while removing closes the gap and scans anew. The page's count, the list and
 * the used size must change together.
 */
#include "qdr/blobs/TQdrSmallBlobPage.h"

#include <algorithm>
#include <cstring>

#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {
// The fields lie without padding: 2 + 4 + 8 + 8 bytes make the 22 of kSize.
constexpr int kOffBlobNo = 0;
constexpr int kOffBlockCount = 2;
constexpr int kOffStoredSize = 6;
constexpr int kOffUncompressedSize = 14;
}  // namespace

TQdrBlobDescriptor TQdrBlobDescriptor::Read(const uint8_t* p) {
    return {le::getI16(p + kOffBlobNo), le::getI32(p + kOffBlockCount), le::getI64(p + kOffStoredSize),
            le::getI64(p + kOffUncompressedSize)};
}

void TQdrBlobDescriptor::Write(uint8_t* p) const {
    le::put16(p + kOffBlobNo, uint16_t(BlobNo));
    le::put32(p + kOffBlockCount, uint32_t(BlockCount));
    le::put64(p + kOffStoredSize, uint64_t(StoredSize));
    le::put64(p + kOffUncompressedSize, uint64_t(UncompressedSize));
}

TQdrSmallBlobPage::TQdrSmallBlobPage(uint8_t* data, int dataSize, int32_t pageNo)
    : d_(data), dataSize_(dataSize), pageNo_(pageNo) {
    Scan();
}

void TQdrSmallBlobPage::Scan() {
    entries_.clear();
    int n = le::get16(d_);
    // Room for every entry the page can hold and one more, for an entry
    // added next; a damaged count asks for no more than that.
    entries_.reserve(size_t(std::min(n, dataSize_ / TQdrBlobDescriptor::kSize)) + 1);
    int64_t off = kCountSize;
    for (int i = 0; i < n; ++i) {
        // The descriptor has to fit before it is read, and its stored bytes before the entry is
        // listed. With 100 data bytes, an entry at 2 may store 76, as 2 + 22 + 76 ends exactly at
        // the limit.
        if (off + TQdrBlobDescriptor::kSize > dataSize_) throw EQdrException(qdrerr::kInvalidBlobFieldSize);
        TQdrBlobDescriptor desc = TQdrBlobDescriptor::Read(d_ + off);
        if (desc.StoredSize < 0 || desc.UncompressedSize < 0 ||
            off + TQdrBlobDescriptor::kSize + desc.StoredSize > dataSize_)
            throw EQdrException(qdrerr::kInvalidBlobFieldSize);
        entries_.push_back({desc, int(off)});
        off += TQdrBlobDescriptor::kSize + desc.StoredSize;
    }
    used_ = int(off) - kCountSize;
}

int TQdrSmallBlobPage::Count() const { return int(entries_.size()); }
int TQdrSmallBlobPage::UsedBytes() const { return used_; }

bool TQdrSmallBlobPage::HasRoom(int64_t storedSize) const {
    // The strict comparison refuses an exact fit: in an empty page of 100 bytes, 75 stored bytes
    // give 97 < 98 and pass, 76 do not.
    return used_ + storedSize + TQdrBlobDescriptor::kSize < dataSize_ - kCountSize;
}

TQdrSmallBlobPage::Entry TQdrSmallBlobPage::EntryAt(int i) const { return entries_.at(size_t(i)); }

int TQdrSmallBlobPage::IndexOf(int16_t blobNo) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Descriptor.BlobNo == blobNo) return int(i);
    return -1;
}

int16_t TQdrSmallBlobPage::NewBlobNumber() const {
    int16_t candidate = int16_t(Count());
    for (int tries = 0; tries < 0x10000; ++tries) {
        if (candidate != -1 && IndexOf(candidate) < 0) return candidate;
        // Going through uint16 makes 32767 step to -32768, so negative numbers are tried before
        // the search comes round to 0.
        candidate = candidate == -2 ? int16_t(0) : int16_t(uint16_t(candidate) + 1);
    }
    throw EQdrException(qdrerr::kInvalidBlobFieldID);
}

int16_t TQdrSmallBlobPage::AddEntry(TQdrBlobDescriptor descriptor, const uint8_t* stored) {
    if (!HasRoom(descriptor.StoredSize))
        throw EQdrException(qdrerr::kBlobPageFull, {Count(), used_ + kCountSize, (long long)descriptor.StoredSize, dataSize_, used_});
    descriptor.BlobNo = NewBlobNumber();
    uint8_t* at = d_ + kCountSize + used_;
    descriptor.Write(at);
    if (descriptor.StoredSize) std::memcpy(at + TQdrBlobDescriptor::kSize, stored, size_t(descriptor.StoredSize));
    // Count() still leaves out the new entry here, hence the + 1; this has to precede the
    // push_back.
    le::put16(d_, uint16_t(Count() + 1));
    // The new entry follows the others: what a scan would find.
    entries_.push_back({descriptor, kCountSize + used_});
    used_ += TQdrBlobDescriptor::kSize + int(descriptor.StoredSize);
    return descriptor.BlobNo;
}

bool TQdrSmallBlobPage::ReadEntry(int16_t blobNo, TQdrBlobDescriptor& descriptor, Bytes& stored) const {
    int i = IndexOf(blobNo);
    if (i < 0) return false;
    const Entry& e = entries_[size_t(i)];
    descriptor = e.Descriptor;
    const uint8_t* from = d_ + e.Offset + TQdrBlobDescriptor::kSize;
    stored.assign(from, from + e.Descriptor.StoredSize);
    return true;
}

TQdrBlobDescriptor TQdrSmallBlobPage::RemoveEntry(int16_t blobNo) {
    int i = IndexOf(blobNo);
    if (i < 0) throw EQdrException(qdrerr::kCannotFindBlobField);
    // A copy, because Scan() clears the list this entry lives in.
    const Entry e = entries_[size_t(i)];
    const int size = TQdrBlobDescriptor::kSize + int(e.Descriptor.StoredSize);
    const int end = kCountSize + used_;
    // With 60 used bytes and a 30-byte entry at 2, bytes 32 to 61 move to 2 and the tail from 32
    // is zeroed.
    std::memmove(d_ + e.Offset, d_ + e.Offset + size, size_t(end - e.Offset - size));
    std::memset(d_ + end - size, 0, size_t(size));
    le::put16(d_, uint16_t(Count() - 1));
    // Later entries have new offsets but keep their BLOB numbers. The scan relies on the count
    // just written.
    Scan();
    return e.Descriptor;
}

}  // namespace traxel
