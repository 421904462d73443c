#include "qdr/btree/TQdrBTreePageIndex.h"

#include <algorithm>

#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

struct PageEntry {
    uint8_t Key[TQdrPageKeyRef::kKeySize];
    uint8_t Value[TQdrPageKeyRef::kValueSize];
    explicit PageEntry(int32_t pageNo, uint16_t value = 0) {
        le::put32(Key, uint32_t(pageNo));
        le::put16(Value, value);
    }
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
    return le::get16(tree_.ReadEntry(session, path).data() + TQdrPageKeyRef::kKeySize);
}

void TQdrBTreePageIndex::SetValue(int32_t session, const TQdrKeyPath& path, uint16_t value) {
    uint8_t v[TQdrPageKeyRef::kValueSize];
    le::put16(v, value);
    tree_.WriteValue(session, path, v);
}

void TQdrBTreePageIndex::AddOrIncrease(int32_t session, int32_t pageNo, int amount) {
    // Every record and every small BLOB stored comes here: the value is
    // changed in place in the leaf the one descent reached.
    PageEntry found(pageNo);
    TQdrPageHolder leaf;
    int pos = 0;
    if (tree_.FindForChange(session, found.Search(), leaf, pos)) {
        Increase(leaf.Get(), pos, amount);
        return;
    }
    if (amount <= 0 || !HasRoom(0, amount) || amount > 0xFFFF) throw EQdrException(qdrerr::kPageIndexPageFull);
    PageEntry e(pageNo, uint16_t(amount));
    tree_.Insert(session, e.Search());
}

void TQdrBTreePageIndex::Increase(TQdrPage* leaf, int position, int amount) {
    TQdrBTreePage page(leaf);
    uint8_t* value = page.Entries() + size_t(position) * size_t(tree_.LeafEntrySize()) + TQdrPageKeyRef::kKeySize;
    const int current = le::get16(value);
    if (!HasRoom(current, amount) || current + amount > 0xFFFF) throw EQdrException(qdrerr::kPageIndexPageFull);
    le::put16(value, uint16_t(current + amount));
    leaf->MarkDirty();
}

int TQdrBTreePageIndex::DecreaseOrSet(int32_t session, int32_t pageNo, int amountOrValue, bool set) {
    TQdrKeyPath path;
    if (!Find(session, pageNo, path)) throw EQdrException(qdrerr::kPageIndexPageMissing);
    int value = set ? amountOrValue : GetValue(session, path) - amountOrValue;
    if (value > 0) {
        SetValue(session, path, uint16_t(value));
        return value;
    }
    PageEntry e(pageNo);
    tree_.Delete(session, e.Search());
    return 0;
}

// Each scan looks at as many entries as the leaf it starts in holds, so it
// normally stays inside that one leaf; the entries are read in place, one
// page fetch per leaf rather than one per entry (this runs for every
// record an append stores once the last page is full).
void TQdrBTreePageIndex::ScanForRoom(int32_t session, TQdrKeyPath& path, bool backwards, int needed, bool& ended,
                                     TQdrPageWithRoom& room) const {
    const int entrySize = tree_.LeafEntrySize();
    const int mostUsed = MostUsedWithRoom(needed);
    const int step = backwards ? -1 : 1;
    ended = false;
    for (int budget = path.Leaf().Count; budget > 0;) {
        {
            TQdrPageHolder h = tree_.FetchToRead(session, path.Leaf().PageNo);
            TQdrBTreePage page(h.Get());
            const int n = page.EntryCount();
            const int pos = path.Leaf().Position;
            if (pos < 0 || pos >= n) throw EQdrException(qdrerr::kIndexInvalidPositionRead);
            // The entries this leaf gives the scan: up to its edge, within
            // the budget; the last one looked at is where the path stays.
            const int reach = std::min(budget, backwards ? pos + 1 : n - pos);
            const uint8_t* entries = page.Entries();
            for (int i = 0; i < reach; ++i) {
                const int at = pos + step * i;
                const uint8_t* e = entries + size_t(at) * size_t(entrySize);
                if (le::get16(e + TQdrPageKeyRef::kKeySize) <= mostUsed) {
                    room.pageNo_ = le::getI32(e);
                    room.position_ = at;
                    room.leaf_ = std::move(h);
                    return;
                }
            }
            budget -= reach;
            path.Items.back().Position = pos + step * (reach - 1);
        }
        if (!(backwards ? Prior(session, path) : Next(session, path))) {
            ended = true;
            return;
        }
    }
}

TQdrPageWithRoom TQdrBTreePageIndex::FindRoom(int32_t session, int needed) const {
    TQdrPageWithRoom room;
    TQdrKeyPath path;
    if (!Last(session, path)) return room;
    bool ended = false;
    ScanForRoom(session, path, true, needed, ended, room);
    // A backward scan that ran past the first entry has seen every entry.
    if (room || ended) return room;
    if (!First(session, path)) return room;
    ScanForRoom(session, path, false, needed, ended, room);
    return room;
}

int32_t TQdrBTreePageIndex::FindPageWithRoom(int32_t session, int needed) const {
    return FindRoom(session, needed).PageNo();
}

void TQdrBTreePageIndex::TakeRoom(int32_t session, TQdrPageWithRoom& room, int amount) {
    if (!room) throw EQdrException(qdrerr::kPageIndexPageMissing);
    // The scan read the leaf without a copy for the post's undo.
    tree_.PageManager().NoteForChange(session, room.leaf_.Get());
    Increase(room.leaf_.Get(), room.position_, amount);
    room.GiveUp();
}

// used + needed < data size - 2.
int TQdrBTreeBlobPageIndex::MostUsedWithRoom(int needed) const {
    return int(Tree().PageManager().PageDataSize()) - 3 - needed;
}

}  // namespace traxel
