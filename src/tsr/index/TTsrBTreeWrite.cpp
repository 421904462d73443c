// Changing operations of TTsrBTree: insert with page splits, delete with
// merges and borrowing, the free-page list, clearing and flushing.
#include <cstring>

#include "platform/ByteIO.h"
#include "tsr/index/TTsrBTree.h"
#include "tsr/index/TsrBTreeInternal.h"
#include "tsr/index/TsrIndexLayout.h"

namespace traxel {

using btree_detail::kAuxSlot;
using btree_detail::kScratchSlot;
using btree_detail::StatusStop;

// ---- free pages --------------------------------------------------------

int64_t TTsrBTree::TakePage() {
    if (freeHead_ != 0) {
        int64_t page = freeHead_;
        CheckPageNo(page);
        TTsrStoragePageSite& s = Site(kAuxSlot);
        if (s.PageNo() != page) s.GoToPage(page);
        int64_t next = -ReadChildField(s.DataPointer());
        if (next < 0 || next > pageCount_ || next == page) throw ETsrIndexCorrupt("bad free list");
        freeHead_ = next;
        return page;
    }
    if (pageCount_ >= PageLimit()) throw StatusStop(tsr_btree_status::PageLimit);
    return ++pageCount_;
}

void TTsrBTree::FreePageNo(int64_t page) {
    // Levels 1-2 do not reuse pages: a freed page is simply left unused.
    if (!wide_ && level_ < 3) return;
    TTsrStoragePageSite& s = Site(kAuxSlot);
    if (s.PageNo() != page) s.GoToPage(page);
    uint8_t b[4];
    WriteChildField(b, -freeHead_);
    s.WriteBytes(b, 0, childBytes_);
    s.WriteWord(countOffset_, 0);
    freeHead_ = page;
}

// ---- insert ------------------------------------------------------------

void TTsrBTree::InsertAt(int level, int pos, const std::vector<uint8_t>& entry) {
    int c = Count(level);
    if (pos + 1 > max_) throw StatusStop(tsr_btree_status::BadPosition);
    TTsrStoragePageSite& s = Site(level);
    if (c > pos) s.MoveBytes(EntryOffset(pos + 1), EntryOffset(pos + 2), (c - pos) * entrySize_);
    s.WriteBytes(entry.data(), EntryOffset(pos + 1), entrySize_);
    SetCount(level, c + 1);
}

// The full page and the new entry make 2n + 1 entries: the first n stay,
// the middle one goes up (returned in `entry`, its child the new page), the
// last n move to the new page, whose leftmost child is the middle entry's
// former child.
void TTsrBTree::SplitAndInsert(int level, int pos, std::vector<uint8_t>& entry) {
    const size_t es = size_t(entrySize_);
    const size_t n = size_t(min_);
    PageImage full = ReadImage(level);
    if (full.Count != max_ || pos < 0 || pos > full.Count) throw StatusStop(tsr_btree_status::BadPosition);
    std::vector<uint8_t> all = std::move(full.Entries);
    all.insert(all.begin() + ptrdiff_t(size_t(pos) * es), entry.begin(), entry.end());

    int64_t newPage = TakePage();
    std::vector<uint8_t> median(all.begin() + ptrdiff_t(n * es), all.begin() + ptrdiff_t((n + 1) * es));

    PageImage right;
    right.Leftmost = ReadChildField(median.data());
    right.Count = int(n);
    right.Entries.assign(all.begin() + ptrdiff_t((n + 1) * es), all.end());
    NewPage(kScratchSlot, newPage);
    WriteImage(kScratchSlot, right);

    PageImage left;
    left.Leftmost = full.Leftmost;
    left.Count = int(n);
    left.Entries.assign(all.begin(), all.begin() + ptrdiff_t(n * es));
    WriteImage(level, left);

    WriteChildField(median.data(), newPage);
    entry = std::move(median);
}

int TTsrBTree::Insert(const uint8_t* key) {
    return Guard([&] {
        if (readOnly_) throw StatusStop(tsr_btree_status::WriteFailed);
        std::vector<uint8_t> entry(size_t(entrySize_), 0);
        std::memcpy(entry.data() + childBytes_, key, size_t(keySize_));
        if (height_ == 0) {
            height_ = 1;
            pageCount_ = 1;
            NewPage(1, 1);
            PageImage root;
            root.Count = 1;
            root.Entries = entry;
            WriteImage(1, root);
            WriteHeader();
            return 0;
        }
        int level = 0, pos = 0;
        if (Descend(key, level, pos)) return 1;
        for (;;) {
            if (Count(level) < max_) {
                InsertAt(level, pos, entry);
                break;
            }
            SplitAndInsert(level, pos, entry);
            if (level == 1) {
                // The root split: its left half moves to a new page and page 1
                // becomes the new root with the one middle entry.
                int64_t m = TakePage();
                if (height_ >= tsridx::MaxHeight) throw StatusStop(tsr_btree_status::BadPosition);
                NewPage(kScratchSlot, m);
                Site(kScratchSlot).CopyBytes(Site(1), 0, 0, pageSize_);
                PageImage root;
                root.Leftmost = m;
                root.Count = 1;
                root.Entries = entry;
                WriteImage(1, root);
                ++height_;
                break;
            }
            --level;
            bool found = false;
            pos = SearchPage(level, entry.data() + childBytes_, found);
        }
        WriteHeader();
        return 0;
    });
}

// ---- delete ------------------------------------------------------------

void TTsrBTree::RemoveFromLeaf(int level, int pos) {
    int c = Count(level);
    if (pos < 1 || pos > c) throw StatusStop(tsr_btree_status::BadPosition);
    if (pos < c) Site(level).MoveBytes(EntryOffset(pos + 1), EntryOffset(pos), (c - pos) * entrySize_);
    SetCount(level, c - 1);
}

// Restores the minimum fill from the leaf upwards after a removal, by
// merging with a sibling (which can shrink the tree) or borrowing one entry
// through the parent.
void TTsrBTree::Rebalance(int level, const uint8_t* removedKey) {
    const size_t es = size_t(entrySize_);
    for (int l = level; l > 1 && Count(l) < min_; --l) {
        const int parent = l - 1;
        bool found = false;
        int j = SearchPage(parent, removedKey, found);
        int pc = Count(parent);
        if (pc < 1) throw ETsrIndexCorrupt("empty inner page");
        const bool right = j == 0;
        const int sepIndex = right ? 1 : j;
        int64_t curPage = Site(l).PageNo();
        int64_t sibPage = right ? ChildAt(parent, 1) : ChildAt(parent, j - 1);
        if (sibPage == curPage || sibPage == 1) throw ETsrIndexCorrupt("bad sibling page");
        Load(kScratchSlot, sibPage);
        PageImage cur = ReadImage(l);
        PageImage sib = ReadImage(kScratchSlot);
        const uint8_t* sepPtr = Site(parent).DataPointer() + EntryOffset(sepIndex);
        std::vector<uint8_t> sep(sepPtr, sepPtr + es);

        if (cur.Count + sib.Count < 2 * min_) {
            if (right) {
                WriteChildField(sep.data(), sib.Leftmost);
                cur.Entries.insert(cur.Entries.end(), sep.begin(), sep.end());
                cur.Entries.insert(cur.Entries.end(), sib.Entries.begin(), sib.Entries.end());
                cur.Count += 1 + sib.Count;
                WriteImage(l, cur);
                FreePageNo(sibPage);
            } else {
                WriteChildField(sep.data(), cur.Leftmost);
                sib.Entries.insert(sib.Entries.end(), sep.begin(), sep.end());
                sib.Entries.insert(sib.Entries.end(), cur.Entries.begin(), cur.Entries.end());
                sib.Count += 1 + cur.Count;
                WriteImage(kScratchSlot, sib);
                FreePageNo(curPage);
            }
            RemoveFromLeaf(parent, sepIndex);
            if (parent == 1 && Count(1) == 0) {
                // The root lost its last entry: its only child becomes the root.
                int64_t child = Leftmost(1);
                if (child == 1) throw ETsrIndexCorrupt("root is its own child");
                Load(kScratchSlot, child);
                Site(1).CopyBytes(Site(kScratchSlot), 0, 0, pageSize_);
                FreePageNo(child);
                --height_;
                return;
            }
            continue;
        }

        if (right) {
            // Borrow the right sibling's first entry through the separator.
            WriteChildField(sep.data(), sib.Leftmost);
            cur.Entries.insert(cur.Entries.end(), sep.begin(), sep.end());
            ++cur.Count;
            std::vector<uint8_t> up(sib.Entries.begin(), sib.Entries.begin() + ptrdiff_t(es));
            sib.Leftmost = ReadChildField(up.data());
            WriteChildField(up.data(), sibPage);
            sib.Entries.erase(sib.Entries.begin(), sib.Entries.begin() + ptrdiff_t(es));
            --sib.Count;
            Site(parent).WriteBytes(up.data(), EntryOffset(sepIndex), entrySize_);
        } else {
            // Borrow the left sibling's last entry through the separator.
            WriteChildField(sep.data(), cur.Leftmost);
            cur.Entries.insert(cur.Entries.begin(), sep.begin(), sep.end());
            ++cur.Count;
            std::vector<uint8_t> up(sib.Entries.end() - ptrdiff_t(es), sib.Entries.end());
            cur.Leftmost = ReadChildField(up.data());
            WriteChildField(up.data(), curPage);
            sib.Entries.resize(sib.Entries.size() - es);
            --sib.Count;
            Site(parent).WriteBytes(up.data(), EntryOffset(sepIndex), entrySize_);
        }
        WriteImage(l, cur);
        WriteImage(kScratchSlot, sib);
        return;
    }
}

int TTsrBTree::Delete(const uint8_t* key) {
    return Guard([&] {
        if (readOnly_) throw StatusStop(tsr_btree_status::WriteFailed);
        if (height_ == 0) return 1;
        int level = 0, pos = 0;
        if (!Descend(key, level, pos)) return 1;
        std::vector<uint8_t> removed(key, key + keySize_);
        if (level < height_) {
            // An inner entry takes its successor's key (keeping its child);
            // the successor then leaves its leaf.
            DescendEdge(level + 1, ChildAt(level, pos), false);
            if (Count(height_) == 0) throw ETsrIndexCorrupt("empty leaf");
            removed.assign(KeyAt(height_, 1), KeyAt(height_, 1) + keySize_);
            Site(level).WriteBytes(removed.data(), EntryOffset(pos) + childBytes_, keySize_);
            pos = 1;
        }
        RemoveFromLeaf(height_, pos);
        Rebalance(height_, removed.data());
        WriteHeader();
        return 0;
    });
}

// ---- clear and flush ---------------------------------------------------

int TTsrBTree::Clear() {
    return Guard([&] {
        if (readOnly_) throw StatusStop(tsr_btree_status::WriteFailed);
        height_ = 0;
        pageCount_ = 0;
        freeHead_ = 0;
        WriteHeader();
        return 0;
    });
}

int TTsrBTree::Flush() {
    if (readOnly_ || !IsOpen()) return 0;
    status_ = tsr_btree_status::Ok;
    try {
        // Sites pin their tiles; let go of them so the file can shrink.
        ReleaseSites();
        storage_.Flush();
        if (storage_.PageCount() != pageCount_ + 1) {
            storage_.Truncate(pageCount_ + 1);
            storage_.Flush();
        }
        return 0;
    } catch (const Exception&) {
        status_ = tsr_btree_status::WriteFailed;
        return 2;
    }
}

}  // namespace traxel
