#pragma once
// Page allocation through the free-space maps:
//  - PFS pages: a bitmap, one bit per page (1 = in use); PFS page k is page
//    k x P, P = PageDataSize x 8.
//  - EAM pages: two bits per extent of E pages (low bit: some page in use,
//    high bit: extent full); EAM page k is page k x X x E, X = PageDataSize
//    x 4, or the page after it when that number is a PFS page.
// Free-space pages are written outside the sessions: at once, or, while a
// post or batch holds the allocation lock (the page manager defers), kept
// in memory and written before the commit writes its pages and when the
// hold ends (WriteStagedMaps).
#include <cstdint>
#include <memory>
#include <vector>

#include "qdr/file/TQdrPage.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

class TQdrDiskPageManager;

// The pure arithmetic of the maps.
struct TQdrFreeSpaceGeometry {
    TQdrFreeSpaceGeometry(uint32_t pageDataSize, uint32_t extentPageCount);

    int64_t E;   // pages per extent
    int64_t P;   // pages covered by one PFS page
    int64_t X;   // extents covered by one EAM page
    int64_t XE;  // pages covered by one EAM page

    bool IsSystemPage(int64_t pageNo) const;
    int64_t PfsPageNo(int64_t pfsIndex) const { return pfsIndex * P; }
    int64_t EamPageNo(int64_t eamIndex) const;
    int64_t PfsIndexOfPage(int64_t pageNo) const { return pageNo / P; }
    int64_t EamIndexOfExtent(int64_t extent) const { return extent / X; }
    int64_t ExtentOfPage(int64_t pageNo) const { return pageNo / E; }
    // Growth step of the file for the given page count.
    int64_t GrowthStep(int64_t totalPageCount) const;
};

class TQdrDatabaseFreeSpaceManager {
public:
    TQdrDatabaseFreeSpaceManager(TQdrDiskPageManager& pages, uint32_t pageDataSize, uint32_t extentPageCount);

    // Hands out a free page number (extending the file when none is free)
    // and marks it used. Runs under the allocation lock.
    int32_t AllocatePage();
    // Marks the page free and shrinks the file when a whole growth step at
    // its end is free. Runs under the allocation lock.
    void FreePage(int32_t pageNo);
    bool IsSystemPage(int32_t pageNo) const { return geometry_.IsSystemPage(pageNo); }
    bool IsPageUsed(int32_t pageNo);
    // Shrinks the file so that it ends right after `LastUsedPageNo`.
    void TruncateFreeTail();

    // Drops the copies of map pages read, written or staged under the
    // allocation lock; the page manager calls it whenever its outermost
    // hold of the lock begins or ends, because another process may change
    // the maps while this one does not hold it. Staged changes are lost.
    void ForgetMapCopies();
    // Writes the map pages changed in memory while writes were deferred,
    // in page order. A page whose write fails stays staged: the copy in
    // memory is what the maps must say.
    void WriteStagedMaps();
    bool HasStagedMaps() const;

    const TQdrFreeSpaceGeometry& Geometry() const { return geometry_; }
    int32_t LastUsedPageNo() const { return lastUsedPageNo_; }
    int32_t TotalPageCount() const { return totalPageCount_; }

private:
    void ReloadCounters();
    void StoreCounters(int32_t oldLast, int32_t oldTotal);
    int32_t FindFreePage();
    int32_t FindFreePageInEam(int64_t eamIndex);
    int32_t ExtendForNewPage();
    void CreateMapPagesUpTo(int64_t oldTotal, int64_t newTotal);
    void SetPageBit(int32_t pageNo, bool used);
    void UpdateExtentEntry(int64_t extent);
    // Clears the bits set among the pages [from, to), all of them past the
    // last used page; true when there was one.
    bool ClearStaleBits(int64_t from, int64_t to);
    int32_t ComputeLastUsedPageNo(int64_t from);
    void MaybeShrink();
    // The map pages read or written while the allocation lock has been held
    // without a break; nobody else can change them meanwhile. The page
    // objects are kept for reuse, Valid tells which still hold a copy.
    struct TMapCopy {
        std::unique_ptr<TQdrPage> Page;
        bool Valid = false;
        // Changed in memory, not yet written (only while writes are
        // deferred); such a copy is never dropped while the hold lasts.
        bool Staged = false;
    };
    // A map page checked for its type: read from disk the first time under
    // the current hold of the allocation lock, then the copy read or written
    // since (one allocation looks at the same PFS page up to three times, a
    // post that allocates several pages at the same maps again). Callers
    // change the copy in place and store it with StoreMapPage.
    TQdrPage& LoadMapPage(int64_t pageNo, int16_t type, const qdrerr::TQdrError& wrongType);
    // A copy for a map page that is being created (not read).
    TQdrPage& FreshMapPage(int64_t pageNo);
    void StoreMapPage(TQdrPage& page);
    TMapCopy* FindMapCopy(int64_t pageNo);
    void ForgetWrittenCopies();
    TMapCopy& SpareMapCopy();

    class TOperationScope;
    std::vector<TMapCopy> mapCopies_;

    TQdrDiskPageManager& pages_;
    TQdrFreeSpaceGeometry geometry_;
    int32_t lastUsedPageNo_ = -1;
    int32_t totalPageCount_ = 0;
};

}  // namespace traxel
