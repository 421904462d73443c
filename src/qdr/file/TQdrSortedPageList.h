#pragma once
// A list of pages kept sorted by page number, with a use stamp per entry for
// least-recently-used eviction. Lookups are binary searches. The entries are
// also chained in the order of their stamps, so the least recently used one
// is found without looking at every entry (the cache evicts on every read
// once it is full).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace traxel {

class TQdrPage;

class TQdrSortedPageList {
public:
    TQdrSortedPageList();

    size_t Count() const { return pageNos_.size(); }
    size_t Capacity() const { return pageNos_.capacity(); }
    // nullptr when the number is not in the list.
    TQdrPage* Find(int32_t pageNo) const;
    // Adds a page (its number must not be in the list yet) and touches it.
    void Add(TQdrPage* page);
    // Removes the entry of that number; returns the page or nullptr.
    TQdrPage* Remove(int32_t pageNo);
    // Gives the page the list's next use stamp.
    void Touch(int32_t pageNo);
    // Same for a page known to sit in this list (no search).
    void Touch(TQdrPage* page);
    // The least recently used entry (smallest stamp) that no caller holds;
    // nullptr when there is none.
    TQdrPage* LeastRecentlyUnused() const;
    TQdrPage* At(size_t i) const { return entries_[i].Page; }
    // Empties the list without freeing the pages.
    void Clear();

private:
    // The page's use stamp lives in the page (`TQdrPage::LastUse`): the
    // arrays shift on every insert and removal, and the cache does several
    // per record posted, so their entries are kept small.
    struct Entry {
        TQdrPage* Page;
    };
    // Index of the page number, or of the place it would be inserted.
    size_t LowerBound(int32_t pageNo) const;
    void Grow();
    void MaybeShrink();
    // The chain in the order of use: unlink, and append as the most recent.
    void Unchain(TQdrPage* page);
    void ChainLast(TQdrPage* page);

    std::vector<int32_t> pageNos_;
    std::vector<Entry> entries_;
    // The pages last found, by the low bits of their numbers: a record
    // posted takes the same few pages again and again (tree roots, the
    // counters, the page with room). Every page in it is in the list:
    // Remove and Clear take it out.
    static constexpr size_t kHints = 64;
    mutable std::array<TQdrPage*, kHints> hints_{};
    uint64_t useCounter_ = 0;
    TQdrPage* leastRecent_ = nullptr;
    TQdrPage* mostRecent_ = nullptr;
    size_t growStep_;
    size_t shrinkStep_;
};

}  // namespace traxel
