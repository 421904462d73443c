#pragma once
// Page-number trees: one entry per page of a table (key int32 page number,
// leaf value uint16 counter), used to find record pages and shared BLOB
// pages with room, and to walk a table's record pages in page order.
// The record page index counts records per page; the BLOB page index counts
// the bytes used by entries of a shared BLOB page.
#include <cstdint>

#include "qdr/btree/TQdrBTree.h"

namespace traxel {

// A page the room scan found, with its page-index entry held where the scan
// read it. Once the caller has stored into the page, TakeRoom counts the
// amount in that entry in place: the entry AddOrIncrease would look for
// again with a second descent. Given up (or dropped) untaken, it changes
// nothing. Empty when the scan found no page.
class TQdrPageWithRoom {
public:
    int32_t PageNo() const { return pageNo_; }
    explicit operator bool() const { return pageNo_ != kNoPage; }
    void GiveUp() {
        leaf_.Reset();
        pageNo_ = kNoPage;
    }

private:
    friend class TQdrBTreePageIndex;
    TQdrPageHolder leaf_;
    int position_ = -1;
    int32_t pageNo_ = kNoPage;
};

class TQdrBTreePageIndex {
public:
    TQdrBTreePageIndex(TQdrPageManager& pageManager, int32_t root = kNoPage);
    virtual ~TQdrBTreePageIndex() = default;
    TQdrBTreePageIndex(const TQdrBTreePageIndex&) = delete;
    TQdrBTreePageIndex& operator=(const TQdrBTreePageIndex&) = delete;

    int32_t Root() const { return tree_.Root(); }
    void SetRoot(int32_t pageNo) { tree_.SetRoot(pageNo); }
    int32_t CreateRoot(int32_t session) { return tree_.CreateRoot(session); }
    TQdrBTree& Tree() { return tree_; }
    const TQdrBTree& Tree() const { return tree_; }

    bool First(int32_t session, TQdrKeyPath& path) const { return tree_.First(session, path); }
    bool Last(int32_t session, TQdrKeyPath& path) const { return tree_.Last(session, path); }
    bool Next(int32_t session, TQdrKeyPath& path) const { return tree_.Next(session, path); }
    bool Prior(int32_t session, TQdrKeyPath& path) const { return tree_.Prior(session, path); }
    bool Find(int32_t session, int32_t pageNo, TQdrKeyPath& path,
              TQdrSearchMode mode = TQdrSearchMode::smExact) const;

    // The entry at the path: its page number and its counter.
    int32_t GetPageNo(int32_t session, const TQdrKeyPath& path) const;
    uint16_t GetValue(int32_t session, const TQdrKeyPath& path) const;
    void SetValue(int32_t session, const TQdrKeyPath& path, uint16_t value);

    // Enters the page with value = amount, or adds amount to its value;
    // "Cannot add data item to page. Page is full" when that fails the
    // tree's room test.
    void AddOrIncrease(int32_t session, int32_t pageNo, int amount);
    // Decreases the page's value by amount (or sets it to newValue when
    // set is true) and removes the entry when it reaches 0. Returns the new
    // value; false-free: an absent page raises "Invalid page number".
    int DecreaseOrSet(int32_t session, int32_t pageNo, int amountOrValue, bool set = false);
    // A page whose entry passes the room test for needed more, looked for
    // among the entries of the last leaf (from the end), then of the first
    // leaf; -1 when none (the caller makes a new page).
    int32_t FindPageWithRoom(int32_t session, int needed) const;
    // The same page, its entry kept for TakeRoom.
    TQdrPageWithRoom FindRoom(int32_t session, int needed) const;
    // Adds amount to the found page's counter, as AddOrIncrease would, and
    // gives the entry back; the room is used up.
    void TakeRoom(int32_t session, TQdrPageWithRoom& room, int amount);

    void Empty(int32_t session) { tree_.Empty(session); }
    void Delete(int32_t session) { tree_.Drop(session); }

    // The room test: a page whose value is at most MostUsedWithRoom(needed)
    // takes needed more. Asked once per scan, so the scan compares each
    // entry with one number.
    virtual int MostUsedWithRoom(int needed) const = 0;
    bool HasRoom(int value, int needed) const { return value <= MostUsedWithRoom(needed); }

private:
    // Looks at up to as many entries as the starting leaf holds, moving
    // backwards or forwards; ended: the scan ran past the end of the tree.
    // The entry found stays held in `room`.
    void ScanForRoom(int32_t session, TQdrKeyPath& path, bool backwards, int needed, bool& ended,
                     TQdrPageWithRoom& room) const;
    // The counter change of AddOrIncrease on an entry in a leaf.
    void Increase(TQdrPage* leaf, int position, int amount);

private:
    TQdrPageKeyRef keys_;
    TQdrBTree tree_;
};

// Room test: the page's record count stays within RecordsPerPage.
class TQdrBTreeRecordPageIndex : public TQdrBTreePageIndex {
public:
    TQdrBTreeRecordPageIndex(TQdrPageManager& pageManager, int recordsPerPage, int32_t root = kNoPage)
        : TQdrBTreePageIndex(pageManager, root), recordsPerPage_(recordsPerPage) {}
    void SetRecordsPerPage(int r) { recordsPerPage_ = r; }
    int RecordsPerPage() const { return recordsPerPage_; }
    int MostUsedWithRoom(int needed) const override { return recordsPerPage_ - needed; }

private:
    int recordsPerPage_;
};

// Room test: used + needed stays below the page's data size less the
// 2-byte entry count.
class TQdrBTreeBlobPageIndex : public TQdrBTreePageIndex {
public:
    TQdrBTreeBlobPageIndex(TQdrPageManager& pageManager, int32_t root = kNoPage)
        : TQdrBTreePageIndex(pageManager, root) {}
    int MostUsedWithRoom(int needed) const override;
};

}  // namespace traxel
