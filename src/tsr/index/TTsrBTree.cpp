/*
 * Opens, creates and searches a B-tree index file whose page fields are reached through checked
 * accessors. SetFamily picks the layout first, because each offset depends on it, and ReadHeader
 * or Create then fixes the page geometry. Descend loads the page of each level into the slot with
 * the level's number, and the climb methods rely on those pages still being there when a leaf runs
 * out. The key lookups run inside Guard; Next, Prior and FindNearest leave the work to a step
 * method and pass its answer through Moved, which refuses a key on the wrong side of the start.
 */
#include "tsr/index/TTsrBTree.h"

#include <cstring>

#include "platform/ByteIO.h"
#include "tsr/index/TTsrKeyComparer.h"
#include "tsr/index/TsrBTreeInternal.h"
#include "tsr/index/TsrIndexLayout.h"

namespace traxel {

using namespace tsridx;
using btree_detail::kAuxSlot;
using btree_detail::kScratchSlot;
using btree_detail::StatusStop;

namespace {

// More halvings than this mean the page's keys are not in order.
constexpr int kMaxHalvings = 100;

// FindClose runs whether or not FindFirst matched, so the search record is released on both
// outcomes.
bool FileExists(TfsFileSystem* fs, const std::string& name) {
    TfsFindFileRec rec;
    bool found = fs->FindFirst(name, 0, rec);
    fs->FindClose(rec);
    return found;
}

}  // namespace

TTsrBTree::TTsrBTree(TfsFileSystem* fileSystem) : storage_(fileSystem) {}

TTsrBTree::~TTsrBTree() {
    try {
        Close();
    } catch (const Exception&) {
        // A destructor must not throw; Close reports through its caller.
    }
}

// Must run before a page is touched: the count, the first entry and the width of child pointers
// lie at family-specific offsets, and the header checks use them too.
void TTsrBTree::SetFamily(int tableLevel) {
    level_ = tableLevel;
    wide_ = IsLevel5Family(tableLevel);
    countOffset_ = wide_ ? T5CountOffset : T3CountOffset;
    entriesStart_ = wide_ ? T5EntriesStart : T3EntriesStart;
    childBytes_ = wide_ ? T5ChildBytes : T3ChildBytes;
}

int64_t TTsrBTree::PageLimit() const { return wide_ ? MaxPages5 : MaxPages3; }

int TTsrBTree::DescriptionStart() const { return wide_ ? H5Description : H3Description; }

// Keeps the site objects for further use, unlike Close, which destroys them; slots are null until
// Open or Create has filled them.
void TTsrBTree::ReleaseSites() {
    for (auto& s : sites_)
        if (s) s->Release();
}

// Closes a file that is still open before anything else. A missing file and a damaged header both
// end as ReadFailed, and after an exception the object is closed again, so false means nothing is
// open.
bool TTsrBTree::Open(const std::string& fileName, int tableLevel, bool readOnly, bool exclusive) {
    Close();
    SetFamily(tableLevel);
    status_ = tsr_btree_status::Ok;
    readOnly_ = readOnly;
    if (!FileExists(storage_.FileSystem(), fileName)) {
        status_ = tsr_btree_status::ReadFailed;
        return false;
    }
    try {
        storage_.OpenFile(fileName, readOnly, exclusive);
        for (auto& s : sites_) s = std::make_unique<TTsrStoragePageSite>(storage_);
        ReadHeader();
        // The stored count leaves out the header page, so a count of 5 needs at least 6 pages in
        // the file. An empty tree has no root page and skips the test.
        if (pageCount_ != 0 && storage_.PageCount() < pageCount_ + 1)
            throw ETsrIndexCorrupt("file shorter than its page count");
        return true;
    } catch (const Exception&) {
        Close();
        status_ = tsr_btree_status::ReadFailed;
        return false;
    }
}

// Sizes are checked before the file is created, so BadPageSize leaves nothing on disk. The new
// tree has height 0 and no root page, which is why the lookups test the height first.
bool TTsrBTree::Create(const std::string& fileName, int tableLevel, int32_t pageSize, int keySize) {
    Close();
    SetFamily(tableLevel);
    status_ = tsr_btree_status::Ok;
    readOnly_ = false;
    int32_t maxPage = wide_ ? MaxPageSize5 : MaxPageSize3;
    pageSize_ = pageSize;
    keySize_ = keySize;
    entrySize_ = keySize + childBytes_;
    // The condition also keeps the division from running with an entry size of zero.
    int capacity = (pageSize >= entriesStart_ && entrySize_ > 0) ? (pageSize - entriesStart_) / entrySize_ : 0;
    // The maximum is made even so that a full page is exactly twice the minimum: room for 25
    // entries gives min 12 and max 24, and one place stays unused. ReadHeader insists on the same
    // relation.
    min_ = capacity / 2;
    max_ = 2 * min_;
    int descEnd = DescriptionStart() + (wide_ ? 0 : D3Length) + (wide_ ? 0 : H3FreePageFromEnd);
    if (pageSize < MinPageSize || pageSize > maxPage || min_ <= 0 || keySize < RecordNumberBytes ||
        descEnd > pageSize || (!wide_ && keySize > 0xFFFF)) {
        status_ = tsr_btree_status::BadPageSize;
        return false;
    }
    try {
        storage_.SetClientPageSize(pageSize);
        storage_.CreateFile(fileName);
        storage_.SetClientPageSize(pageSize);
        storage_.Truncate(1);
        for (auto& s : sites_) s = std::make_unique<TTsrStoragePageSite>(storage_);
        height_ = 0;
        pageCount_ = 0;
        freeHead_ = 0;
        NewPage(kAuxSlot, 0);
        // WriteHeader reads the present header and patches only its own fields, so the page has to
        // be zeroed first or the bytes between them would be undefined.
        std::vector<uint8_t> zero(size_t(pageSize), 0);
        Site(kAuxSlot).WriteBytes(zero.data(), 0, pageSize);
        WriteHeader();
        return true;
    } catch (const Exception&) {
        Close();
        status_ = tsr_btree_status::WriteFailed;
        return false;
    }
}

// The sites are built on the storage, so they are destroyed before its file is closed.
void TTsrBTree::Close() {
    for (auto& s : sites_) s.reset();
    storage_.CloseFile();
}

void TTsrBTree::ReadHeader() {
    // Sized for the wide header; the narrow family uses the same buffer and decodes fewer fields
    // from it.
    uint8_t h[H5Description];
    Site(kAuxSlot).GoToPage(0);
    Site(kAuxSlot).ReadBytes(0, h, sizeof h);
    int32_t maxPage;
    if (wide_) {
        if (le::get32(h + H5Magic) != Magic) throw ETsrIndexCorrupt("wrong magic number");
        if (le::get16(h + H5Level) != level_) throw ETsrIndexCorrupt("index level differs from the table's");
        pageSize_ = le::getI32(h + H5PageSize);
        keySize_ = le::get16(h + H5KeySize);
        entrySize_ = le::get16(h + H5EntrySize);
        height_ = le::get16(h + H5Height);
        pageCount_ = le::getI32(h + H5PageCount);
        min_ = le::get16(h + H5MinEntries);
        max_ = le::get16(h + H5MaxEntries);
        freeHead_ = le::getI32(h + H5FreePage);
        maxPage = MaxPageSize5;
    } else {
        pageSize_ = le::get16(h + H3PageSize);
        keySize_ = le::get16(h + H3KeySize);
        entrySize_ = le::get16(h + H3EntrySize);
        height_ = le::get16(h + H3Height);
        pageCount_ = le::get16(h + H3PageCount);
        min_ = le::get16(h + H3MinEntries);
        max_ = le::get16(h + H3MaxEntries);
        freeHead_ = 0;
        maxPage = MaxPageSize3;
    }
    // Numbers that cannot belong to a sound index would make later page
    // accesses leave their pages; refuse them here.
    if (pageSize_ < MinPageSize || pageSize_ > maxPage) throw ETsrIndexCorrupt("page size out of range");
    // This check comes before the next one because it also establishes the entry size by which
    // that one divides.
    if (keySize_ < RecordNumberBytes || entrySize_ != keySize_ + childBytes_) throw ETsrIndexCorrupt("bad key size");
    // Together with the count check in Load this keeps entry offsets inside the page: no accepted
    // page can hold more entries than fit.
    if (min_ < 1 || max_ != 2 * min_ || max_ > (pageSize_ - entriesStart_) / entrySize_)
        throw ETsrIndexCorrupt("bad entries per page");
    // Height and page count must be zero together, and each level needs at least one page, so
    // height 3 with 2 pages is refused. The height limit matters because levels serve as slot
    // numbers.
    if (height_ > MaxHeight || pageCount_ < 0 || pageCount_ > PageLimit() || (height_ > 0) != (pageCount_ > 0) ||
        height_ > pageCount_)
        throw ETsrIndexCorrupt("bad height or page count");
    storage_.SetClientPageSize(pageSize_);
    if (!wide_ && level_ == 3) {
        // At level 3 the free list head sits near the end of the page, so it can be located only
        // once the real page size is known and set. For other narrow levels it stays 0.
        Site(kAuxSlot).GoToPage(0);
        freeHead_ = le::getI16(Site(kAuxSlot).DataPointer() + pageSize_ - H3FreePageFromEnd);
    }
    if (freeHead_ < 0 || freeHead_ > pageCount_) throw ETsrIndexCorrupt("bad free page");
}

// Bytes of the header that belong to no field listed here are read and written back unchanged. The
// level 3 free list head lies outside this block and is stored separately at the end.
void TTsrBTree::WriteHeader() {
    TTsrStoragePageSite& s = Site(kAuxSlot);
    if (s.PageNo() != 0) s.GoToPage(0);
    uint8_t h[H5Description];
    const int headerBytes = wide_ ? H5Description : H3Description;
    s.ReadBytes(0, h, headerBytes);
    if (wide_) {
        le::put32(h + H5Magic, Magic);
        le::put16(h + H5Level, uint16_t(level_));
        le::put32(h + H5PageSize, uint32_t(pageSize_));
        le::put16(h + H5KeySize, uint16_t(keySize_));
        le::put16(h + H5EntrySize, uint16_t(entrySize_));
        le::put16(h + H5Height, uint16_t(height_));
        le::put32(h + H5PageCount, uint32_t(pageCount_));
        le::put16(h + H5MinEntries, uint16_t(min_));
        le::put16(h + H5MaxEntries, uint16_t(max_));
        le::put32(h + H5FreePage, uint32_t(freeHead_));
    } else {
        le::put16(h + H3PageSize, uint16_t(pageSize_));
        le::put16(h + H3KeySize, uint16_t(keySize_));
        le::put16(h + H3EntrySize, uint16_t(entrySize_));
        le::put16(h + H3Height, uint16_t(height_));
        le::put16(h + H3PageCount, uint16_t(pageCount_));
        le::put16(h + H3MinEntries, uint16_t(min_));
        le::put16(h + H3MaxEntries, uint16_t(max_));
    }
    s.WriteBytes(h, 0, headerBytes);
    if (!wide_ && level_ == 3) s.WriteWord(pageSize_ - H3FreePageFromEnd, uint16_t(freeHead_));
}

// The offset counts from the start of the description, whose place in page 0 depends on the
// family. The result is true only when Guard hands back the 0 of the body.
bool TTsrBTree::ReadDescription(int offset, void* buffer, int count) {
    return Guard([&] {
               Site(kAuxSlot).GoToPage(0);
               Site(kAuxSlot).ReadBytes(DescriptionStart() + offset, buffer, count);
               return 0;
           }) == 0;
}

bool TTsrBTree::WriteDescription(int offset, const void* buffer, int count) {
    return Guard([&] {
               TTsrStoragePageSite& s = Site(kAuxSlot);
               if (s.PageNo() != 0) s.GoToPage(0);
               s.WriteBytes(buffer, DescriptionStart() + offset, count);
               return 0;
           }) == 0;
}

// ---- page access -------------------------------------------------------

void TTsrBTree::CheckPageNo(int64_t page) const {
    // Page 0 is the header and can never be a tree page, so a child pointer of 0 is refused just
    // like one past the last page.
    if (page < 1 || page > pageCount_) throw ETsrIndexCorrupt("page number " + std::to_string(page) + " out of range");
}

// A slot that already holds the page is not moved, but the entry count is checked on each call,
// since the searches and key offsets depend on it.
void TTsrBTree::Load(int slot, int64_t page) {
    CheckPageNo(page);
    TTsrStoragePageSite& s = Site(slot);
    if (s.PageNo() != page) s.GoToPage(page);
    if (Count(slot) > max_) throw ETsrIndexCorrupt("page " + std::to_string(page) + " has too many entries");
}

// Pages the storage already has are visited, later ones are appended. Callers should fill the page
// themselves, as Create does, and not count on its contents.
void TTsrBTree::NewPage(int slot, int64_t page) {
    TTsrStoragePageSite& s = Site(slot);
    if (page < storage_.PageCount()) {
        s.GoToPage(page);
    } else {
        s.GoToNewPage(page);
    }
}

int TTsrBTree::Count(int slot) { return le::get16(Site(slot).DataPointer() + countOffset_); }

void TTsrBTree::SetCount(int slot, int count) {
    if (count > max_) throw StatusStop(tsr_btree_status::BadPosition);
    Site(slot).WriteWord(countOffset_, uint16_t(count));
}

// Pointers are read as signed numbers, so a narrow field of 0xFFFF becomes -1 and CheckPageNo
// rejects it.
int64_t TTsrBTree::ReadChildField(const uint8_t* p) const { return wide_ ? le::getI32(p) : le::getI16(p); }

void TTsrBTree::WriteChildField(uint8_t* p, int64_t child) const {
    if (wide_) {
        le::put32(p, uint32_t(int32_t(child)));
    } else {
        le::put16(p, uint16_t(int16_t(child)));
    }
}

int64_t TTsrBTree::Leftmost(int slot) { return ReadChildField(Site(slot).DataPointer()); }

void TTsrBTree::SetLeftmost(int slot, int64_t child) {
    uint8_t b[4];
    WriteChildField(b, child);
    Site(slot).WriteBytes(b, 0, childBytes_);
}

// Entries count from 1 and start with their child pointer. With a 4-byte child and a 20-byte key,
// entry 3 begins 48 bytes after the first and its key 52 bytes after. The result points into the
// slot's page and is no copy.
const uint8_t* TTsrBTree::KeyAt(int slot, int i) {
    return Site(slot).DataPointer() + EntryOffset(i) + childBytes_;
}

// Index 0 fits the result of SearchPage: a key below the first entry gives 0 and so leads to the
// leftmost child.
int64_t TTsrBTree::ChildAt(int slot, int i) {
    if (i == 0) return Leftmost(slot);
    return ReadChildField(Site(slot).DataPointer() + EntryOffset(i));
}

void TTsrBTree::SetChildAt(int slot, int i, int64_t child) {
    if (i == 0) {
        SetLeftmost(slot, child);
        return;
    }
    uint8_t b[4];
    WriteChildField(b, child);
    Site(slot).WriteBytes(b, EntryOffset(i), childBytes_);
}

// The entries are copied out, so the image stays valid when the slot moves to another page.
TTsrBTree::PageImage TTsrBTree::ReadImage(int slot) {
    PageImage im;
    im.Leftmost = Leftmost(slot);
    im.Count = Count(slot);
    const uint8_t* p = Site(slot).DataPointer() + entriesStart_;
    im.Entries.assign(p, p + size_t(im.Count) * size_t(entrySize_));
    return im;
}

// The count is tested before the first write, so an image that is too large leaves the page
// untouched.
void TTsrBTree::WriteImage(int slot, const PageImage& im) {
    if (im.Count > max_) throw StatusStop(tsr_btree_status::BadPosition);
    SetLeftmost(slot, im.Leftmost);
    SetCount(slot, im.Count);
    if (im.Count > 0) Site(slot).WriteBytes(im.Entries.data(), entriesStart_, im.Count * entrySize_);
}

// ---- search ------------------------------------------------------------

int TTsrBTree::Cmp(const uint8_t* a, const uint8_t* b) const { return comparer_->Compare(a, b); }

// Answers the position of the key when found, else the number of smaller keys, which is also the
// index of the child to follow. With 10, 20, 30, 40 and key 25, mid 2 moves first to 3, mid 3
// leaves last at 3, and 25 < 30 gives 2.
int TTsrBTree::SearchPage(int slot, const uint8_t* key, bool& found) {
    found = false;
    int c = Count(slot);
    if (c == 0) return 0;
    const uint8_t* base = Site(slot).DataPointer() + entriesStart_ + childBytes_;
    auto at = [&](int i) { return base + size_t(i - 1) * size_t(entrySize_); };
    int first = 1, last = c, halvings = 0;
    do {
        int mid = (first + last) / 2;
        if (Cmp(at(mid), key) < 0) {
            first = mid + 1;
        } else {
            last = mid;
        }
        if (++halvings > kMaxHalvings) throw StatusStop(tsr_btree_status::BadPosition);
    } while (first < last);
    // The loop never compares the last entry when the key lies beyond the others, so this test
    // decides: 50 in the same page stops at entry 4 and, being larger, answers 4.
    int r = Cmp(key, at(last));
    if (r < 0) return last - 1;
    found = r == 0;
    return last;
}

// When the key is found, level may be an inner page. Otherwise level is the leaf level and pos the
// number of smaller keys in that leaf. With height 0 neither is set, so callers must rule that out
// first.
bool TTsrBTree::Descend(const uint8_t* key, int& level, int& pos) {
    int64_t page = 1;
    for (int l = 1; l <= height_; ++l) {
        Load(l, page);
        bool found = false;
        int p = SearchPage(l, key, found);
        level = l;
        pos = p;
        if (found) return true;
        if (l < height_) {
            page = ChildAt(l, p);
            CheckPageNo(page);
        }
    }
    return false;
}

// Replaces the pages in the slots from level down to the leaf and leaves those above alone. The
// height bounds the loop, so child pointers that form a circle cannot keep it running.
void TTsrBTree::DescendEdge(int level, int64_t page, bool rightmost) {
    for (int l = level; l <= height_; ++l) {
        Load(l, page);
        if (l == height_) return;
        page = rightmost ? ChildAt(l, Count(l)) : Leftmost(l);
        CheckPageNo(page);
    }
}

// ---- reading operations ------------------------------------------------

int TTsrBTree::First(uint8_t* key) {
    return Guard([&] {
        if (height_ == 0) return 1;
        DescendEdge(1, 1, false);
        if (Count(height_) == 0) return 1;
        std::memcpy(key, KeyAt(height_, 1), size_t(keySize_));
        return 0;
    });
}

int TTsrBTree::Last(uint8_t* key) {
    return Guard([&] {
        if (height_ == 0) return 1;
        DescendEdge(1, 1, true);
        int c = Count(height_);
        if (c == 0) return 1;
        std::memcpy(key, KeyAt(height_, c), size_t(keySize_));
        return 0;
    });
}

// No positions are kept from the descent, so each ancestor is searched again. With 20 and 40 in
// the parent, key 35 gives p = 1 and the answer 40; key 45 gives p = 2, the count, and the climb
// goes on. Running out of levels means the end of the index.
int TTsrBTree::ClimbNext(const uint8_t* key, int fromLevel, uint8_t* result) {
    for (int l = fromLevel; l >= 1; --l) {
        bool found = false;
        int p = SearchPage(l, key, found);
        if (p < Count(l)) {
            std::memcpy(result, KeyAt(l, p + 1), size_t(keySize_));
            return 0;
        }
    }
    return 1;
}

// Here p itself is the nearest smaller entry: with 20 and 40 in the parent, key 35 gives 20, while
// key 15 gives 0 and climbs further. An equal key is stepped over first.
int TTsrBTree::ClimbPrior(const uint8_t* key, int fromLevel, uint8_t* result) {
    for (int l = fromLevel; l >= 1; --l) {
        bool found = false;
        int p = SearchPage(l, key, found);
        if (found) --p;
        if (p >= 1) {
            std::memcpy(result, KeyAt(l, p), size_t(keySize_));
            return 0;
        }
    }
    return 1;
}

// A damaged tree could answer a key that does not move forward; callers
// walking the index would then never end. Such an answer is a damaged file.
int TTsrBTree::Moved(int r, const uint8_t* from, const uint8_t* result, int direction) {
    // Only an answer of 0 has filled the result, so nothing else may be compared.
    if (r != 0) return r;
    int c = Cmp(result, from);
    // Direction 0 serves FindNearest, where the key itself is a valid answer; the other two need a
    // strict step.
    bool ok = direction > 0 ? c > 0 : (direction < 0 ? c < 0 : c >= 0);
    if (!ok) throw ETsrIndexCorrupt("keys out of order");
    return r;
}

// The key and the result must be separate buffers: the result is filled before Moved compares
// them, and a shared buffer would look like a key that did not move.
int TTsrBTree::Next(const uint8_t* key, uint8_t* result) {
    return Guard([&] { return Moved(NextStep(key, result), key, result, 1); });
}

// The key must be in the tree, otherwise the answer is 1; FindNearest serves keys that may be
// absent.
int TTsrBTree::NextStep(const uint8_t* key, uint8_t* result) {
    {
        if (height_ == 0) return 1;
        int level = 0, pos = 0;
        if (!Descend(key, level, pos)) return 1;
        if (level < height_) {
            // After an inner entry comes the smallest key of its own subtree, found by going left
            // all the way down.
            DescendEdge(level + 1, ChildAt(level, pos), false);
            // Below an inner page a leaf must hold keys, so an empty one is damage and not the end
            // of the index.
            if (Count(height_) == 0) throw ETsrIndexCorrupt("empty leaf");
            std::memcpy(result, KeyAt(height_, 1), size_t(keySize_));
            return 0;
        }
        if (pos < Count(level)) {
            std::memcpy(result, KeyAt(level, pos + 1), size_t(keySize_));
            return 0;
        }
        return ClimbNext(key, level - 1, result);
    }
}

int TTsrBTree::Prior(const uint8_t* key, uint8_t* result) {
    return Guard([&] { return Moved(PriorStep(key, result), key, result, -1); });
}

int TTsrBTree::PriorStep(const uint8_t* key, uint8_t* result) {
    {
        if (height_ == 0) return 1;
        int level = 0, pos = 0;
        if (!Descend(key, level, pos)) return 1;
        if (level < height_) {
            // The subtree just before entry pos hangs on the entry to its left, or on the leftmost
            // child when pos is 1; its largest key is the predecessor.
            DescendEdge(level + 1, ChildAt(level, pos - 1), true);
            int c = Count(height_);
            if (c == 0) throw ETsrIndexCorrupt("empty leaf");
            std::memcpy(result, KeyAt(height_, c), size_t(keySize_));
            return 0;
        }
        if (pos > 1) {
            std::memcpy(result, KeyAt(level, pos - 1), size_t(keySize_));
            return 0;
        }
        return ClimbPrior(key, level - 1, result);
    }
}

int TTsrBTree::FindNearest(const uint8_t* key, uint8_t* result) {
    return Guard([&] { return Moved(NearestStep(key, result), key, result, 0); });
}

// Finds the smallest key that is equal to or above the given one, which need not exist.
int TTsrBTree::NearestStep(const uint8_t* key, uint8_t* result) {
    {
        if (height_ == 0) return 1;
        int level = 0, pos = 0;
        if (Descend(key, level, pos)) {
            std::memcpy(result, KeyAt(level, pos), size_t(keySize_));
            return 0;
        }
        // In a leaf with 10, 20, 30, key 25 gives pos 2 and the answer is entry 3. Key 35 gives
        // pos 3, the count, so the next larger key can only be in an ancestor.
        if (pos < Count(height_)) {
            std::memcpy(result, KeyAt(height_, pos + 1), size_t(keySize_));
            return 0;
        }
        return ClimbNext(key, height_ - 1, result);
    }
}

}  // namespace traxel
