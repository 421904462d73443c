#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <cstring>

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/TQdrDiskPageManager.h"
#include "platform/ByteIO.h"

namespace traxel {

using namespace qdrerr;

namespace {

// EAM entry values: the low bit means some page of the extent is in use,
// the high bit that all are.
constexpr uint8_t kExtentPartlyUsed = 1;
constexpr uint8_t kExtentFull = 3;
constexpr uint8_t kExtentFullBit = 2;
// The full bits of the four entries of one EAM byte, and every bit of a
// PFS byte.
constexpr uint8_t kFullBitsOfByte = 0xAA;
constexpr uint8_t kAllBitsOfByte = 0xFF;
// Copies of map pages kept at most while one hold of the allocation lock
// goes on; a hold that touches more (a huge file growing at once) starts
// over with an empty set at its next operation.
constexpr size_t kMaxMapCopies = 64;
// A file without pages grows by this many pages first.
constexpr int64_t kFirstGrowth = 6;

uint8_t ExtentEntry(const uint8_t* data, int64_t localExtent) {
    return uint8_t((data[localExtent / 4] >> (2 * (localExtent % 4))) & 3);
}

// The first bit, counted from bit 0 of byte 0 (least significant first),
// that is clear in `data` among the bits set in the byte pattern `care`
// (0xFF: every bit; 0xAA: the full bits of EAM entries); -1 when none.
// The maps are read eight bytes at a time: a grown file has thousands of
// full extents and used pages before the first free one, and every
// allocation looks for it.
int64_t FirstClearBit(const uint8_t* data, size_t bytes, uint8_t care) {
    const uint64_t wideCare = 0x0101010101010101ull * care;
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8) {
        uint64_t clear = ~le::get64(data + i) & wideCare;
        if (clear) return int64_t(i) * 8 + std::countr_zero(clear);
    }
    for (; i < bytes; ++i) {
        unsigned clear = ~unsigned(data[i]) & care;
        if (clear) return int64_t(i) * 8 + std::countr_zero(clear);
    }
    return -1;
}

void SetExtentEntry(uint8_t* data, int64_t localExtent, uint8_t value) {
    int shift = int(2 * (localExtent % 4));
    uint8_t& b = data[localExtent / 4];
    b = uint8_t((b & ~(3 << shift)) | (value << shift));
}

}  // namespace

// --- geometry -------------------------------------------------------------------

TQdrFreeSpaceGeometry::TQdrFreeSpaceGeometry(uint32_t pageDataSize, uint32_t extentPageCount)
    : E(extentPageCount), P(int64_t(pageDataSize) * 8), X(int64_t(pageDataSize) * 4), XE(X * E) {}

bool TQdrFreeSpaceGeometry::IsSystemPage(int64_t n) const {
    if (n < 0) return false;
    return n % P == 0 || n % XE == 0 || ((n - 1) % P == 0 && (n - 1) % XE == 0);
}

int64_t TQdrFreeSpaceGeometry::EamPageNo(int64_t eamIndex) const {
    int64_t n = eamIndex * XE;
    return n % P == 0 ? n + 1 : n;
}

int64_t TQdrFreeSpaceGeometry::GrowthStep(int64_t totalPageCount) const {
    if (totalPageCount == 0) return kFirstGrowth;
    return std::max<int64_t>(totalPageCount / 10, E);
}

// --- manager --------------------------------------------------------------------

TQdrDatabaseFreeSpaceManager::TQdrDatabaseFreeSpaceManager(TQdrDiskPageManager& pages, uint32_t pageDataSize,
                                                           uint32_t extentPageCount)
    : pages_(pages), geometry_(pageDataSize, extentPageCount) {
    lastUsedPageNo_ = pages_.MainHeader().LastUsedPageNo;
    totalPageCount_ = pages_.MainHeader().TotalPageCount;
}

namespace {
// Holds the allocation lock for a scope, together with the page manager's
// critical section: the lock's nesting count is per process, so another
// thread must not slip in while this one works on the maps.
class AllocationLock {
public:
    AllocationLock(TQdrDiskPageManager& pages, const qdrerr::TQdrError& locked) : guard_(pages.Lock()), pages_(pages) {
        pages_.LockAllocation(locked);
    }
    ~AllocationLock() { pages_.UnlockAllocation(); }

private:
    CriticalSectionGuard guard_;
    TQdrDiskPageManager& pages_;
};
}  // namespace

// Runs around each operation on the maps. Copies stay valid after the
// operation as long as the allocation lock is held (the page manager drops
// them when its hold ends); an operation that fails drops the written ones
// at once, because a copy may then differ from what the file holds. Staged
// copies stay: they are what the maps say until they are written.
class TQdrDatabaseFreeSpaceManager::TOperationScope {
public:
    explicit TOperationScope(TQdrDatabaseFreeSpaceManager& m) : m_(m), exceptions_(std::uncaught_exceptions()) {
        if (m_.mapCopies_.size() > kMaxMapCopies) {
            if (m_.HasStagedMaps())
                m_.ForgetWrittenCopies();
            else
                m_.mapCopies_.clear();
        }
    }
    ~TOperationScope() {
        if (std::uncaught_exceptions() > exceptions_) m_.ForgetWrittenCopies();
    }
    TOperationScope(const TOperationScope&) = delete;
    TOperationScope& operator=(const TOperationScope&) = delete;

private:
    TQdrDatabaseFreeSpaceManager& m_;
    int exceptions_;
};

void TQdrDatabaseFreeSpaceManager::ForgetMapCopies() {
    for (TMapCopy& c : mapCopies_) {
        c.Staged = false;
        c.Valid = false;
    }
}

void TQdrDatabaseFreeSpaceManager::ForgetWrittenCopies() {
    for (TMapCopy& c : mapCopies_)
        if (!c.Staged) c.Valid = false;
}

bool TQdrDatabaseFreeSpaceManager::HasStagedMaps() const {
    for (const TMapCopy& c : mapCopies_)
        if (c.Staged) return true;
    return false;
}

void TQdrDatabaseFreeSpaceManager::WriteStagedMaps() {
    std::vector<TMapCopy*> staged;
    for (TMapCopy& c : mapCopies_)
        if (c.Staged) staged.push_back(&c);
    std::sort(staged.begin(), staged.end(),
              [](const TMapCopy* a, const TMapCopy* b) { return a->Page->PageNo() < b->Page->PageNo(); });
    for (TMapCopy* c : staged) {
        pages_.WritePage(c->Page.get());
        c->Staged = false;
    }
}

void TQdrDatabaseFreeSpaceManager::ReloadCounters() {
    pages_.ReadMainHeader();
    lastUsedPageNo_ = pages_.MainHeader().LastUsedPageNo;
    totalPageCount_ = pages_.MainHeader().TotalPageCount;
    if (totalPageCount_ < 0 || lastUsedPageNo_ < -1 || lastUsedPageNo_ >= std::max(totalPageCount_, 0))
        throw EQdrException(qdrerr::kInvalidDatabaseFormat);
}

void TQdrDatabaseFreeSpaceManager::StoreCounters(int32_t oldLast, int32_t oldTotal) {
    if (oldLast == lastUsedPageNo_ && oldTotal == totalPageCount_) return;
    TQdrMainHeader& h = pages_.MutableMainHeader();
    h.LastUsedPageNo = lastUsedPageNo_;
    h.TotalPageCount = totalPageCount_;
    pages_.StoreMainHeader();
}

TQdrDatabaseFreeSpaceManager::TMapCopy* TQdrDatabaseFreeSpaceManager::FindMapCopy(int64_t pageNo) {
    for (TMapCopy& c : mapCopies_)
        if (c.Valid && c.Page->PageNo() == pageNo) return &c;
    return nullptr;
}

TQdrDatabaseFreeSpaceManager::TMapCopy& TQdrDatabaseFreeSpaceManager::SpareMapCopy() {
    for (TMapCopy& c : mapCopies_)
        if (!c.Valid) return c;
    TMapCopy c;
    c.Page = std::make_unique<TQdrPage>(&pages_, -1, pages_.PageSize());
    // Free-space pages are never enciphered.
    c.Page->MayBeEncrypted = false;
    mapCopies_.push_back(std::move(c));
    return mapCopies_.back();
}

TQdrPage& TQdrDatabaseFreeSpaceManager::LoadMapPage(int64_t pageNo, int16_t type, const qdrerr::TQdrError& wrongType) {
    TMapCopy* copy = FindMapCopy(pageNo);
    if (!copy) {
        copy = &SpareMapCopy();
        copy->Page->SetPageNo(int32_t(pageNo));
        pages_.ReadPage(copy->Page.get());
    }
    TQdrPage& page = *copy->Page;
    if (page.PageType() != type || !page.HasValidSignature()) {
        copy->Valid = false;
        std::string found = page.PageType() >= 0 && page.PageType() <= kMaxPageType ? PageTypeName(page.PageType())
                                                                                   : PageTypeName(ptUnknown);
        throw EQdrException(wrongType, {found, PageTypeName(type)});
    }
    copy->Valid = true;
    return page;
}

TQdrPage& TQdrDatabaseFreeSpaceManager::FreshMapPage(int64_t pageNo) {
    // A copy of an earlier page of that number (the file shrank and grows
    // again) is out of date.
    if (TMapCopy* old = FindMapCopy(pageNo)) {
        old->Valid = false;
        old->Staged = false;
    }
    TQdrPage& page = *SpareMapCopy().Page;
    page.SetPageNo(int32_t(pageNo));
    page.InitHeader();
    page.Loaded = false;
    page.Dirty = false;
    return page;
}

void TQdrDatabaseFreeSpaceManager::StoreMapPage(TQdrPage& page) {
    TMapCopy* copy = nullptr;
    for (TMapCopy& c : mapCopies_)
        if (c.Page.get() == &page) copy = &c;
    if (copy && pages_.DefersAllocationWrites()) {
        copy->Valid = true;
        copy->Staged = true;
        return;
    }
    // A failed write leaves the disk unknown: no copy survives it.
    if (copy) copy->Valid = false;
    pages_.WritePage(&page);
    if (copy) {
        copy->Valid = true;
        copy->Staged = false;
    }
}

int32_t TQdrDatabaseFreeSpaceManager::AllocatePage() {
    AllocationLock lock(pages_, kDatabaseLockedAllocate);
    TOperationScope scope(*this);
    ReloadCounters();
    int32_t oldLast = lastUsedPageNo_, oldTotal = totalPageCount_;
    int32_t n = -1;
    if (lastUsedPageNo_ != -1) {
        n = FindFreePage();
        // Bits set past the last used page are stale (see SetPageBit); where
        // the search passed over some, they are cleared and the search runs
        // again, so the pages they held are not lost.
        const int64_t passed = n < 0 ? int64_t(totalPageCount_) : int64_t(n);
        if (passed > int64_t(lastUsedPageNo_) + 1 && ClearStaleBits(lastUsedPageNo_ + 1, passed)) n = FindFreePage();
    }
    if (n < 0) n = ExtendForNewPage();
    SetPageBit(n, true);
    UpdateExtentEntry(geometry_.ExtentOfPage(n));
    lastUsedPageNo_ = std::max(lastUsedPageNo_, n);
    StoreCounters(oldLast, oldTotal);
    return n;
}

int32_t TQdrDatabaseFreeSpaceManager::FindFreePage() {
    if (totalPageCount_ <= 0) return -1;
    int64_t lastEam = geometry_.EamIndexOfExtent(geometry_.ExtentOfPage(totalPageCount_ - 1));
    int32_t n = FindFreePageInEam(lastEam);
    for (int64_t k = 0; n < 0 && k < lastEam; ++k) n = FindFreePageInEam(k);
    return n;
}

int32_t TQdrDatabaseFreeSpaceManager::FindFreePageInEam(int64_t eamIndex) {
    int64_t eamNo = geometry_.EamPageNo(eamIndex);
    if (eamNo >= totalPageCount_) return -1;
    const TQdrPage& eam = LoadMapPage(eamNo, ptEAM, kWrongPageTypeEamRead);
    // Only the first extent that is not full is tried (two bits per entry:
    // the entry's number is half the number of its full bit); the whole
    // PFS page that covers it is searched for its first clear bit.
    int64_t fullBit = FirstClearBit(eam.Data(), eam.PageDataSize(), kFullBitsOfByte);
    if (fullBit < 0) return -1;
    int64_t local = fullBit / 2;
    if (local >= geometry_.X) return -1;
    int64_t extent = eamIndex * geometry_.X + local;
    // Entries of extents beyond the end of the file say nothing.
    if (extent * geometry_.E >= totalPageCount_) return -1;
    int64_t pfsIndex = geometry_.PfsIndexOfPage(extent * geometry_.E);
    int64_t pfsNo = geometry_.PfsPageNo(pfsIndex);
    if (pfsNo >= totalPageCount_) return -1;
    const TQdrPage& pfs = LoadMapPage(pfsNo, ptPFS, kWrongPageTypePfsRead);
    int64_t bit = FirstClearBit(pfs.Data(), pfs.PageDataSize(), kAllBitsOfByte);
    if (bit < 0) return -1;
    int64_t n = pfsIndex * geometry_.P + bit;
    if (n >= totalPageCount_ || geometry_.IsSystemPage(n)) return -1;
    return int32_t(n);
}

int32_t TQdrDatabaseFreeSpaceManager::ExtendForNewPage() {
    int64_t total = totalPageCount_;
    int64_t candidate = int64_t(lastUsedPageNo_) + 1;
    while (geometry_.IsSystemPage(candidate)) ++candidate;
    int64_t step = geometry_.GrowthStep(total);
    // The candidate must lie inside the grown file.
    if (candidate >= total + step) step = candidate - total + 1;
    while (geometry_.IsSystemPage(total + step - 1)) ++step;
    if (total + step > INT32_MAX) throw EQdrException(qdrerr::kPageNotAddressableUse, {candidate, total});
    pages_.ExtendFile(int32_t(step));
    totalPageCount_ = int32_t(total + step);
    CreateMapPagesUpTo(total, total + step);
    return int32_t(candidate);
}

void TQdrDatabaseFreeSpaceManager::CreateMapPagesUpTo(int64_t oldTotal, int64_t newTotal) {
    std::vector<int64_t> newPfs, newEam;
    for (int64_t k = (oldTotal + geometry_.P - 1) / geometry_.P; geometry_.PfsPageNo(k) < newTotal; ++k)
        newPfs.push_back(geometry_.PfsPageNo(k));
    for (int64_t k = 0; geometry_.EamPageNo(k) < newTotal; ++k)
        if (geometry_.EamPageNo(k) >= oldTotal) newEam.push_back(geometry_.EamPageNo(k));
    auto create = [&](int64_t no, int16_t type) {
        TQdrPage& page = FreshMapPage(no);
        page.SetPageType(type);
        page.SetPageVersion(RandomPageVersion());
        // A PFS page's first bit is its own; an EAM page's first entry is
        // the extent it lies in.
        page.Data()[0] = 1;
        StoreMapPage(page);
    };
    for (int64_t no : newPfs) create(no, ptPFS);
    for (int64_t no : newEam) create(no, ptEAM);
    for (int64_t no : newEam) {
        // The bit may already be set when the file was shrunk and regrown.
        int64_t pfsIndex = geometry_.PfsIndexOfPage(no);
        TQdrPage& pfs = LoadMapPage(geometry_.PfsPageNo(pfsIndex), ptPFS, kWrongPageTypePfsRead);
        int64_t bit = no % geometry_.P;
        pfs.Data()[bit / 8] |= uint8_t(1 << (bit % 8));
        StoreMapPage(pfs);
    }
    for (int64_t no : newPfs) UpdateExtentEntry(geometry_.ExtentOfPage(no));
}

void TQdrDatabaseFreeSpaceManager::SetPageBit(int32_t pageNo, bool used) {
    if (pageNo < 0 || pageNo >= totalPageCount_)
        throw EQdrException(used ? qdrerr::kPageNotAddressableUse : qdrerr::kPageNotAddressableFree,
                            {pageNo, totalPageCount_});
    TQdrPage& pfs = LoadMapPage(geometry_.PfsPageNo(geometry_.PfsIndexOfPage(pageNo)), ptPFS,
                                used ? kWrongPageTypePfsRead : kWrongPageTypePfsFree);
    int64_t bit = pageNo % geometry_.P;
    uint8_t& b = pfs.Data()[bit / 8];
    uint8_t mask = uint8_t(1 << (bit % 8));
    bool isSet = (b & mask) != 0;
    // A set bit past the last used page is stale: the maps of a commit
    // reach the file before its header does, so a commit cut off between
    // the two (a full disk, a process that died) leaves its new pages
    // marked used under a header that never counted them. No page there is
    // live, so the bit is taken over.
    if (used && isSet && pageNo <= lastUsedPageNo_) throw EQdrException(qdrerr::kPageAlreadyUsed, {pageNo});
    if (!used && !isSet) throw EQdrException(qdrerr::kPageAlreadyFree, {pageNo});
    b = used ? uint8_t(b | mask) : uint8_t(b & ~mask);
    StoreMapPage(pfs);
}

bool TQdrDatabaseFreeSpaceManager::ClearStaleBits(int64_t from, int64_t to) {
    // Each map page changed is stored once, and each extent's entry set
    // once, however many bits there were.
    std::vector<int64_t> extents;
    TQdrPage* pfs = nullptr;
    int64_t pfsIndex = -1;
    bool pfsChanged = false;
    for (int64_t n = from; n < to; ++n) {
        if (geometry_.IsSystemPage(n)) continue;
        if (geometry_.PfsIndexOfPage(n) != pfsIndex) {
            if (pfsChanged) StoreMapPage(*pfs);
            pfsIndex = geometry_.PfsIndexOfPage(n);
            pfs = &LoadMapPage(geometry_.PfsPageNo(pfsIndex), ptPFS, kWrongPageTypePfsRead);
            pfsChanged = false;
        }
        const int64_t bit = n % geometry_.P;
        uint8_t& b = pfs->Data()[bit / 8];
        const uint8_t mask = uint8_t(1 << (bit % 8));
        if (!(b & mask)) continue;
        b = uint8_t(b & ~mask);
        pfsChanged = true;
        const int64_t extent = geometry_.ExtentOfPage(n);
        if (extents.empty() || extents.back() != extent) extents.push_back(extent);
    }
    if (pfsChanged) StoreMapPage(*pfs);
    for (int64_t extent : extents) UpdateExtentEntry(extent);
    return !extents.empty();
}

void TQdrDatabaseFreeSpaceManager::UpdateExtentEntry(int64_t extent) {
    int64_t eamIndex = geometry_.EamIndexOfExtent(extent);
    int64_t eamNo = geometry_.EamPageNo(eamIndex);
    if (eamNo >= totalPageCount_) return;
    // The extent is full when every one of its pages is inside the file and
    // marked used.
    bool full = true;
    const TQdrPage* pfs = nullptr;
    int64_t loadedPfs = -1;
    for (int64_t n = extent * geometry_.E; full && n < (extent + 1) * geometry_.E; ++n) {
        if (n >= totalPageCount_) {
            full = false;
            break;
        }
        int64_t pfsIndex = geometry_.PfsIndexOfPage(n);
        if (pfsIndex != loadedPfs) {
            pfs = &LoadMapPage(geometry_.PfsPageNo(pfsIndex), ptPFS, kWrongPageTypePfsRead);
            loadedPfs = pfsIndex;
        }
        int64_t bit = n % geometry_.P;
        if (!(pfs->Data()[bit / 8] & (1 << (bit % 8)))) full = false;
    }
    TQdrPage& eam = LoadMapPage(eamNo, ptEAM, kWrongPageTypeEamRead);
    int64_t local = extent % geometry_.X;
    uint8_t value = full ? kExtentFull : kExtentPartlyUsed;
    if (ExtentEntry(eam.Data(), local) == value) return;
    SetExtentEntry(eam.Data(), local, value);
    StoreMapPage(eam);
}

void TQdrDatabaseFreeSpaceManager::FreePage(int32_t pageNo) {
    AllocationLock lock(pages_, kDatabaseLockedFree);
    TOperationScope scope(*this);
    ReloadCounters();
    if (geometry_.IsSystemPage(pageNo)) throw EQdrException(qdrerr::kDeleteSystemPage, {pageNo});
    int32_t oldLast = lastUsedPageNo_, oldTotal = totalPageCount_;
    SetPageBit(pageNo, false);
    UpdateExtentEntry(geometry_.ExtentOfPage(pageNo));
    lastUsedPageNo_ = ComputeLastUsedPageNo(lastUsedPageNo_);
    MaybeShrink();
    StoreCounters(oldLast, oldTotal);
}

// Freeing a page never makes a later one used, so the search starts at the
// last used page and not at the file's end: bits set past it are stale (see
// SetPageBit) and must not count.
int32_t TQdrDatabaseFreeSpaceManager::ComputeLastUsedPageNo(int64_t from) {
    from = std::min<int64_t>(from, int64_t(totalPageCount_) - 1);
    if (from < 0) return -1;
    for (int64_t k = geometry_.PfsIndexOfPage(from); k >= 0; --k) {
        const TQdrPage& pfs = LoadMapPage(geometry_.PfsPageNo(k), ptPFS, kWrongPageTypePfsFree);
        const uint8_t* bits = pfs.Data();
        for (int64_t byte = int64_t(pfs.PageDataSize()) - 1; byte >= 0; --byte) {
            if (bits[byte] == 0) continue;
            for (int bit = 7; bit >= 0; --bit) {
                if (!(bits[byte] & (1 << bit))) continue;
                int64_t n = k * geometry_.P + byte * 8 + bit;
                if (n <= from && !geometry_.IsSystemPage(n)) return int32_t(n);
            }
        }
    }
    return -1;
}

void TQdrDatabaseFreeSpaceManager::MaybeShrink() {
    int64_t step = geometry_.GrowthStep(totalPageCount_);
    int64_t freeTail = int64_t(totalPageCount_) - lastUsedPageNo_ - 1;
    if (step <= 0 || freeTail < step) return;
    int64_t by = (freeTail / step) * step;
    pages_.ShrinkFile(int32_t(by));
    totalPageCount_ -= int32_t(by);
}

void TQdrDatabaseFreeSpaceManager::TruncateFreeTail() {
    AllocationLock lock(pages_, kDatabaseLockedFree);
    TOperationScope scope(*this);
    ReloadCounters();
    int32_t oldLast = lastUsedPageNo_, oldTotal = totalPageCount_;
    // The first PFS and EAM pages always stay.
    int32_t keep = std::max<int32_t>(lastUsedPageNo_ + 1, int32_t(geometry_.EamPageNo(0)) + 1);
    if (keep < totalPageCount_) {
        pages_.ShrinkFile(totalPageCount_ - keep);
        totalPageCount_ = keep;
    }
    StoreCounters(oldLast, oldTotal);
}

bool TQdrDatabaseFreeSpaceManager::IsPageUsed(int32_t pageNo) {
    AllocationLock lock(pages_, kDatabaseLockedAllocate);
    TOperationScope scope(*this);
    ReloadCounters();
    if (pageNo < 0 || pageNo >= totalPageCount_) return false;
    if (pageNo > lastUsedPageNo_ && !geometry_.IsSystemPage(pageNo)) return false;  // a stale bit at most
    const TQdrPage& pfs = LoadMapPage(geometry_.PfsPageNo(geometry_.PfsIndexOfPage(pageNo)), ptPFS, kWrongPageTypePfsRead);
    int64_t bit = pageNo % geometry_.P;
    return (pfs.Data()[bit / 8] & (1 << (bit % 8))) != 0;
}

}  // namespace traxel
