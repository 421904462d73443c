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

bool FileExists(TfsFileSystem* fs, const std::string& name) {
    TfsFindFileRec rec;
    bool found = fs->FindFirst(name, 0, rec);
    fs->FindClose(rec);
    return found;
}

}  // namespace

TTsrBTree::TTsrBTree(TfsFileSystem* fileSystem) : FStorage(fileSystem) {}

TTsrBTree::~TTsrBTree() {
    try {
        Close();
    } catch (const Exception&) {
        // A destructor must not throw; Close reports through its caller.
    }
}

void TTsrBTree::SetFamily(int tableLevel) {
    FLevel = tableLevel;
    FWide = IsLevel5Family(tableLevel);
    FCountOffset = FWide ? T5CountOffset : T3CountOffset;
    FEntriesStart = FWide ? T5EntriesStart : T3EntriesStart;
    FChildBytes = FWide ? T5ChildBytes : T3ChildBytes;
}

int64_t TTsrBTree::PageLimit() const { return FWide ? MaxPages5 : MaxPages3; }

int TTsrBTree::DescriptionStart() const { return FWide ? H5Description : H3Description; }

void TTsrBTree::ReleaseSites() {
    for (auto& s : FSites)
        if (s) s->Release();
}

bool TTsrBTree::Open(const std::string& fileName, int tableLevel, bool readOnly, bool exclusive) {
    Close();
    SetFamily(tableLevel);
    FStatus = tsr_btree_status::Ok;
    FReadOnly = readOnly;
    if (!FileExists(FStorage.FileSystem(), fileName)) {
        FStatus = tsr_btree_status::ReadFailed;
        return false;
    }
    try {
        FStorage.OpenFile(fileName, readOnly, exclusive);
        for (auto& s : FSites) s = std::make_unique<TTsrStoragePageSite>(FStorage);
        ReadHeader();
        if (FPageCount != 0 && FStorage.PageCount() < FPageCount + 1)
            throw ETsrIndexCorrupt("file shorter than its page count");
        return true;
    } catch (const Exception&) {
        Close();
        FStatus = tsr_btree_status::ReadFailed;
        return false;
    }
}

bool TTsrBTree::Create(const std::string& fileName, int tableLevel, int32_t pageSize, int keySize) {
    Close();
    SetFamily(tableLevel);
    FStatus = tsr_btree_status::Ok;
    FReadOnly = false;
    int32_t maxPage = FWide ? MaxPageSize5 : MaxPageSize3;
    FPageSize = pageSize;
    FKeySize = keySize;
    FEntrySize = keySize + FChildBytes;
    int capacity = (pageSize >= FEntriesStart && FEntrySize > 0) ? (pageSize - FEntriesStart) / FEntrySize : 0;
    FMin = capacity / 2;
    FMax = 2 * FMin;
    int descEnd = DescriptionStart() + (FWide ? 0 : D3Length) + (FWide ? 0 : H3FreePageFromEnd);
    if (pageSize < MinPageSize || pageSize > maxPage || FMin <= 0 || keySize < RecordNumberBytes ||
        descEnd > pageSize || (!FWide && keySize > 0xFFFF)) {
        FStatus = tsr_btree_status::BadPageSize;
        return false;
    }
    try {
        FStorage.SetClientPageSize(pageSize);
        FStorage.CreateFile(fileName);
        FStorage.SetClientPageSize(pageSize);
        FStorage.Truncate(1);
        for (auto& s : FSites) s = std::make_unique<TTsrStoragePageSite>(FStorage);
        FHeight = 0;
        FPageCount = 0;
        FFreeHead = 0;
        NewPage(kAuxSlot, 0);
        std::vector<uint8_t> zero(size_t(pageSize), 0);
        Site(kAuxSlot).WriteBytes(zero.data(), 0, pageSize);
        WriteHeader();
        return true;
    } catch (const Exception&) {
        Close();
        FStatus = tsr_btree_status::WriteFailed;
        return false;
    }
}

void TTsrBTree::Close() {
    for (auto& s : FSites) s.reset();
    FStorage.CloseFile();
}

void TTsrBTree::ReadHeader() {
    uint8_t h[H5Description];
    Site(kAuxSlot).GoToPage(0);
    Site(kAuxSlot).ReadBytes(0, h, sizeof h);
    int32_t maxPage;
    if (FWide) {
        if (le::get32(h + H5Magic) != Magic) throw ETsrIndexCorrupt("wrong magic number");
        if (le::get16(h + H5Level) != FLevel) throw ETsrIndexCorrupt("index level differs from the table's");
        FPageSize = le::getI32(h + H5PageSize);
        FKeySize = le::get16(h + H5KeySize);
        FEntrySize = le::get16(h + H5EntrySize);
        FHeight = le::get16(h + H5Height);
        FPageCount = le::getI32(h + H5PageCount);
        FMin = le::get16(h + H5MinEntries);
        FMax = le::get16(h + H5MaxEntries);
        FFreeHead = le::getI32(h + H5FreePage);
        maxPage = MaxPageSize5;
    } else {
        FPageSize = le::get16(h + H3PageSize);
        FKeySize = le::get16(h + H3KeySize);
        FEntrySize = le::get16(h + H3EntrySize);
        FHeight = le::get16(h + H3Height);
        FPageCount = le::get16(h + H3PageCount);
        FMin = le::get16(h + H3MinEntries);
        FMax = le::get16(h + H3MaxEntries);
        FFreeHead = 0;
        maxPage = MaxPageSize3;
    }
    // Numbers that cannot belong to a sound index would make later page
    // accesses leave their pages; refuse them here.
    if (FPageSize < MinPageSize || FPageSize > maxPage) throw ETsrIndexCorrupt("page size out of range");
    if (FKeySize < RecordNumberBytes || FEntrySize != FKeySize + FChildBytes) throw ETsrIndexCorrupt("bad key size");
    if (FMin < 1 || FMax != 2 * FMin || FMax > (FPageSize - FEntriesStart) / FEntrySize)
        throw ETsrIndexCorrupt("bad entries per page");
    if (FHeight > MaxHeight || FPageCount < 0 || FPageCount > PageLimit() || (FHeight > 0) != (FPageCount > 0) ||
        FHeight > FPageCount)
        throw ETsrIndexCorrupt("bad height or page count");
    FStorage.SetClientPageSize(FPageSize);
    if (!FWide && FLevel == 3) {
        Site(kAuxSlot).GoToPage(0);
        FFreeHead = le::getI16(Site(kAuxSlot).DataPointer() + FPageSize - H3FreePageFromEnd);
    }
    if (FFreeHead < 0 || FFreeHead > FPageCount) throw ETsrIndexCorrupt("bad free page");
}

void TTsrBTree::WriteHeader() {
    TTsrStoragePageSite& s = Site(kAuxSlot);
    if (s.PageNo() != 0) s.GoToPage(0);
    uint8_t h[H5Description];
    const int headerBytes = FWide ? H5Description : H3Description;
    s.ReadBytes(0, h, headerBytes);
    if (FWide) {
        le::put32(h + H5Magic, Magic);
        le::put16(h + H5Level, uint16_t(FLevel));
        le::put32(h + H5PageSize, uint32_t(FPageSize));
        le::put16(h + H5KeySize, uint16_t(FKeySize));
        le::put16(h + H5EntrySize, uint16_t(FEntrySize));
        le::put16(h + H5Height, uint16_t(FHeight));
        le::put32(h + H5PageCount, uint32_t(FPageCount));
        le::put16(h + H5MinEntries, uint16_t(FMin));
        le::put16(h + H5MaxEntries, uint16_t(FMax));
        le::put32(h + H5FreePage, uint32_t(FFreeHead));
    } else {
        le::put16(h + H3PageSize, uint16_t(FPageSize));
        le::put16(h + H3KeySize, uint16_t(FKeySize));
        le::put16(h + H3EntrySize, uint16_t(FEntrySize));
        le::put16(h + H3Height, uint16_t(FHeight));
        le::put16(h + H3PageCount, uint16_t(FPageCount));
        le::put16(h + H3MinEntries, uint16_t(FMin));
        le::put16(h + H3MaxEntries, uint16_t(FMax));
    }
    s.WriteBytes(h, 0, headerBytes);
    if (!FWide && FLevel == 3) s.WriteWord(FPageSize - H3FreePageFromEnd, uint16_t(FFreeHead));
}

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
    if (page < 1 || page > FPageCount) throw ETsrIndexCorrupt("page number " + std::to_string(page) + " out of range");
}

void TTsrBTree::Load(int slot, int64_t page) {
    CheckPageNo(page);
    TTsrStoragePageSite& s = Site(slot);
    if (s.PageNo() != page) s.GoToPage(page);
    if (Count(slot) > FMax) throw ETsrIndexCorrupt("page " + std::to_string(page) + " has too many entries");
}

void TTsrBTree::NewPage(int slot, int64_t page) {
    TTsrStoragePageSite& s = Site(slot);
    if (page < FStorage.PageCount()) {
        s.GoToPage(page);
    } else {
        s.GoToNewPage(page);
    }
}

int TTsrBTree::Count(int slot) { return le::get16(Site(slot).DataPointer() + FCountOffset); }

void TTsrBTree::SetCount(int slot, int count) {
    if (count > FMax) throw StatusStop(tsr_btree_status::BadPosition);
    Site(slot).WriteWord(FCountOffset, uint16_t(count));
}

int64_t TTsrBTree::ReadChildField(const uint8_t* p) const { return FWide ? le::getI32(p) : le::getI16(p); }

void TTsrBTree::WriteChildField(uint8_t* p, int64_t child) const {
    if (FWide) {
        le::put32(p, uint32_t(int32_t(child)));
    } else {
        le::put16(p, uint16_t(int16_t(child)));
    }
}

int64_t TTsrBTree::Leftmost(int slot) { return ReadChildField(Site(slot).DataPointer()); }

void TTsrBTree::SetLeftmost(int slot, int64_t child) {
    uint8_t b[4];
    WriteChildField(b, child);
    Site(slot).WriteBytes(b, 0, FChildBytes);
}

const uint8_t* TTsrBTree::KeyAt(int slot, int i) {
    return Site(slot).DataPointer() + EntryOffset(i) + FChildBytes;
}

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
    Site(slot).WriteBytes(b, EntryOffset(i), FChildBytes);
}

TTsrBTree::PageImage TTsrBTree::ReadImage(int slot) {
    PageImage im;
    im.Leftmost = Leftmost(slot);
    im.Count = Count(slot);
    const uint8_t* p = Site(slot).DataPointer() + FEntriesStart;
    im.Entries.assign(p, p + size_t(im.Count) * size_t(FEntrySize));
    return im;
}

void TTsrBTree::WriteImage(int slot, const PageImage& im) {
    if (im.Count > FMax) throw StatusStop(tsr_btree_status::BadPosition);
    SetLeftmost(slot, im.Leftmost);
    SetCount(slot, im.Count);
    if (im.Count > 0) Site(slot).WriteBytes(im.Entries.data(), FEntriesStart, im.Count * FEntrySize);
}

// ---- search ------------------------------------------------------------

int TTsrBTree::Cmp(const uint8_t* a, const uint8_t* b) const { return FComparer->Compare(a, b); }

int TTsrBTree::SearchPage(int slot, const uint8_t* key, bool& found) {
    found = false;
    int c = Count(slot);
    if (c == 0) return 0;
    const uint8_t* base = Site(slot).DataPointer() + FEntriesStart + FChildBytes;
    auto at = [&](int i) { return base + size_t(i - 1) * size_t(FEntrySize); };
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
    int r = Cmp(key, at(last));
    if (r < 0) return last - 1;
    found = r == 0;
    return last;
}

bool TTsrBTree::Descend(const uint8_t* key, int& level, int& pos) {
    int64_t page = 1;
    for (int l = 1; l <= FHeight; ++l) {
        Load(l, page);
        bool found = false;
        int p = SearchPage(l, key, found);
        level = l;
        pos = p;
        if (found) return true;
        if (l < FHeight) {
            page = ChildAt(l, p);
            CheckPageNo(page);
        }
    }
    return false;
}

void TTsrBTree::DescendEdge(int level, int64_t page, bool rightmost) {
    for (int l = level; l <= FHeight; ++l) {
        Load(l, page);
        if (l == FHeight) return;
        page = rightmost ? ChildAt(l, Count(l)) : Leftmost(l);
        CheckPageNo(page);
    }
}

// ---- reading operations ------------------------------------------------

int TTsrBTree::First(uint8_t* key) {
    return Guard([&] {
        if (FHeight == 0) return 1;
        DescendEdge(1, 1, false);
        if (Count(FHeight) == 0) return 1;
        std::memcpy(key, KeyAt(FHeight, 1), size_t(FKeySize));
        return 0;
    });
}

int TTsrBTree::Last(uint8_t* key) {
    return Guard([&] {
        if (FHeight == 0) return 1;
        DescendEdge(1, 1, true);
        int c = Count(FHeight);
        if (c == 0) return 1;
        std::memcpy(key, KeyAt(FHeight, c), size_t(FKeySize));
        return 0;
    });
}

int TTsrBTree::ClimbNext(const uint8_t* key, int fromLevel, uint8_t* result) {
    for (int l = fromLevel; l >= 1; --l) {
        bool found = false;
        int p = SearchPage(l, key, found);
        if (p < Count(l)) {
            std::memcpy(result, KeyAt(l, p + 1), size_t(FKeySize));
            return 0;
        }
    }
    return 1;
}

int TTsrBTree::ClimbPrior(const uint8_t* key, int fromLevel, uint8_t* result) {
    for (int l = fromLevel; l >= 1; --l) {
        bool found = false;
        int p = SearchPage(l, key, found);
        if (found) --p;
        if (p >= 1) {
            std::memcpy(result, KeyAt(l, p), size_t(FKeySize));
            return 0;
        }
    }
    return 1;
}

// A damaged tree could answer a key that does not move forward; callers
// walking the index would then never end. Such an answer is a damaged file.
int TTsrBTree::Moved(int r, const uint8_t* from, const uint8_t* result, int direction) {
    if (r != 0) return r;
    int c = Cmp(result, from);
    bool ok = direction > 0 ? c > 0 : (direction < 0 ? c < 0 : c >= 0);
    if (!ok) throw ETsrIndexCorrupt("keys out of order");
    return r;
}

int TTsrBTree::Next(const uint8_t* key, uint8_t* result) {
    return Guard([&] { return Moved(NextStep(key, result), key, result, 1); });
}

int TTsrBTree::NextStep(const uint8_t* key, uint8_t* result) {
    {
        if (FHeight == 0) return 1;
        int level = 0, pos = 0;
        if (!Descend(key, level, pos)) return 1;
        if (level < FHeight) {
            DescendEdge(level + 1, ChildAt(level, pos), false);
            if (Count(FHeight) == 0) throw ETsrIndexCorrupt("empty leaf");
            std::memcpy(result, KeyAt(FHeight, 1), size_t(FKeySize));
            return 0;
        }
        if (pos < Count(level)) {
            std::memcpy(result, KeyAt(level, pos + 1), size_t(FKeySize));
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
        if (FHeight == 0) return 1;
        int level = 0, pos = 0;
        if (!Descend(key, level, pos)) return 1;
        if (level < FHeight) {
            DescendEdge(level + 1, ChildAt(level, pos - 1), true);
            int c = Count(FHeight);
            if (c == 0) throw ETsrIndexCorrupt("empty leaf");
            std::memcpy(result, KeyAt(FHeight, c), size_t(FKeySize));
            return 0;
        }
        if (pos > 1) {
            std::memcpy(result, KeyAt(level, pos - 1), size_t(FKeySize));
            return 0;
        }
        return ClimbPrior(key, level - 1, result);
    }
}

int TTsrBTree::FindNearest(const uint8_t* key, uint8_t* result) {
    return Guard([&] { return Moved(NearestStep(key, result), key, result, 0); });
}

int TTsrBTree::NearestStep(const uint8_t* key, uint8_t* result) {
    {
        if (FHeight == 0) return 1;
        int level = 0, pos = 0;
        if (Descend(key, level, pos)) {
            std::memcpy(result, KeyAt(level, pos), size_t(FKeySize));
            return 0;
        }
        if (pos < Count(FHeight)) {
            std::memcpy(result, KeyAt(FHeight, pos + 1), size_t(FKeySize));
            return 0;
        }
        return ClimbNext(key, FHeight - 1, result);
    }
}

}  // namespace traxel
