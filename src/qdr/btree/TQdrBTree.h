#pragma once
// The B+-tree shared by table indexes and the page-number trees: descent,
// insert with page splits, delete with page merges, and cursor movement
// along a key path. Pages are type 12 and reached through the page manager
// in the caller's session; the root page never moves, so the number stored
// in the table's definitions stays valid for the tree's whole life.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/ByteIO.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/btree/TQdrBTreeKeyRef.h"
#include "qdr/btree/TQdrBTreePage.h"
#include "qdr/btree/TQdrIndexReadCache.h"
#include "qdr/file/TQdrPageManager.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

// One level of a path from the root to a leaf entry: the page, the entry
// position in it and the page's entry count when the path was taken.
struct TQdrKeyPathItem {
    int32_t PageNo = kNoPage;
    int Position = -1;
    int Count = 0;
};

// The levels of a path, kept in place: a descent never goes deeper than
// kMaxDepth (it fails before), and every index change of a post takes a
// path, so they are not worth a heap block each.
class TQdrKeyPathItems {
public:
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void clear() { size_ = 0; }
    void push_back(const TQdrKeyPathItem& item) {
        if (size_ >= items_.size()) throw EQdrException(qdrerr::kIndexInvalidPageDescend);
        items_[size_++] = item;
    }
    void pop_back() {
        if (size_ > 0) --size_;
    }
    TQdrKeyPathItem& back() { return items_[size_ - 1]; }
    const TQdrKeyPathItem& back() const { return items_[size_ - 1]; }
    TQdrKeyPathItem& operator[](size_t i) { return items_[i]; }
    const TQdrKeyPathItem& operator[](size_t i) const { return items_[i]; }

private:
    std::array<TQdrKeyPathItem, size_t(qdrbtree::kMaxDepth) + 1> items_;
    size_t size_ = 0;
};

// A cursor position in a tree (root first, leaf last).
class TQdrKeyPath {
public:
    TQdrKeyPathItems Items;
    bool IsEmpty() const { return Items.empty(); }
    const TQdrKeyPathItem& Leaf() const { return Items.back(); }
    void Clear() { Items.clear(); }
};

enum class TQdrSearchMode {
    smExact,      // the leftmost equal entry
    smBelow,      // the nearest entry below the key
    smAtOrAbove,  // the nearest entry at or above the key
    smAbove,      // the first entry above the key
    smAtOrBelow,  // the last entry at or below the key
};

class TQdrBTree {
public:
    TQdrBTree(TQdrPageManager& pageManager, const TQdrBTreeKeyRef& keys, int32_t root = kNoPage);

    int32_t Root() const { return root_; }
    void SetRoot(int32_t root) {
        root_ = root;
        ForgetReads();
    }
    // Where lowest entries read to place duplicate keys, and the last leaf
    // that ascending keys go to, are kept (none: always read). A delete,
    // an emptied or dropped tree, a value overwritten or a new root
    // empties it.
    void UseReadCache(TQdrIndexReadCache* cache) { cache_ = cache; }
    TQdrPageManager& PageManager() const { return pm_; }
    const TQdrBTreeKeyRef& Keys() const { return keys_; }
    int LeafEntrySize() const { return keys_.KeySize() + keys_.LeafValueSize(); }
    int NodeEntrySize() const { return keys_.KeySize() + qdrbtree::kChildSize; }

    // A new empty root leaf; becomes this tree's root.
    int32_t CreateRoot(int32_t session);

    // Inserts key + value at its place (search.Key and search.Value needed).
    void Insert(int32_t session, const TQdrSearchKey& search);
    // Removes the entry equal to search (key and value); false if absent.
    bool Delete(int32_t session, const TQdrSearchKey& search);
    // The leaf entry equal to search (key, and value for duplicate keys),
    // in its leaf held for a change (noted for the session's savepoint):
    // one descent, where Find, ReadEntry and WriteValue take the leaf
    // again each. False when there is none (leaf then released).
    bool FindForChange(int32_t session, const TQdrSearchKey& search, TQdrPageHolder& leaf, int& position);

    bool Find(int32_t session, const TQdrSearchKey& search, TQdrSearchMode mode, TQdrKeyPath& path) const;
    bool First(int32_t session, TQdrKeyPath& path) const;
    bool Last(int32_t session, TQdrKeyPath& path) const;
    // Move to the next / previous leaf entry; false (path unchanged) at the end.
    bool Next(int32_t session, TQdrKeyPath& path) const;
    bool Prior(int32_t session, TQdrKeyPath& path) const;

    // The leaf entry at the path: key followed by the leaf value.
    Bytes ReadEntry(int32_t session, const TQdrKeyPath& path) const;
    // Overwrites the leaf value of the entry at the path (order unchanged).
    void WriteValue(int32_t session, const TQdrKeyPath& path, const uint8_t* value);

    // Deletes every page but the root and makes the root an empty leaf.
    void Empty(int32_t session);
    // Deletes every page including the root; the root becomes -1.
    void Drop(int32_t session);

    // Fetches a tree page of this tree, checked against the key layout.
    TQdrPageHolder Fetch(int32_t session, int32_t pageNo) const;
    // The same for a page this operation only reads (a descent's nodes, a
    // walk, a search, a scan): a savepoint does not copy it. Every change
    // takes its page with Fetch (or notes it) before it changes it.
    TQdrPageHolder FetchToRead(int32_t session, int32_t pageNo) const;

private:
    enum class Descent { Place, Lowest, Highest };

    void CheckRoot() const;
    int32_t ChildAt(const TQdrBTreePage& p, int i) const;
    int ChooseChild(int32_t session, const TQdrBTreePage& p, const TQdrSearchKey& s, Descent kind) const;
    std::optional<Bytes> LowestEntry(int32_t session, int32_t pageNo) const;
    // Whether (key, value) s is at or above the lowest entry under the
    // child; false also when the child is empty.
    bool AtOrAboveLowest(int32_t session, const TQdrSearchKey& s, int32_t childPageNo) const;
    void ForgetReads() const;
    // leaf: when given, receives the leaf page still held, so the caller
    // works on it without fetching it again.
    void Descend(int32_t session, const TQdrSearchKey& s, Descent kind, TQdrKeyPath& path,
                 TQdrPageHolder* leaf = nullptr) const;
    // Pushes the path from pageNo down its first (or last) entries; returns
    // whether the leaf reached has an entry.
    bool DescendEdge(int32_t session, int32_t pageNo, bool last, TQdrKeyPath& path) const;
    // Next (backward false) or Prior (backward true).
    bool Step(int32_t session, TQdrKeyPath& path, bool backward) const;
    // Position of the first leaf entry that is above (or, lower: at or above) s.
    int LeafPosition(int32_t session, const TQdrBTreePage& p, const TQdrSearchKey& s, bool lower) const;

    // Puts the leaf entry of search at the end of the tree's last leaf when
    // the read cache knows that leaf and the key belongs there; false when
    // the caller must descend.
    bool AppendToLastLeaf(int32_t session, const TQdrSearchKey& search, const uint8_t* entry);
    // page: the page of that level when the caller already holds it.
    void InsertIntoPage(int32_t session, const TQdrKeyPath& path, size_t level, int pos, const uint8_t* entry,
                        int entrySize, TQdrPageHolder page = TQdrPageHolder());
    void SplitRoot(int32_t session, TQdrPageHolder& root, const Bytes& all, int n);
    void SplitPage(int32_t session, const TQdrKeyPath& path, size_t level, TQdrPageHolder& page, const Bytes& all,
                   int n);
    void RemoveFromPage(int32_t session, const TQdrKeyPath& path, size_t level, int pos);
    void CheckUnderflow(int32_t session, const TQdrKeyPath& path, size_t level);
    bool TryMerge(int32_t session, const TQdrKeyPath& path, size_t level, TQdrPageHolder& page);
    void SetSibling(int32_t session, int32_t pageNo, bool prev, int32_t value);
    void CollectPages(int32_t session, std::vector<int32_t>& pages) const;

    TQdrPageManager& pm_;
    const TQdrBTreeKeyRef& keys_;
    int32_t root_;
    TQdrIndexReadCache* cache_ = nullptr;
};

}  // namespace traxel
