#include "qdr/btree/TQdrBTree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>

#include "qdr/errors/EQdrException.h"

namespace traxel {

using namespace qdrbtree;

namespace {

// Leaf entries up to this size are built on the stack.
constexpr int kInlineEntrySize = 256;

const uint8_t* EntryAt(const TQdrBTreePage& p, int i, int entrySize) { return p.Entries() + size_t(i) * size_t(entrySize); }

}  // namespace

TQdrBTree::TQdrBTree(TQdrPageManager& pageManager, const TQdrBTreeKeyRef& keys, int32_t root)
    : pm_(pageManager), keys_(keys), root_(root) {}

void TQdrBTree::CheckRoot() const {
    if (root_ < 0) throw EQdrException(qdrerr::kIndexRootMissing);
}

TQdrPageHolder TQdrBTree::Fetch(int32_t session, int32_t pageNo) const {
    if (pageNo < 0) throw EQdrException(qdrerr::kIndexInvalidPageFetch);
    TQdrPageHolder h(pm_.GetPage(session, pageNo, true, ptTableIndex));
    TQdrBTreePage(h.Get()).Validate(keys_.KeySize(), keys_.LeafValueSize());
    return h;
}

TQdrPageHolder TQdrBTree::FetchToRead(int32_t session, int32_t pageNo) const {
    if (pageNo < 0) throw EQdrException(qdrerr::kIndexInvalidPageFetch);
    TQdrPageHolder h(pm_.GetPageToRead(session, pageNo, ptTableIndex));
    TQdrBTreePage(h.Get()).Validate(keys_.KeySize(), keys_.LeafValueSize());
    return h;
}

int32_t TQdrBTree::CreateRoot(int32_t session) {
    ForgetReads();
    TQdrPageHolder h(pm_.NewPage(session, ptTableIndex));
    TQdrBTreePage(h.Get()).Init(true, true, true, keys_.KeySize());
    h->MarkDirty();
    root_ = h->PageNo();
    return root_;
}

int32_t TQdrBTree::ChildAt(const TQdrBTreePage& p, int i) const {
    return le::getI32(EntryAt(p, i, NodeEntrySize()) + keys_.KeySize());
}

// The first leaf entry under pageNo (none when that leaf is empty).
std::optional<Bytes> TQdrBTree::LowestEntry(int32_t session, int32_t pageNo) const {
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        TQdrPageHolder h = FetchToRead(session, pageNo);
        TQdrBTreePage p(h.Get());
        if (p.EntryCount() == 0) return std::nullopt;
        if (p.IsLeaf()) {
            const uint8_t* e = EntryAt(p, 0, LeafEntrySize());
            return Bytes(e, e + LeafEntrySize());
        }
        pageNo = ChildAt(p, 0);
    }
    throw EQdrException(qdrerr::kIndexInvalidPageLowest);
}

// At a node the search goes to the child of the last entry whose key is not
// above the searched key (Lowest: below it); entry 0 stands for "lower than
// anything" and is never compared. With duplicate keys an equal separator
// only says that its child starts with that key: the child's lowest entry
// decides whether the searched (key, value) belongs there or further left.
int TQdrBTree::ChooseChild(int32_t session, const TQdrBTreePage& p, const TQdrSearchKey& s, Descent kind) const {
    const int es = NodeEntrySize();
    int lo = 1, hi = p.EntryCount() - 1, found = 0;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = keys_.CompareEntry(session, s, EntryAt(p, mid, es), nullptr);
        bool goesRight = kind == Descent::Lowest ? c > 0 : c >= 0;
        if (goesRight) {
            found = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (kind != Descent::Place || !keys_.HasDuplicateKeys() || !s.Value) return found;
    if (found == 0 || keys_.CompareEntry(session, s, EntryAt(p, found, es), nullptr) != 0) return found;
    // Separators equal to the key (their stored keys: a truncated prefix
    // is all they have) only say that their children start with it. The
    // (key, value) belongs in the last of those children whose lowest
    // entry it is at or above, or in the child before them. Most often it
    // is the last one: a new record comes after its equals.
    if (AtOrAboveLowest(session, s, ChildAt(p, found))) return found;
    lo = 1;
    hi = found - 1;
    int first = found;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (keys_.CompareEntry(session, s, EntryAt(p, mid, es), nullptr) == 0) {
            first = mid;
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    // The children's lowest entries rise from left to right: the last
    // child the key is at or above is found by halving, not by stepping.
    int chosen = first - 1;
    lo = first;
    hi = found - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        if (AtOrAboveLowest(session, s, ChildAt(p, mid))) {
            chosen = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return chosen;
}

bool TQdrBTree::AtOrAboveLowest(int32_t session, const TQdrSearchKey& s, int32_t childPageNo) const {
    const int ks = keys_.KeySize();
    if (const Bytes* known = cache_ ? cache_->FindLowest(session, childPageNo) : nullptr)
        return keys_.CompareEntry(session, s, known->data(), known->data() + ks) >= 0;
    std::optional<Bytes> low = LowestEntry(session, childPageNo);
    // An empty child takes any key.
    if (!low) return true;
    if (cache_) cache_->StoreLowest(session, childPageNo, *low);
    return keys_.CompareEntry(session, s, low->data(), low->data() + ks) >= 0;
}

void TQdrBTree::ForgetReads() const {
    if (cache_) cache_->Clear();
}

void TQdrBTree::Descend(int32_t session, const TQdrSearchKey& s, Descent kind, TQdrKeyPath& path,
                        TQdrPageHolder* leaf) const {
    CheckRoot();
    path.Clear();
    int32_t pageNo = root_;
    // The nodes on the way are only read here: a change that reaches one
    // (a split) takes it again. The leaf handed out is the page the caller
    // changes, noted before it does.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        TQdrPageHolder h = FetchToRead(session, pageNo);
        TQdrBTreePage p(h.Get());
        if (p.IsLeaf()) {
            path.Items.push_back({pageNo, -1, p.EntryCount()});
            if (leaf) {
                pm_.NoteForChange(session, h.Get());
                *leaf = std::move(h);
            }
            return;
        }
        if (p.EntryCount() == 0) throw EQdrException(qdrerr::kIndexPageEmptyDescend);
        int i = ChooseChild(session, p, s, kind);
        path.Items.push_back({pageNo, i, p.EntryCount()});
        pageNo = ChildAt(p, i);
    }
    throw EQdrException(qdrerr::kIndexInvalidPageDescend);
}

bool TQdrBTree::DescendEdge(int32_t session, int32_t pageNo, bool last, TQdrKeyPath& path) const {
    while (true) {
        if (path.Items.size() >= size_t(kMaxDepth)) throw EQdrException(qdrerr::kIndexInvalidPageEdge);
        TQdrPageHolder h = FetchToRead(session, pageNo);
        TQdrBTreePage p(h.Get());
        int n = p.EntryCount();
        if (p.IsLeaf()) {
            path.Items.push_back({pageNo, last ? n - 1 : (n ? 0 : -1), n});
            return n > 0;
        }
        if (n == 0) throw EQdrException(qdrerr::kIndexPageEmptyEdge);
        int i = last ? n - 1 : 0;
        path.Items.push_back({pageNo, i, n});
        pageNo = ChildAt(p, i);
    }
}

int TQdrBTree::LeafPosition(int32_t session, const TQdrBTreePage& p, const TQdrSearchKey& s, bool lower) const {
    const int es = LeafEntrySize();
    const int ks = keys_.KeySize();
    int lo = 0, hi = p.EntryCount();
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        const uint8_t* e = EntryAt(p, mid, es);
        int c = keys_.CompareEntry(session, s, e, e + ks);
        if (lower ? c > 0 : c >= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// ---- insert ----------------------------------------------------------------

void TQdrBTree::Insert(int32_t session, const TQdrSearchKey& search) {
    // Entries of ordinary keys are laid out on the stack.
    std::array<uint8_t, kInlineEntrySize> inlineEntry;
    Bytes longEntry;
    uint8_t* entry = inlineEntry.data();
    if (LeafEntrySize() > int(inlineEntry.size())) {
        longEntry.resize(size_t(LeafEntrySize()));
        entry = longEntry.data();
    }
    std::memcpy(entry, search.Key, size_t(keys_.KeySize()));
    std::memcpy(entry + keys_.KeySize(), search.Value, size_t(keys_.LeafValueSize()));
    if (AppendToLastLeaf(session, search, entry)) return;

    TQdrKeyPath path;
    TQdrPageHolder leaf;
    Descend(session, search, Descent::Place, path, &leaf);
    TQdrBTreePage p(leaf.Get());
    const int pos = LeafPosition(session, p, search, false);
    // A new first entry of the leaf is the new lowest entry of every
    // subtree whose leftmost leaf this is; all of them lie on the path.
    if (pos == 0 && cache_)
        for (size_t i = 0; i < path.Items.size(); ++i) cache_->ForgetLowest(path.Items[i].PageNo);
    // Only a key that went to the end of the last leaf makes the next key
    // try that leaf first: keys in no order do not pay for the try.
    if (cache_)
        cache_->NoteLastLeaf(session,
                             p.NextPageNo() == kNoPage && pos == p.EntryCount() ? path.Leaf().PageNo : kNoPage);
    InsertIntoPage(session, path, path.Items.size() - 1, pos, entry, LeafEntrySize(), std::move(leaf));
}

// Keys that come in ascending order (a counter, records copied in key
// order) all land at the end of the last leaf. A key at or above that
// leaf's last entry is at or above every separator on the way down as well
// (each is the lowest key of a subtree the leaf closes), so a descent would
// end at the same place: the entry goes there directly while the leaf has
// room. A full leaf takes the descent, whose path the split needs.
bool TQdrBTree::AppendToLastLeaf(int32_t session, const TQdrSearchKey& search, const uint8_t* entry) {
    const int32_t pageNo = cache_ ? cache_->LastLeaf(session) : kNoPage;
    if (pageNo == kNoPage) return false;
    TQdrPageHolder h = FetchToRead(session, pageNo);
    TQdrBTreePage p(h.Get());
    const int es = LeafEntrySize();
    const int n = p.EntryCount();
    // A split or a new root since the leaf was noted shows here: the page
    // has a right neighbour or is no longer a leaf.
    if (!p.IsLeaf() || p.NextPageNo() != kNoPage || n == 0 ||
        n >= TQdrBTreePage::Capacity(p.DataSize(), es, p.ExtraHeaderSize()))
        return false;
    const uint8_t* last = EntryAt(p, n - 1, es);
    if (keys_.CompareEntry(session, search, last, last + keys_.KeySize()) < 0) {
        cache_->NoteLastLeaf(session, kNoPage);
        return false;
    }
    pm_.NoteForChange(session, h.Get());
    std::memcpy(p.Entries() + size_t(n) * es, entry, size_t(es));
    p.SetEntryCount(n + 1);
    h->MarkDirty();
    return true;
}

// Inserts the entry at pos; a page without room for it is split, the new
// entry included, and the split goes up to the parent as a new separator.
void TQdrBTree::InsertIntoPage(int32_t session, const TQdrKeyPath& path, size_t level, int pos, const uint8_t* entry,
                               int entrySize, TQdrPageHolder page) {
    TQdrPageHolder h = page ? std::move(page) : Fetch(session, path.Items[level].PageNo);
    TQdrBTreePage p(h.Get());
    const int es = entrySize;
    const int n = p.EntryCount();
    if (p.EntrySize(keys_.LeafValueSize()) != es || pos < 0 || pos > n)
        throw EQdrException(qdrerr::kIndexInvalidPositionInsert);
    uint8_t* base = p.Entries();
    if (n < TQdrBTreePage::Capacity(p.DataSize(), es, p.ExtraHeaderSize())) {
        std::memmove(base + size_t(pos + 1) * es, base + size_t(pos) * es, size_t(n - pos) * es);
        std::memcpy(base + size_t(pos) * es, entry, size_t(es));
        p.SetEntryCount(n + 1);
        h->MarkDirty();
        return;
    }
    // The page is full: lay out all n + 1 entries in memory, then split.
    Bytes all(size_t(n + 1) * es);
    std::memcpy(all.data(), base, size_t(pos) * es);
    std::memcpy(all.data() + size_t(pos) * es, entry, size_t(es));
    std::memcpy(all.data() + size_t(pos + 1) * es, base + size_t(pos) * es, size_t(n - pos) * es);
    if (level == 0)
        SplitRoot(session, h, all, n + 1);
    else
        SplitPage(session, path, level, h, all, n + 1);
}

// The root keeps its page number: its entries move into two new pages and
// it becomes a node with exactly two entries pointing at them.
void TQdrBTree::SplitRoot(int32_t session, TQdrPageHolder& root, const Bytes& all, int n) {
    TQdrBTreePage r(root.Get());
    const bool leaf = r.IsLeaf();
    const int ks = keys_.KeySize();
    const int es = int(all.size()) / n;
    const int half = n / 2;
    TQdrPageHolder ha(pm_.NewPage(session, ptTableIndex));
    TQdrPageHolder hb(pm_.NewPage(session, ptTableIndex));
    TQdrBTreePage a(ha.Get()), b(hb.Get());
    a.Init(false, leaf, false, ks);
    b.Init(false, leaf, false, ks);
    std::memcpy(a.Entries(), all.data(), size_t(half) * es);
    a.SetEntryCount(half);
    std::memcpy(b.Entries(), all.data() + size_t(half) * es, size_t(n - half) * es);
    b.SetEntryCount(n - half);
    a.SetNextPageNo(b.PageNo());
    b.SetPrevPageNo(a.PageNo());
    Bytes separator(b.Entries(), b.Entries() + ks);
    if (!leaf) std::memset(b.Entries(), 0, size_t(ks));

    r.SetIsLeaf(false);
    const int nes = NodeEntrySize();
    uint8_t* e = r.Entries();
    std::memset(e, 0, size_t(ks));
    le::put32(e + ks, uint32_t(a.PageNo()));
    std::memcpy(e + nes, separator.data(), size_t(ks));
    le::put32(e + nes + ks, uint32_t(b.PageNo()));
    r.SetEntryCount(2);
    root->MarkDirty();
    ha->MarkDirty();
    hb->MarkDirty();
}

// The upper half (from n div 2) moves to a new page linked after the old one;
// its first key goes up as the separator. A node page's new first entry
// gets the zero key, as the first entry of every node page has.
void TQdrBTree::SplitPage(int32_t session, const TQdrKeyPath& path, size_t level, TQdrPageHolder& page,
                          const Bytes& all, int n) {
    TQdrBTreePage p(page.Get());
    const int ks = keys_.KeySize();
    const int es = int(all.size()) / n;
    const int half = n / 2;
    TQdrPageHolder hn(pm_.NewPage(session, ptTableIndex));
    TQdrBTreePage np(hn.Get());
    np.Init(false, p.IsLeaf(), false, ks);
    std::memcpy(np.Entries(), all.data() + size_t(half) * es, size_t(n - half) * es);
    np.SetEntryCount(n - half);
    std::memcpy(p.Entries(), all.data(), size_t(half) * es);
    p.SetEntryCount(half);

    const int32_t oldNext = p.NextPageNo();
    np.SetPrevPageNo(p.PageNo());
    np.SetNextPageNo(oldNext);
    p.SetNextPageNo(np.PageNo());
    if (oldNext != kNoPage) SetSibling(session, oldNext, true, np.PageNo());

    Bytes separator(static_cast<size_t>(NodeEntrySize()));
    std::memcpy(separator.data(), np.Entries(), size_t(ks));
    le::put32(separator.data() + ks, uint32_t(np.PageNo()));
    if (!p.IsLeaf()) std::memset(np.Entries(), 0, size_t(ks));
    page->MarkDirty();
    hn->MarkDirty();
    page.Reset();
    hn.Reset();
    InsertIntoPage(session, path, level - 1, path.Items[level - 1].Position + 1, separator.data(),
                   int(separator.size()));
}

void TQdrBTree::SetSibling(int32_t session, int32_t pageNo, bool prev, int32_t value) {
    TQdrPageHolder h = Fetch(session, pageNo);
    TQdrBTreePage p(h.Get());
    if (prev)
        p.SetPrevPageNo(value);
    else
        p.SetNextPageNo(value);
    h->MarkDirty();
}

// ---- delete ----------------------------------------------------------------

bool TQdrBTree::Delete(int32_t session, const TQdrSearchKey& search) {
    // Once the entry is gone its record identifier may name other values,
    // and merges change lowest entries: nothing read before or during the
    // delete stays, whatever its outcome.
    ForgetReads();
    struct ForgetAtEnd {
        const TQdrBTree& tree;
        ~ForgetAtEnd() { tree.ForgetReads(); }
    } forgetAtEnd{*this};
    TQdrKeyPath path;
    Descend(session, search, Descent::Place, path);
    int pos;
    {
        TQdrPageHolder h = FetchToRead(session, path.Leaf().PageNo);
        TQdrBTreePage p(h.Get());
        pos = LeafPosition(session, p, search, true);
        if (pos >= p.EntryCount()) return false;
        const uint8_t* e = EntryAt(p, pos, LeafEntrySize());
        if (keys_.CompareEntry(session, search, e, e + keys_.KeySize()) != 0) return false;
    }
    RemoveFromPage(session, path, path.Items.size() - 1, pos);
    return true;
}

bool TQdrBTree::FindForChange(int32_t session, const TQdrSearchKey& search, TQdrPageHolder& leaf, int& position) {
    TQdrKeyPath path;
    Descend(session, search, Descent::Place, path, &leaf);
    TQdrBTreePage p(leaf.Get());
    position = LeafPosition(session, p, search, true);
    if (position < p.EntryCount()) {
        const uint8_t* e = EntryAt(p, position, LeafEntrySize());
        if (keys_.CompareEntry(session, search, e, e + keys_.KeySize()) == 0) return true;
    }
    leaf.Reset();
    return false;
}

void TQdrBTree::RemoveFromPage(int32_t session, const TQdrKeyPath& path, size_t level, int pos) {
    TQdrPageHolder h = Fetch(session, path.Items[level].PageNo);
    TQdrBTreePage p(h.Get());
    const int n = p.EntryCount();
    if (pos < 0 || pos >= n) throw EQdrException(qdrerr::kIndexInvalidPositionRemove);
    const int es = p.EntrySize(keys_.LeafValueSize());
    uint8_t* base = p.Entries();
    std::memmove(base + size_t(pos) * es, base + size_t(pos + 1) * es, size_t(n - pos - 1) * es);
    p.SetEntryCount(n - 1);
    h->MarkDirty();
    h.Reset();
    CheckUnderflow(session, path, level);
}

// A page other than the root that is less than half full is merged with a
// sibling under its parent.
void TQdrBTree::CheckUnderflow(int32_t session, const TQdrKeyPath& path, size_t level) {
    if (level == 0) return;
    TQdrPageHolder h = Fetch(session, path.Items[level].PageNo);
    TQdrBTreePage p(h.Get());
    const int es = p.EntrySize(keys_.LeafValueSize());
    if (p.EntryCount() * es >= (p.DataSize() - p.ExtraHeaderSize() - kHeaderSize) / 2) return;
    TryMerge(session, path, level, h);
}

// Merges the page into its previous sibling, else into its next one, when
// both fit into one page. A node page's zero first key gets its separator
// back first; the parent keeps the lower separator and loses one entry.
bool TQdrBTree::TryMerge(int32_t session, const TQdrKeyPath& path, size_t level, TQdrPageHolder& h) {
    TQdrBTreePage p(h.Get());
    const int ks = keys_.KeySize();
    const int es = p.EntrySize(keys_.LeafValueSize());
    const int n = p.EntryCount();
    const int ppos = path.Items[level - 1].Position;
    TQdrPageHolder ph = Fetch(session, path.Items[level - 1].PageNo);
    TQdrBTreePage parent(ph.Get());
    const int pn = parent.EntryCount();
    const int nes = NodeEntrySize();
    if (parent.IsLeaf() || ppos < 0 || ppos >= pn || ChildAt(parent, ppos) != p.PageNo())
        throw EQdrException(qdrerr::kInternalIndexError);
    auto fits = [&](const TQdrBTreePage& s) {
        return s.IsLeaf() == p.IsLeaf() && (n + s.EntryCount()) * es + kHeaderSize + s.ExtraHeaderSize() < s.DataSize();
    };
    const int32_t self = p.PageNo();
    if (ppos > 0) {
        TQdrPageHolder sh = Fetch(session, ChildAt(parent, ppos - 1));
        TQdrBTreePage prev(sh.Get());
        if (fits(prev)) {
            if (!p.IsLeaf() && n > 0) std::memcpy(p.Entries(), EntryAt(parent, ppos, nes), size_t(ks));
            std::memcpy(prev.Entries() + size_t(prev.EntryCount()) * es, p.Entries(), size_t(n) * es);
            prev.SetEntryCount(prev.EntryCount() + n);
            const int32_t next = p.NextPageNo();
            prev.SetNextPageNo(next);
            sh->MarkDirty();
            h.Reset();
            sh.Reset();
            ph.Reset();
            if (next != kNoPage) SetSibling(session, next, true, prev.PageNo());
            pm_.DeletePage(session, self);
            RemoveFromPage(session, path, level - 1, ppos);
            return true;
        }
    }
    if (ppos + 1 < pn) {
        TQdrPageHolder sh = Fetch(session, ChildAt(parent, ppos + 1));
        TQdrBTreePage next(sh.Get());
        if (fits(next)) {
            const int m = next.EntryCount();
            if (!next.IsLeaf() && m > 0) std::memcpy(next.Entries(), EntryAt(parent, ppos + 1, nes), size_t(ks));
            std::memmove(next.Entries() + size_t(n) * es, next.Entries(), size_t(m) * es);
            std::memcpy(next.Entries(), p.Entries(), size_t(n) * es);
            next.SetEntryCount(m + n);
            const int32_t prevNo = p.PrevPageNo();
            next.SetPrevPageNo(prevNo);
            // The surviving parent entry keeps the lower separator.
            le::put32(parent.Entries() + size_t(ppos) * nes + ks, uint32_t(next.PageNo()));
            std::memmove(parent.Entries() + size_t(ppos + 1) * nes, parent.Entries() + size_t(ppos + 2) * nes,
                         size_t(pn - ppos - 2) * nes);
            parent.SetEntryCount(pn - 1);
            ph->MarkDirty();
            sh->MarkDirty();
            const int32_t nextNo = next.PageNo();
            h.Reset();
            sh.Reset();
            ph.Reset();
            if (prevNo != kNoPage) SetSibling(session, prevNo, false, nextNo);
            pm_.DeletePage(session, self);
            // The parent lost an entry: it may now be under half full itself.
            CheckUnderflow(session, path, level - 1);
            return true;
        }
    }
    return false;
}

}  // namespace traxel

namespace traxel {

using namespace qdrbtree;

// ---- cursor movement -------------------------------------------------------

bool TQdrBTree::First(int32_t session, TQdrKeyPath& path) const {
    CheckRoot();
    TQdrKeyPath p;
    if (!DescendEdge(session, root_, false, p) && !Next(session, p)) return false;
    path = std::move(p);
    return true;
}

bool TQdrBTree::Last(int32_t session, TQdrKeyPath& path) const {
    CheckRoot();
    TQdrKeyPath p;
    if (!DescendEdge(session, root_, true, p) && !Prior(session, p)) return false;
    path = std::move(p);
    return true;
}

bool TQdrBTree::Next(int32_t session, TQdrKeyPath& path) const { return Step(session, path, false); }

bool TQdrBTree::Prior(int32_t session, TQdrKeyPath& path) const { return Step(session, path, true); }

// Steps within the leaf; at its end climbs to the lowest level that has a
// further entry, steps there and descends along first entries (last entries
// going backward). Empty leaves are passed over.
bool TQdrBTree::Step(int32_t session, TQdrKeyPath& path, bool backward) const {
    if (path.IsEmpty()) return false;
    // Moves the item one entry on when that entry exists. Forward, a
    // position before the first entry (-1) steps onto it.
    auto stepWithin = [backward](TQdrKeyPathItem& item) {
        const int to = backward ? item.Position - 1 : item.Position + 1;
        if (to >= item.Count || (backward && to < 0)) return false;
        item.Position = to;
        return true;
    };
    TQdrKeyPath p = path;
    while (true) {
        {
            TQdrKeyPathItem& leaf = p.Items.back();
            TQdrPageHolder h = FetchToRead(session, leaf.PageNo);
            TQdrBTreePage page(h.Get());
            if (!page.IsLeaf())
                throw EQdrException(backward ? qdrerr::kIndexInvalidPositionPrior : qdrerr::kIndexInvalidPositionNext);
            leaf.Count = page.EntryCount();
            // A position past the end (the leaf lost entries) steps back
            // onto the last entry.
            if (backward && leaf.Position > leaf.Count) leaf.Position = leaf.Count;
            if (stepWithin(leaf)) {
                path = std::move(p);
                return true;
            }
        }
        p.Items.pop_back();
        int32_t child = kNoPage;
        while (!p.IsEmpty()) {
            TQdrKeyPathItem& item = p.Items.back();
            TQdrPageHolder h = FetchToRead(session, item.PageNo);
            TQdrBTreePage page(h.Get());
            item.Count = page.EntryCount();
            if (!page.IsLeaf() && stepWithin(item)) {
                child = ChildAt(page, item.Position);
                break;
            }
            p.Items.pop_back();
        }
        if (p.IsEmpty()) return false;
        if (DescendEdge(session, child, backward, p)) {
            path = std::move(p);
            return true;
        }
    }
}

bool TQdrBTree::Find(int32_t session, const TQdrSearchKey& s, TQdrSearchMode mode, TQdrKeyPath& path) const {
    const bool upward = mode == TQdrSearchMode::smExact || mode == TQdrSearchMode::smAtOrAbove ||
                        mode == TQdrSearchMode::smAbove;
    // Entries at or above the key: descend left of equal separators; entries
    // at or below it: descend right of them.
    const bool lowerSide = mode == TQdrSearchMode::smExact || mode == TQdrSearchMode::smAtOrAbove ||
                           mode == TQdrSearchMode::smBelow;
    TQdrKeyPath p;
    Descend(session, s, lowerSide ? Descent::Lowest : Descent::Highest, p);
    {
        TQdrPageHolder h = FetchToRead(session, p.Leaf().PageNo);
        int pos = LeafPosition(session, TQdrBTreePage(h.Get()), s, lowerSide);
        p.Items.back().Position = upward ? pos - 1 : pos;
    }
    // The leaf position now sits just before the wanted entry (upward) or
    // just after it (downward); one step lands on it, crossing leaves.
    bool ok = upward ? Next(session, p) : Prior(session, p);
    if (!ok) return false;
    if (mode == TQdrSearchMode::smExact) {
        Bytes e = ReadEntry(session, p);
        TQdrSearchKey keyOnly{s.Key, nullptr, s.FullKey};
        if (keys_.CompareEntry(session, keyOnly, e.data(), e.data() + keys_.KeySize()) != 0) return false;
    }
    path = std::move(p);
    return true;
}

Bytes TQdrBTree::ReadEntry(int32_t session, const TQdrKeyPath& path) const {
    if (path.IsEmpty()) throw EQdrException(qdrerr::kIndexInvalidPositionRead);
    TQdrPageHolder h = FetchToRead(session, path.Leaf().PageNo);
    TQdrBTreePage p(h.Get());
    int pos = path.Leaf().Position;
    if (!p.IsLeaf() || pos < 0 || pos >= p.EntryCount()) throw EQdrException(qdrerr::kIndexInvalidPositionRead);
    const uint8_t* e = EntryAt(p, pos, LeafEntrySize());
    return Bytes(e, e + LeafEntrySize());
}

void TQdrBTree::WriteValue(int32_t session, const TQdrKeyPath& path, const uint8_t* value) {
    ForgetReads();
    if (path.IsEmpty()) throw EQdrException(qdrerr::kIndexInvalidPositionInsert);
    TQdrPageHolder h = Fetch(session, path.Leaf().PageNo);
    TQdrBTreePage p(h.Get());
    int pos = path.Leaf().Position;
    if (!p.IsLeaf() || pos < 0 || pos >= p.EntryCount()) throw EQdrException(qdrerr::kIndexInvalidPositionInsert);
    std::memcpy(p.Entries() + size_t(pos) * LeafEntrySize() + keys_.KeySize(), value, size_t(keys_.LeafValueSize()));
    h->MarkDirty();
}

// ---- empty and drop --------------------------------------------------------

// Every page below the root, each once (a damaged tree that names a page
// twice or loops back is still walked to an end).
void TQdrBTree::CollectPages(int32_t session, std::vector<int32_t>& pages) const {
    std::set<int32_t> seen{root_};
    std::vector<std::pair<int32_t, int>> stack{{root_, 0}};
    while (!stack.empty()) {
        auto [pageNo, depth] = stack.back();
        stack.pop_back();
        if (depth >= kMaxDepth) throw EQdrException(qdrerr::kIndexInvalidPageCollect);
        TQdrPageHolder h = FetchToRead(session, pageNo);
        TQdrBTreePage p(h.Get());
        if (p.IsLeaf()) continue;
        for (int i = 0; i < p.EntryCount(); ++i) {
            int32_t child = ChildAt(p, i);
            if (seen.insert(child).second) {
                pages.push_back(child);
                stack.push_back({child, depth + 1});
            }
        }
    }
}

void TQdrBTree::Empty(int32_t session) {
    ForgetReads();
    CheckRoot();
    std::vector<int32_t> pages;
    CollectPages(session, pages);
    for (int32_t pageNo : pages) pm_.DeletePage(session, pageNo);
    TQdrPageHolder h(pm_.GetPage(session, root_, true, ptTableIndex));
    TQdrBTreePage(h.Get()).Init(true, true, true, keys_.KeySize());
    h->MarkDirty();
}

void TQdrBTree::Drop(int32_t session) {
    ForgetReads();
    if (root_ < 0) return;
    std::vector<int32_t> pages;
    CollectPages(session, pages);
    for (int32_t pageNo : pages) pm_.DeletePage(session, pageNo);
    pm_.DeletePage(session, root_);
    root_ = kNoPage;
}

}  // namespace traxel
