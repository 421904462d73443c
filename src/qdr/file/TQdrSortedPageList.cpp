#include "qdr/file/TQdrSortedPageList.h"

#include <algorithm>

#include "qdr/file/TQdrPage.h"

namespace traxel {

namespace {
// Capacity grows in steps that start at 1000 entries and double up to
// 10000; it shrinks when more than the current shrink step is unused.
constexpr size_t kFirstStep = 1000;
constexpr size_t kMaxStep = 10000;
}  // namespace

TQdrSortedPageList::TQdrSortedPageList() : growStep_(kFirstStep), shrinkStep_(kFirstStep) {}

// Binary search without a branch on the comparison: the cache looks pages
// up dozens of times per record posted, and with page numbers that follow
// no pattern a branch per step is mispredicted every other time.
size_t TQdrSortedPageList::LowerBound(int32_t pageNo) const {
    size_t n = pageNos_.size();
    if (n == 0) return 0;
    const int32_t* first = pageNos_.data();
    const int32_t* base = first;
    // The answer lies in [base, base + n]; each step halves n.
    while (n > 1) {
        size_t half = n / 2;
        base = base[half] < pageNo ? base + half : base;
        n -= half;
    }
    return size_t(base - first) + (*base < pageNo ? 1 : 0);
}

TQdrPage* TQdrSortedPageList::Find(int32_t pageNo) const {
    TQdrPage*& hint = hints_[size_t(uint32_t(pageNo)) % kHints];
    if (hint && hint->PageNo() == pageNo) return hint;
    size_t i = LowerBound(pageNo);
    if (i >= pageNos_.size() || pageNos_[i] != pageNo) return nullptr;
    hint = entries_[i].Page;
    return hint;
}

void TQdrSortedPageList::Grow() {
    if (pageNos_.size() < pageNos_.capacity()) return;
    size_t want = pageNos_.capacity() + growStep_;
    pageNos_.reserve(want);
    entries_.reserve(want);
    growStep_ = std::min(growStep_ * 2, kMaxStep);
}

// The list shrinks when more than its shrink step is free beyond the room
// of one growth step, and keeps half a growth step free: a list whose size
// goes up and down by a few entries around a step boundary, as the cache
// does with every record posted, would otherwise give back and take again
// its storage each time.
void TQdrSortedPageList::MaybeShrink() {
    size_t free = pageNos_.capacity() - pageNos_.size();
    if (free <= shrinkStep_ + growStep_) return;
    size_t keep = pageNos_.size() + growStep_ / 2;
    std::vector<int32_t> numbers;
    numbers.reserve(keep);
    numbers.assign(pageNos_.begin(), pageNos_.end());
    std::vector<Entry> entries;
    entries.reserve(keep);
    entries.assign(entries_.begin(), entries_.end());
    pageNos_.swap(numbers);
    entries_.swap(entries);
    shrinkStep_ = std::min(shrinkStep_ * 2, kMaxStep);
}

void TQdrSortedPageList::Unchain(TQdrPage* page) {
    (page->LruPrev ? page->LruPrev->LruNext : leastRecent_) = page->LruNext;
    (page->LruNext ? page->LruNext->LruPrev : mostRecent_) = page->LruPrev;
    page->LruPrev = page->LruNext = nullptr;
}

void TQdrSortedPageList::ChainLast(TQdrPage* page) {
    page->LruNext = nullptr;
    page->LruPrev = mostRecent_;
    (mostRecent_ ? mostRecent_->LruNext : leastRecent_) = page;
    mostRecent_ = page;
}

void TQdrSortedPageList::Add(TQdrPage* page) {
    Grow();
    size_t i = LowerBound(page->PageNo());
    pageNos_.insert(pageNos_.begin() + std::ptrdiff_t(i), page->PageNo());
    entries_.insert(entries_.begin() + std::ptrdiff_t(i), Entry{page});
    page->LastUse = ++useCounter_;
    page->List = this;
    ChainLast(page);
}

TQdrPage* TQdrSortedPageList::Remove(int32_t pageNo) {
    size_t i = LowerBound(pageNo);
    if (i >= pageNos_.size() || pageNos_[i] != pageNo) return nullptr;
    TQdrPage* page = entries_[i].Page;
    TQdrPage*& hint = hints_[size_t(uint32_t(pageNo)) % kHints];
    if (hint == page) hint = nullptr;
    pageNos_.erase(pageNos_.begin() + std::ptrdiff_t(i));
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    Unchain(page);
    if (page->List == this) page->List = nullptr;
    MaybeShrink();
    return page;
}

void TQdrSortedPageList::Touch(int32_t pageNo) {
    size_t i = LowerBound(pageNo);
    if (i >= pageNos_.size() || pageNos_[i] != pageNo) return;
    Touch(entries_[i].Page);
}

void TQdrSortedPageList::Touch(TQdrPage* page) {
    if (page->List != this) return;
    page->LastUse = ++useCounter_;
    Unchain(page);
    ChainLast(page);
}

// The chain runs in the order of the stamps, so the first unheld page on it
// is the one with the smallest stamp.
TQdrPage* TQdrSortedPageList::LeastRecentlyUnused() const {
    for (TQdrPage* p = leastRecent_; p; p = p->LruNext)
        if (p->UseCount == 0) return p;
    return nullptr;
}

void TQdrSortedPageList::Clear() {
    for (Entry& e : entries_) {
        e.Page->LruPrev = e.Page->LruNext = nullptr;
        if (e.Page->List == this) e.Page->List = nullptr;
    }
    leastRecent_ = mostRecent_ = nullptr;
    hints_.fill(nullptr);
    pageNos_.clear();
    entries_.clear();
}

}  // namespace traxel
