/*
 * Stores, changes, finds and numbers the records of one table. Each operation fetches a page
 * through the page manager, lays a TQdrSmallRecordPage over its data and converts images through
 * the layout, with disk_ as the one shared scratch buffer. The page index supplies pages with
 * room, the page order for navigation and the counts for record numbers, so inserts and deletes
 * must keep it in step with the pages and RecordCount. InitLayout has to run before records are
 * touched, since a page view refuses a record count of zero per page.
 */
#include "qdr/records/TQdrDiskRecordManager.h"

#include "qdr/file/TQdrDiskPageManager.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/records/TQdrSmallRecordPage.h"

namespace traxel {

TQdrDiskRecordManager::TQdrDiskRecordManager(TQdrPageManager& pageManager, int32_t tableID, int32_t pageIndexRoot)
    : pm_(pageManager), tableID_(tableID), pageIndex_(pageManager, 0, pageIndexRoot) {}

void TQdrDiskRecordManager::InitLayout(const TQdrRecordLayout& layout) {
    // The result is checked before a member changes, so a refused layout leaves the former one in
    // force. A record size of zero also gives 0 here and is refused.
    int r = RecordsPerPageFor(int(pm_.PageDataSize()), layout.DiskRecordSize());
    if (r <= 0)
        throw EQdrException(qdrerr::kRecordTooLarge);
    layout_ = layout;
    recordsPerPage_ = r;
    // The index must work with the same page capacity as the page views, or it would offer full
    // pages or pass over pages with room.
    pageIndex_.SetRecordsPerPage(r);
    disk_.assign(size_t(layout.DiskRecordSize()), 0);
}

// A page counts as this table's only while it is live, a record page and
// owned by the table; anything else is treated as "no record here".
bool TQdrDiskRecordManager::IsTablePage(const TQdrPage* page) const {
    if (SkipPageValidity) return true;
    return page->PageVersion() <= qdrpage::kWrapVersion && page->PageType() == ptTableRecord &&
           page->OwnerID() == tableID_;
}

// Names the expected page type to the page manager. Navigation asks for any type instead and lets
// IsTablePage decide, so a page that now serves another purpose simply counts as having no record.
TQdrPageHolder TQdrDiskRecordManager::FetchRecordPage(int32_t session, int32_t pageNo) {
    return TQdrPageHolder(pm_.GetPage(session, pageNo, true, ptTableRecord));
}

// On success id receives the place of the new record. LastError() is not cleared by a success, so
// it is meaningful only after a false result.
bool TQdrDiskRecordManager::InsertRecord(int32_t session, const uint8_t* memoryImage, TQdrRecordID& id) {
    try {
        return DoInsert(session, memoryImage, id);
    } catch (const Exception& e) {
        if (e.IsStorageFailure()) throw;
        lastError_ = e.Message();
        return false;
    }
}

// The page gets its index entry before the record is stored, so a refused
// index update leaves the page as it was.
bool TQdrDiskRecordManager::DoInsert(int32_t session, const uint8_t* memoryImage, TQdrRecordID& id) {
    TQdrPageWithRoom room = pageIndex_.FindRoom(session, 1);
    int32_t pageNo = room.PageNo();
    TQdrPageHolder h;
    if (room) {
        h = FetchRecordPage(session, pageNo);
    } else {
        // The owner must be set on a new page: IsTablePage and RebuildPageIndex recognise the
        // table's pages by it.
        h = TQdrPageHolder(pm_.NewPage(session, ptTableRecord));
        h->SetOwnerID(tableID_);
        pageNo = h->PageNo();
    }
    TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), pageNo);
    // The page's own bitmap has the last word on room. Testing it before the index is touched
    // keeps the entry from being raised for a page that cannot take the record.
    if (page.FindFreeSlot() < 0) throw EQdrException(qdrerr::kRecordPageFull);
    // A page the scan found is counted in the entry the scan read; a new
    // page gets its entry.
    if (room) pageIndex_.TakeRoom(session, room, 1);
    else pageIndex_.AddOrIncrease(session, pageNo, 1);
    layout_.MemoryToDisk(memoryImage, disk_.data());
    id = page.AddRecord(disk_.data());
    h->MarkDirty();
    ++RecordCount;
    ++ChangeCounter;
    return true;
}

// The new image overwrites the old one in its slot, which works because all records have the same
// size. The record keeps its identifier and the page its count, so the index is not involved and
// only ChangeCounter moves.
bool TQdrDiskRecordManager::UpdateRecord(int32_t session, const uint8_t* memoryImage, const TQdrRecordID& id) {
    try {
        TQdrPageHolder h = FetchRecordPage(session, id.PageNo);
        TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), id.PageNo);
        layout_.MemoryToDisk(memoryImage, disk_.data());
        if (!page.UpdateRecord(id, disk_.data())) {
            lastError_ = qdrerr::kRecordNotFound.Text;
            return false;
        }
        h->MarkDirty();
        ++ChangeCounter;
        return true;
    } catch (const Exception& e) {
        if (e.IsStorageFailure()) throw;
        lastError_ = e.Message();
        return false;
    }
}

bool TQdrDiskRecordManager::DeleteRecord(int32_t session, const TQdrRecordID& id) {
    try {
        TQdrPageHolder h = FetchRecordPage(session, id.PageNo);
        TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), id.PageNo);
        if (!page.DeleteRecord(id)) {
            lastError_ = qdrerr::kRecordNotFound.Text;
            return false;
        }
        // Counted while the page is still held, because the view points into the page's data and
        // must not be used after the Reset below.
        int left = page.CountRecords();
        h->MarkDirty();
        // The hold is given up before the page may be deleted further down.
        h.Reset();
        --RecordCount;
        ++ChangeCounter;
        // An empty page leaves the table; the next insert gets a page from
        // the free-space maps again.
        if (left == 0) pm_.DeletePage(session, id.PageNo);
        // The index is given the number of records actually left on the page, which is 0 when the
        // page was just deleted.
        pageIndex_.DecreaseOrSet(session, id.PageNo, left, true);
        return true;
    } catch (const Exception& e) {
        if (e.IsStorageFailure()) throw;
        lastError_ = e.Message();
        return false;
    }
}

bool TQdrDiskRecordManager::ReadRecord(int32_t session, const TQdrRecordID& id, uint8_t* memoryImage) {
    // Navigate writes to the identifier it is given, so it works on a copy. With a null
    // memoryImage the call only tells whether the record exists.
    TQdrRecordID at = id;
    return Navigate(session, TQdrNavigateRequest::nrCurrent, at, memoryImage);
}

// First (or last) present record of a page, when the page is this table's.
bool TQdrDiskRecordManager::FirstInPageFrom(int32_t session, int32_t pageNo, bool last, TQdrRecordID& id) {
    TQdrPageHolder h(pm_.GetPage(session, pageNo, true, kAnyPageType));
    if (!IsTablePage(h.Get())) return false;
    TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), pageNo);
    // PriorRecord looks strictly below the given slot, so the search for the last record starts
    // one past the highest slot. NextRecord looks strictly above it, so slot 0 needs the separate
    // test that follows.
    TQdrRecordID at{pageNo, uint16_t(last ? recordsPerPage_ : 0)};
    if (!last && page.IsPresent(0)) {
        id = at;
        return true;
    }
    if (last ? !page.PriorRecord(at) : !page.NextRecord(at)) return false;
    id = at;
    return true;
}

// The first record of the next page (or last of the previous one) after
// fromPageNo in the record page index.
bool TQdrDiskRecordManager::StepToPage(int32_t session, int32_t fromPageNo, bool forward, TQdrRecordID& id) {
    TQdrKeyPath path;
    // The search goes by page number and takes the nearest entry above or below it, so fromPageNo
    // itself need not be listed any more, for example after its last record was deleted.
    if (!pageIndex_.Find(session, fromPageNo, path, forward ? TQdrSearchMode::smAbove : TQdrSearchMode::smBelow))
        return false;
    return FirstInPageFrom(session, pageIndex_.GetPageNo(session, path), !forward, id);
}

// Works in two stages: the switch picks a candidate place, then the code after it checks that
// place and reads it. The caller's id changes only on success, so a failed step at the end of the
// table leaves the cursor where it was.
bool TQdrDiskRecordManager::Navigate(int32_t session, TQdrNavigateRequest request, TQdrRecordID& id,
                                     uint8_t* memoryImage) {
    // An empty table has nowhere to move to. A re-read skips this shortcut and is settled by the
    // page itself.
    if (RecordCount == 0 && request != TQdrNavigateRequest::nrCurrent) return false;
    TQdrRecordID at = id;
    bool found = false;
    TQdrKeyPath path;
    switch (request) {
        case TQdrNavigateRequest::nrFirst:
            found = pageIndex_.First(session, path) &&
                    FirstInPageFrom(session, pageIndex_.GetPageNo(session, path), false, at);
            break;
        case TQdrNavigateRequest::nrLast:
            found = pageIndex_.Last(session, path) &&
                    FirstInPageFrom(session, pageIndex_.GetPageNo(session, path), true, at);
            break;
        case TQdrNavigateRequest::nrNext:
        case TQdrNavigateRequest::nrPrior: {
            const bool forward = request == TQdrNavigateRequest::nrNext;
            {
                // If the current page is no longer the table's, found stays false and the search
                // goes on from its number in the page index. The inner block lets go of the page
                // before another one is fetched.
                TQdrPageHolder h(pm_.GetPage(session, id.PageNo, true, kAnyPageType));
                if (IsTablePage(h.Get())) {
                    TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(),
                                             id.PageNo);
                    found = forward ? page.NextRecord(at) : page.PriorRecord(at);
                }
            }
            if (!found) found = StepToPage(session, id.PageNo, forward, at);
            break;
        }
        // Nothing is looked up here; whether the record still exists is decided by the checks
        // below.
        case TQdrNavigateRequest::nrCurrent: found = true; break;
    }
    if (!found) return false;
    TQdrPageHolder h(pm_.GetPage(session, at.PageNo, true, kAnyPageType));
    if (!IsTablePage(h.Get())) return false;
    TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), at.PageNo);
    // The range test must come first, since IsPresent reads the bitmap without checking the slot.
    if (at.SlotNo >= recordsPerPage_ || !page.IsPresent(at.SlotNo)) return false;
    if (memoryImage) {
        page.ReadRecord(at, disk_.data());
        layout_.DiskToMemory(disk_.data(), memoryImage);
    }
    id = at;
    return true;
}

// Skips whole pages by their index counts and opens only the page that holds the record. With
// counts 3 and 5, n = 5 passes the first page (before = 3) and asks the second for RecordAt(1),
// its second present record. Numbers below 1 or past the end reach the exception.
TQdrRecordID TQdrDiskRecordManager::GetRecordByNumber(int32_t session, int64_t n) {
    TQdrKeyPath path;
    int64_t before = 0;
    if (n >= 1) {
        for (bool ok = pageIndex_.First(session, path); ok; ok = pageIndex_.Next(session, path)) {
            int count = pageIndex_.GetValue(session, path);
            if (before + count >= n) {
                int32_t pageNo = pageIndex_.GetPageNo(session, path);
                TQdrPageHolder h = FetchRecordPage(session, pageNo);
                TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), pageNo);
                int slot = page.RecordAt(int(n - before - 1));
                // The index promised more records than the page holds, so this ends in the same
                // exception as a number that is too large.
                if (slot < 0) break;
                return {pageNo, uint16_t(slot)};
            }
            before += count;
        }
    }
    throw EQdrException(qdrerr::kRecNoBeyondCount);
}

// The inverse of GetRecordByNumber: records on lower pages, plus present slots before this one,
// plus 1. After a page with 3 records, the second record of the next page is 3 + 1 + 1 = 5. The
// record itself is not tested for presence.
int64_t TQdrDiskRecordManager::GetRecordNumber(int32_t session, const TQdrRecordID& id) {
    TQdrKeyPath path;
    int64_t before = 0;
    for (bool ok = pageIndex_.First(session, path); ok; ok = pageIndex_.Next(session, path)) {
        int32_t pageNo = pageIndex_.GetPageNo(session, path);
        // Stopping here relies on the index listing pages in rising page number.
        if (pageNo >= id.PageNo) break;
        before += pageIndex_.GetValue(session, path);
    }
    TQdrPageHolder h = FetchRecordPage(session, id.PageNo);
    TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), id.PageNo);
    return before + page.IndexOf(id) + 1;
}

void TQdrDiskRecordManager::EmptyRecords(int32_t session) {
    TQdrKeyPath path;
    // The pages go first because the index is the list of them; it can be emptied only after the
    // walk.
    for (bool ok = pageIndex_.First(session, path); ok; ok = pageIndex_.Next(session, path))
        pm_.DeletePage(session, pageIndex_.GetPageNo(session, path));
    pageIndex_.Empty(session);
    RecordCount = 0;
    ChangeCounter = 0;
}

// Scans the whole file, page 0 excepted, and lists each page that names this table as owner and
// holds records. Needs the layout, as it counts through page views. SkipPageValidity has no effect
// here, because ownership is the only thing that ties a page to the table.
void TQdrDiskRecordManager::RebuildPageIndex(int32_t session) {
    // A damaged index may not even be walkable: start a fresh root then.
    try {
        if (pageIndex_.Root() < 0) throw EQdrException(qdrerr::kPageIndexRootMissing);
        pageIndex_.Empty(session);
    } catch (const Exception&) {
        pageIndex_.CreateRoot(session);
    }
    auto* disk = dynamic_cast<TQdrDiskPageManager*>(&pm_);
    // Without a disk page manager there are no free-space maps, and each page is judged by its
    // header alone.
    TQdrDatabaseFreeSpaceManager* freeSpace = disk ? disk->FreeSpaceManager() : nullptr;
    RecordCount = 0;
    const int32_t total = pm_.GetTotalPageCount();
    for (int32_t pageNo = 1; pageNo < total; ++pageNo) {
        try {
            // A page that is no longer in use may still carry its old owner and type, so the maps
            // are asked before the header is read.
            if (freeSpace && (freeSpace->IsSystemPage(pageNo) || !freeSpace->IsPageUsed(pageNo))) continue;
            int count;
            {
                TQdrPageHolder h(pm_.GetPage(session, pageNo, true, kAnyPageType));
                if (h->OwnerID() != tableID_ || h->PageVersion() > qdrpage::kWrapVersion ||
                    h->PageType() != ptTableRecord)
                    continue;
                TQdrSmallRecordPage page(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), pageNo);
                count = page.CountRecords();
            }
            // Empty pages get no entry, in line with DeleteRecord, which removes a page once its
            // last record is gone.
            if (count == 0) continue;
            pageIndex_.AddOrIncrease(session, pageNo, count);
            // Raised only after the index has accepted the page, so a page left out by an
            // exception is missing from both totals.
            RecordCount += count;
        } catch (const EQdrException&) {
            // A page that cannot be read is left out.
        }
    }
}

// Only reports: RecordCount stays unchanged, so a caller can compare the two.
int64_t TQdrDiskRecordManager::CountRecordsByWalk(int32_t session) {
    TQdrKeyPath path;
    int64_t count = 0;
    for (bool ok = pageIndex_.First(session, path); ok; ok = pageIndex_.Next(session, path)) {
        const int32_t pageNo = pageIndex_.GetPageNo(session, path);
        TQdrPageHolder h(pm_.GetPage(session, pageNo, true, kAnyPageType));
        if (!IsTablePage(h.Get())) continue;
        count += TQdrSmallRecordPage(h->Data(), int(h->PageDataSize()), recordsPerPage_, RecordSize(), pageNo)
                     .CountRecords();
    }
    return count;
}

// Compares the sum of the index counts with RecordCount without opening record pages;
// CountRecordsByWalk is the one that reads them. The exception carries both numbers.
void TQdrDiskRecordManager::CheckRecordCount(int32_t session) {
    TQdrKeyPath path;
    int64_t sum = 0;
    for (bool ok = pageIndex_.First(session, path); ok; ok = pageIndex_.Next(session, path))
        sum += pageIndex_.GetValue(session, path);
    if (sum != RecordCount)
        throw EQdrException(qdrerr::kRecordPageIndexCount, {(long long)sum, (long long)RecordCount});
}

}  // namespace traxel
