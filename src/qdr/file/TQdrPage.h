#pragma once
// One page buffer in memory (header + data area) with the bookkeeping of the
// page cache: who holds it, which list it sits in, whether it changed.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "qdr/file/QdrPageFormat.h"

namespace traxel {

class TQdrPageManager;
class TQdrSortedPageList;

// A fresh random `PageVersion` for a new page (0..0x3FFFFFFE).
int32_t RandomPageVersion();
// The stamp after one more write: +1, where 0x7FFFFFFD (and anything above
// it) becomes 0.
int32_t NextPageVersion(int32_t version);

// Small map from session number to a 64-bit stamp. A page is normally
// stamped by one or two sessions, so a short array searched in order beats
// a tree (and keeps its storage when the page object is reused).
class TQdrSessionStamps {
public:
    const int64_t* Find(int32_t session) const {
        for (const auto& e : entries_)
            if (e.first == session) return &e.second;
        return nullptr;
    }
    void Set(int32_t session, int64_t value) {
        for (auto& e : entries_)
            if (e.first == session) {
                e.second = value;
                return;
            }
        entries_.emplace_back(session, value);
    }
    void Erase(int32_t session) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].first == session) {
                entries_.erase(entries_.begin() + std::ptrdiff_t(i));
                return;
            }
    }
    void Clear() { entries_.clear(); }

private:
    std::vector<std::pair<int32_t, int64_t>> entries_;
};

class TQdrPage {
public:
    // A zero-filled buffer with the default header (signature, no next page,
    // no owner).
    TQdrPage(TQdrPageManager* owner, int32_t pageNo, uint32_t pageSize);
    TQdrPage(const TQdrPage&) = delete;
    TQdrPage& operator=(const TQdrPage&) = delete;

    TQdrPageManager* Owner() const { return owner_; }
    int32_t PageNo() const { return pageNo_; }
    void SetPageNo(int32_t pageNo) { pageNo_ = pageNo; }

    uint8_t* Buffer() { return buffer_.get(); }
    const uint8_t* Buffer() const { return buffer_.get(); }
    uint32_t PageSize() const { return pageSize_; }
    // The data area follows the 40-byte header.
    uint8_t* Data() { return buffer_.get() + qdrpage::kHeaderSize; }
    const uint8_t* Data() const { return buffer_.get() + qdrpage::kHeaderSize; }
    uint32_t PageDataSize() const { return pageSize_ - qdrpage::kHeaderSize; }

    // Zero-fills the buffer and writes the default header.
    void InitHeader();
    // Makes a used page object what a new one for that number would be
    // (the page cache reuses the objects of evicted pages), except for its
    // bytes: the manager fills them all, from the file or as a new page's
    // blank, so zeroing them first would only be undone.
    void Reset(int32_t pageNo);
    bool HasValidSignature() const;

    int32_t PageVersion() const;
    void SetPageVersion(int32_t v);
    int16_t PageType() const;
    void SetPageType(int16_t t);
    int32_t NextPageNo() const;
    void SetNextPageNo(int32_t n);
    int32_t OwnerID() const;
    void SetOwnerID(int32_t id);
    int32_t DataCRC32() const;
    void SetDataCRC32(int32_t crc);
    uint8_t CryptoAlgorithm() const;
    void SetCryptoAlgorithm(uint8_t c);

    // Callers that change the buffer must mark the page dirty; it is
    // written at the commit of its session.
    void MarkDirty() { Dirty = true; }

    bool Dirty = false;
    int UseCount = 0;                     // how many callers hold the page
    TQdrSortedPageList* List = nullptr;   // the cache list it sits in
    uint64_t LastUse = 0;                 // that list's use stamp of the page
    // Neighbours in the list's order of use (least recently used first).
    TQdrPage* LruPrev = nullptr;
    TQdrPage* LruNext = nullptr;
    int32_t SessionNo = 0;                // owning session
    bool Loaded = false;                  // read from disk
    bool MayBeEncrypted = true;           // false for direct-access files
    // Per session: the table change-counter snapshot the session last
    // stamped the page with (see `IsCachedPageValid`).
    TQdrSessionStamps SessionStamps;

private:
    TQdrPageManager* owner_;
    int32_t pageNo_;
    uint32_t pageSize_;
    std::unique_ptr<uint8_t[]> buffer_;
};

}  // namespace traxel
