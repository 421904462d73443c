/*
 * Keeps pages sorted by page number in two parallel vectors: pageNos_ holds the search keys,
 * entries_ the page pointer and last-use stamp at the same index. LowerBound yields that shared
 * index, so an insert or erase must hit both vectors at the same place. Add and Touch stamp
 * entries from one rising counter, which LeastRecentlyUnused compares to pick a page. The list
 * does not delete pages; it only sets and clears their List pointer.
 */
#include "qdr/storage/SortedPageList.h"

#include <algorithm>

#include "qdr/storage/Page.h"

namespace traxel {

namespace {
// Capacity grows in steps that start at 1000 entries and double up to
// 10000; it shrinks when more than the current shrink step is unused.
constexpr size_t kFirstStep = 1000;
constexpr size_t kMaxStep = 10000;
}  // namespace

TQdrSortedPageList::TQdrSortedPageList() : growStep_(kFirstStep), shrinkStep_(kFirstStep) {}

size_t TQdrSortedPageList::LowerBound(int32_t pageNo) const {
    return size_t(std::lower_bound(pageNos_.begin(), pageNos_.end(), pageNo) - pageNos_.begin());
}

TQdrPage* TQdrSortedPageList::Find(int32_t pageNo) const {
    size_t i = LowerBound(pageNo);
    return i < pageNos_.size() && pageNos_[i] == pageNo ? entries_[i].Page : nullptr;
}

void TQdrSortedPageList::Grow() {
    // Without shrinking in between, the capacities requested are 1000, 3000, 7000, 15000 and then
    // 10000 more each time.
    if (pageNos_.size() < pageNos_.capacity()) return;
    size_t want = pageNos_.capacity() + growStep_;
    pageNos_.reserve(want);
    entries_.reserve(want);
    growStep_ = std::min(growStep_ * 2, kMaxStep);
}

void TQdrSortedPageList::MaybeShrink() {
    if (pageNos_.capacity() - pageNos_.size() <= shrinkStep_) return;
    pageNos_.shrink_to_fit();
    entries_.shrink_to_fit();
    shrinkStep_ = std::min(shrinkStep_ * 2, kMaxStep);
}

void TQdrSortedPageList::Add(TQdrPage* page) {
    Grow();
    size_t i = LowerBound(page->PageNo());
    pageNos_.insert(pageNos_.begin() + std::ptrdiff_t(i), page->PageNo());
    entries_.insert(entries_.begin() + std::ptrdiff_t(i), Entry{page, ++useCounter_});
    page->List = this;
}

TQdrPage* TQdrSortedPageList::Remove(int32_t pageNo) {
    size_t i = LowerBound(pageNo);
    if (i >= pageNos_.size() || pageNos_[i] != pageNo) return nullptr;
    TQdrPage* page = entries_[i].Page;
    pageNos_.erase(pageNos_.begin() + std::ptrdiff_t(i));
    entries_.erase(entries_.begin() + std::ptrdiff_t(i));
    // A page that meanwhile belongs to another list keeps that list's pointer.
    if (page->List == this) page->List = nullptr;
    MaybeShrink();
    return page;
}

void TQdrSortedPageList::Touch(int32_t pageNo) {
    size_t i = LowerBound(pageNo);
    if (i < pageNos_.size() && pageNos_[i] == pageNo) entries_[i].LastUse = ++useCounter_;
}

TQdrPage* TQdrSortedPageList::LeastRecentlyUnused() const {
    const Entry* best = nullptr;
    // Pages in use are skipped; with stamps 5, 3 and 9 the entry stamped 3 wins. Null means that
    // the list is empty or every page is in use.
    for (const Entry& e : entries_)
        if (e.Page->UseCount == 0 && (!best || e.LastUse < best->LastUse)) best = &e;
    return best ? best->Page : nullptr;
}

void TQdrSortedPageList::Clear() {
    for (Entry& e : entries_)
        if (e.Page->List == this) e.Page->List = nullptr;
    pageNos_.clear();
    entries_.clear();
}

}  // namespace traxel
