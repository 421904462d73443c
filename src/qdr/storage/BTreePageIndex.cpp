/*
 * Keeps a B-tree that maps a page number to a 16-bit value and uses it to find a page with enough
 * room. Lookups yield a key path, through which the value is read or overwritten in place; inserts
 * and deletes go by key. HasRoom decides whether an amount still fits a page, both when a value
 * grows and when a page is sought.
 */
#include "qdr/storage/BTreePageIndex.h"

#include "qdr/storage/RecordErrors.h"

namespace traxel {

namespace {

struct PageEntry {
    uint8_t Key[TQdrPageKeyRef::kKeySize];
    uint8_t Value[TQdrPageKeyRef::kValueSize];
    explicit PageEntry(int32_t pageNo, uint16_t value = 0) {
        le::put32(Key, uint32_t(pageNo));
        le::put16(Value, value);
    }
    // The search key refers to this entry's own arrays, so the entry must stay alive while the key
    // is in use.
    TQdrSearchKey Search() const { return {Key, Value, nullptr}; }
};

}  // namespace

TQdrBTreePageIndex::TQdrBTreePageIndex(TQdrPageManager& pageManager, int32_t root)
    : tree_(pageManager, keys_, root) {}

bool TQdrBTreePageIndex::Find(int32_t session, int32_t pageNo, TQdrKeyPath& path, TQdrSearchMode mode) const {
    PageEntry e(pageNo);
    return tree_.Find(session, e.Search(), mode, path);
}

int32_t TQdrBTreePageIndex::GetPageNo(int32_t session, const TQdrKeyPath& path) const {
    return le::getI32(tree_.ReadEntry(session, path).data());
}

uint16_t TQdrBTreePageIndex::GetValue(int32_t session, const TQdrKeyPath& path) const {
    // The value lies directly behind the key in the entry's bytes.
    return le::get16(tree_.ReadEntry(session, path).data() + TQdrPageKeyRef::kKeySize);
}

void TQdrBTreePageIndex::SetValue(int32_t session, const TQdrKeyPath& path, uint16_t value) {
    uint8_t v[TQdrPageKeyRef::kValueSize];
    le::put16(v, value);
    tree_.WriteValue(session, path, v);
}

void TQdrBTreePageIndex::AddOrIncrease(int32_t session, int32_t pageNo, int amount) {
    TQdrKeyPath path;
    if (Find(session, pageNo, path)) {
        int value = GetValue(session, path);
        // The sum is formed as int, so it can be checked before it is cut to 16 bits: 65000 + 600
        // = 65600 exceeds 0xFFFF and is refused.
        if (!HasRoom(value, amount) || value + amount > 0xFFFF) throw EQdrException(qdrmsg::kPageFull, 20106);
        SetValue(session, path, uint16_t(value + amount));
        return;
    }
    // A new entry must start above zero, in line with DecreaseOrSet, which deletes an entry that
    // reaches zero.
    if (amount <= 0 || !HasRoom(0, amount) || amount > 0xFFFF) throw EQdrException(qdrmsg::kPageFull, 20106);
    PageEntry e(pageNo, uint16_t(amount));
    tree_.Insert(session, e.Search());
}

int TQdrBTreePageIndex::DecreaseOrSet(int32_t session, int32_t pageNo, int amountOrValue, bool set) {
    TQdrKeyPath path;
    if (!Find(session, pageNo, path)) throw EQdrException(qdrmsg::kInvalidPageNumber, 20104);
    // With a stored 30, decreasing by 10 writes and returns 20, while decreasing by 30 deletes the
    // entry and returns 0.
    int value = set ? amountOrValue : GetValue(session, path) - amountOrValue;
    if (value > 0) {
        SetValue(session, path, uint16_t(value));
        return value;
    }
    PageEntry e(pageNo);
    tree_.Delete(session, e.Search());
    return 0;
}

// Samples the index instead of scanning it: as many entries from the end as the last leaf holds,
// then as many from the start as the first leaf holds. With leaves of 40 and 25 entries at most 65
// are tested, so kNoPage does not prove that every page is full.
int32_t TQdrBTreePageIndex::FindPageWithRoom(int32_t session, int needed) const {
    TQdrKeyPath path;
    if (!Last(session, path)) return kNoPage;
    for (int budget = path.Leaf().Count; budget > 0; --budget) {
        Bytes e = tree_.ReadEntry(session, path);
        if (HasRoom(le::get16(e.data() + TQdrPageKeyRef::kKeySize), needed)) return le::getI32(e.data());
        // No earlier entry means the whole index has been tested, so the pass from the front is
        // not needed.
        if (!Prior(session, path)) return kNoPage;
    }
    if (!First(session, path)) return kNoPage;
    for (int budget = path.Leaf().Count; budget > 0; --budget) {
        Bytes e = tree_.ReadEntry(session, path);
        if (HasRoom(le::get16(e.data() + TQdrPageKeyRef::kKeySize), needed)) return le::getI32(e.data());
        if (!Next(session, path)) break;
    }
    return kNoPage;
}

bool TQdrBTreeBlobPageIndex::HasRoom(int value, int needed) const {
    // The limit itself is excluded: with 1000 data bytes, 900 + 97 = 997 fits and 900 + 98 = 998
    // does not.
    return value + needed < int(Tree().PageManager().PageDataSize()) - 2;
}

}  // namespace traxel
