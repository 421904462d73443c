#include "qdr/file/TQdrPageManager.h"

#include <unistd.h>

#include <algorithm>

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

namespace {

// Page objects kept for reuse (see MakePage). A commit drops the pages it
// wrote that the clean cache has no room for, up to a whole batch of them;
// the next batch needs as many again, so a good part of them is kept.
constexpr size_t kSparePages = 1024;

// Clean pages kept: one per 64 KiB of available memory, at most 1000.
size_t ComputeCacheCapacity() {
    constexpr size_t kMaxPages = 1000;
    long pages = ::sysconf(_SC_AVPHYS_PAGES);
    long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return kMaxPages;
    size_t available = size_t(pages) * size_t(pageSize);
    return std::max<size_t>(1, std::min(available / 65536, kMaxPages));
}

}  // namespace

TQdrPageManager::TQdrPageManager(uint32_t pageSize) : pageSize_(pageSize), cacheCapacity_(ComputeCacheCapacity()) {}

TQdrPageManager::~TQdrPageManager() {
    try {
        FreeAllPages();
    } catch (...) {
        // Uncommitted pages are lost with the manager; FreeAllPages told
        // whoever asked before.
    }
}

void TQdrPageManager::FreeAllPages() {
    CriticalSectionGuard guard(lock_);
    bool uncommitted = false;
    // Unlink every page from its list first, then free them all.
    std::vector<TQdrPage*> pages;
    auto take = [&](TQdrSortedPageList& list) {
        for (size_t i = 0; i < list.Count(); ++i) pages.push_back(list.At(i));
        list.Clear();
    };
    for (auto& [no, s] : sessions_) {
        if (s.DirtyPages.Count() > 0) uncommitted = true;
        take(s.DirtyPages);
    }
    sessions_.clear();
    take(clean_);
    for (TQdrPage* p : pages) delete p;
    heldPages_ = 0;
    if (uncommitted) throw EQdrException(qdrerr::kNotCommitedPages);
}

void TQdrPageManager::CheckSession(int32_t session) {
    if (session == kInvalidSession || session < kSystemSession)
        throw EQdrException(qdrerr::kInvalidSession);
}

TQdrPageManager::TSessionEntry& TQdrPageManager::Session(int32_t session) { return sessions_[session]; }

TQdrPageManager::TSessionEntry* TQdrPageManager::FindSession(int32_t session) {
    auto it = sessions_.find(session);
    return it == sessions_.end() ? nullptr : &it->second;
}

size_t TQdrPageManager::DirtyPageCount(int32_t session) const {
    auto it = sessions_.find(session);
    return it == sessions_.end() ? 0 : it->second.DirtyPages.Count();
}

bool TQdrPageManager::HasPendingChanges(int32_t session) const {
    auto it = sessions_.find(session);
    return it != sessions_.end() && !it->second.Empty();
}

int32_t TQdrPageManager::GetTotalPageCount() { return 0; }
bool TQdrPageManager::IsCachedPageValid(int32_t, TQdrPage*) { return false; }
void TQdrPageManager::RememberPageStamp(int32_t, TQdrPage*) {}
void TQdrPageManager::RefreshIfStale(TQdrPage*) {}

TQdrPage* TQdrPageManager::MakePage(int32_t pageNo) {
    if (sparePages_.empty() || sparePages_.back()->PageSize() != pageSize_)
        return new TQdrPage(this, pageNo, pageSize_);
    TQdrPage* page = sparePages_.back().release();
    sparePages_.pop_back();
    page->Reset(pageNo);
    return page;
}

void TQdrPageManager::DisposePage(TQdrPage* page) {
    if (sparePages_.size() < kSparePages && page->PageSize() == pageSize_)
        sparePages_.emplace_back(page);
    else
        delete page;
}

void TQdrPageManager::FreePage(TQdrPage* page) {
    if (page->List) page->List->Remove(page->PageNo());
    DisposePage(page);
}

void TQdrPageManager::ForgetPage(int32_t pageNo) {
    // A page object that somebody still holds is only unlinked; it is
    // deleted when it is released.
    if (TQdrPage* old = clean_.Remove(pageNo))
        if (old->UseCount == 0) DisposePage(old);
}

void TQdrPageManager::EvictIfNeeded() {
    if (clean_.Count() <= cacheCapacity_) return;
    if (TQdrPage* victim = clean_.LeastRecentlyUnused()) FreePage(victim);
}

bool TQdrPageManager::MakeRoomInCleanCache() {
    while (clean_.Count() >= cacheCapacity_) {
        TQdrPage* victim = clean_.LeastRecentlyUnused();
        if (!victim) return false;
        FreePage(victim);
    }
    return true;
}

void TQdrPageManager::NoteHeld(TQdrPage* page) {
    if (page->UseCount++ == 0) ++heldPages_;
}

void TQdrPageManager::NoteReleased(TQdrPage* page) {
    if (page->UseCount > 0 && --page->UseCount == 0 && heldPages_ > 0) --heldPages_;
}

TQdrPage* TQdrPageManager::GetPage(int32_t session, int32_t pageNo, bool checkStale, int expectedType) {
    CheckSession(session);
    CriticalSectionGuard guard(lock_);
    TSessionEntry& s = Session(session);
    TQdrPage* page = s.DirtyPages.Find(pageNo);
    if (!page) page = clean_.Find(pageNo);
    if (!page) {
        page = MakePage(pageNo);
        try {
            ReadPage(page);
            if (expectedType != kAnyPageType && PageDataSize() > 0) {
                int found = page->HasValidSignature() ? int(page->PageType()) : int(ptUnknown);
                if (found != expectedType)
                    throw EQdrException(qdrerr::kInvalidPageType, {expectedType, found});
            }
        } catch (...) {
            DisposePage(page);
            throw;
        }
        clean_.Add(page);
        RememberPageStamp(session, page);
    } else if (page->List == &clean_ && checkStale && page->UseCount == 0) {
        if (!IsCachedPageValid(session, page)) RefreshIfStale(page);
        RememberPageStamp(session, page);
    }
    if (expectedType != kAnyPageType && page->PageType() != expectedType)
        throw EQdrException(qdrerr::kInvalidPageType, {expectedType, int(page->PageType())});
    if (page->UseCount > 0 && page->SessionNo != session)
        throw EQdrException(qdrerr::kPageUsedByOtherSession);
    page->SessionNo = session;
    if (s.Savepoint && !takingToRead_) NoteSavepointPage(s, page);
    NoteHeld(page);
    return page;
}

TQdrPage* TQdrPageManager::GetPageToRead(int32_t session, int32_t pageNo, int expectedType) {
    CriticalSectionGuard guard(lock_);
    struct Reading {
        bool& flag;
        explicit Reading(bool& f) : flag(f) { flag = true; }
        ~Reading() { flag = false; }
    } reading(takingToRead_);
    return GetPage(session, pageNo, true, expectedType);
}

void TQdrPageManager::NoteForChange(int32_t session, TQdrPage* page) {
    CriticalSectionGuard guard(lock_);
    TSessionEntry* s = FindSession(session);
    if (s && s->Savepoint) NoteSavepointPage(*s, page);
}

void TQdrPageManager::ReleasePage(TQdrPage* page) {
    if (!page) return;
    CriticalSectionGuard guard(lock_);
    NoteReleased(page);
    if (page->UseCount > 0) return;
    if (page->List == nullptr) {
        // Unlinked while held (its number was freed or replaced).
        delete page;
        return;
    }
    if (page->List == &clean_) {
        if (page->Dirty) {
            clean_.Remove(page->PageNo());
            TSessionEntry& s = Session(page->SessionNo);
            if (TQdrPage* other = s.DirtyPages.Remove(page->PageNo())) {
                // Cannot normally happen: the dirty copy is found first.
                if (other != page) delete other;
            }
            s.DirtyPages.Add(page);
        } else {
            clean_.Touch(page);
        }
    }
    EvictIfNeeded();
}

TQdrPage* TQdrPageManager::NewPage(int32_t session, int16_t pageType) {
    CheckSession(session);
    CriticalSectionGuard guard(lock_);
    std::unique_ptr<TQdrPage> page(MakePage(kNoPage));
    AllocatePageNo(page.get());
    page->Dirty = true;
    page->Loaded = false;
    page->SetPageType(pageType);
    page->SetPageVersion(RandomPageVersion());
    ForgetPage(page->PageNo());
    TSessionEntry& s = Session(session);
    if (TQdrPage* stale = s.DirtyPages.Remove(page->PageNo())) {
        if (stale->UseCount == 0) DisposePage(stale);
    }
    page->SessionNo = session;
    NoteHeld(page.get());
    s.DirtyPages.Add(page.get());
    s.AllocatedPages.push_back(page->PageNo());
    return page.release();
}

void TQdrPageManager::DeletePage(int32_t session, int32_t pageNo) {
    CheckSession(session);
    CriticalSectionGuard guard(lock_);
    auto& deleted = Session(session).DeletedPages;
    if (std::find(deleted.begin(), deleted.end(), pageNo) == deleted.end()) deleted.push_back(pageNo);
}

void TQdrPageManager::WritePageRun(TQdrPage* const* pages, size_t count) {
    for (size_t i = 0; i < count; ++i) WritePage(pages[i]);
}

void TQdrPageManager::Commit(int32_t session) {
    CriticalSectionGuard guard(lock_);
    CommitPages(session);
}

void TQdrPageManager::CheckCommitable(int32_t session) {
    CheckSession(session);
    TSessionEntry* s = FindSession(session);
    if (!s || s->Empty()) return;
    for (size_t i = 0; heldPages_ > 0 && i < clean_.Count(); ++i) {
        TQdrPage* p = clean_.At(i);
        if (p->SessionNo == session && p->UseCount > 0)
            throw EQdrException(qdrerr::kPagesNotReleased);
    }
    for (size_t i = 0; i < s->DirtyPages.Count(); ++i) {
        TQdrPage* p = s->DirtyPages.At(i);
        if (!p->Dirty) throw EQdrException(qdrerr::kInvalidDirtyPage);
        if (p->UseCount > 0) throw EQdrException(qdrerr::kCannotWriteUsedPage);
    }
}

void TQdrPageManager::CommitPages(int32_t session) {
    // Check everything before anything is written, so a refused commit
    // leaves the file untouched.
    CheckCommitable(session);
    TSessionEntry* s = FindSession(session);
    if (!s) return;
    // What a savepoint noted is history once the changes are written.
    s->Savepoint.reset();
    if (s->Empty()) return;
    // Deleted pages first: their numbers return to the free-space maps and
    // any copy of them in the cache is dropped.
    while (!s->DeletedPages.empty()) {
        int32_t no = s->DeletedPages.back();
        FreePageNo(no);
        s->DeletedPages.pop_back();
        if (TQdrPage* p = s->DirtyPages.Remove(no)) DisposePage(p);
        ForgetPage(no);
        auto& alloc = s->AllocatedPages;
        alloc.erase(std::remove(alloc.begin(), alloc.end(), no), alloc.end());
    }
    // The dirty list is sorted by page number: neighbouring pages (the
    // pages a batch added at the end of the file, above all) go out in
    // runs, one write each instead of one per page.
    constexpr size_t kMaxRun = 64;
    const size_t dirty = s->DirtyPages.Count();
    for (size_t i = 0; i < dirty;) {
        runScratch_.clear();
        runScratch_.push_back(s->DirtyPages.At(i));
        for (++i; i < dirty && runScratch_.size() < kMaxRun &&
                  s->DirtyPages.At(i)->PageNo() == runScratch_.back()->PageNo() + 1;
             ++i)
            runScratch_.push_back(s->DirtyPages.At(i));
        WritePageRun(runScratch_.data(), runScratch_.size());
    }
    s->AllocatedPages.clear();
    std::vector<TQdrPage*>& written = committedScratch_;
    written.clear();
    for (size_t i = 0; i < s->DirtyPages.Count(); ++i) written.push_back(s->DirtyPages.At(i));
    // The session's entry stays (empty) with its lists' storage for the
    // session's next change.
    s->DirtyPages.Clear();
    // A written page is exactly what the file now holds, and the pages a
    // session has just changed are the ones it is most likely to need next
    // (the record page with room, the index leaves, the counters): they
    // stay cached, in place of the least recently used pages.
    for (TQdrPage* p : written) {
        p->Dirty = false;
        ForgetPage(p->PageNo());
        if (MakeRoomInCleanCache()) {
            clean_.Add(p);
            RememberPageStamp(session, p);
        } else {
            DisposePage(p);
        }
    }
}

void TQdrPageManager::Rollback(int32_t session) {
    CheckSession(session);
    CriticalSectionGuard guard(lock_);
    TSessionEntry* s = FindSession(session);
    if (!s) return;
    for (size_t i = 0; i < s->DirtyPages.Count(); ++i) {
        TQdrPage* p = s->DirtyPages.At(i);
        if (!p->Dirty) throw EQdrException(qdrerr::kInvalidIndexPage);
        if (p->UseCount > 0) throw EQdrException(qdrerr::kCannotRemoveUsedPage);
    }
    std::vector<TQdrPage*> discarded;
    for (size_t i = 0; i < s->DirtyPages.Count(); ++i) discarded.push_back(s->DirtyPages.At(i));
    s->DirtyPages.Clear();
    for (TQdrPage* p : discarded) delete p;
    std::vector<int32_t> allocated = std::move(s->AllocatedPages);
    sessions_.erase(session);
    for (int32_t no : allocated) {
        ForgetPage(no);
        FreePageNo(no);
    }
}

void TQdrPageManager::NoteSavepointPage(TSessionEntry& s, TQdrPage* page) {
    TSavepoint& sp = *s.Savepoint;
    int32_t no = page->PageNo();
    const bool changedBefore =
        std::any_of(sp.Changed.begin(), sp.Changed.end(), [no](const auto& entry) { return entry.first == no; });
    if (changedBefore || std::find(sp.Clean.begin(), sp.Clean.end(), no) != sp.Clean.end()) return;
    if (page->Dirty) {
        std::vector<uint8_t> bytes;
        if (!spareImages_.empty()) {
            bytes = std::move(spareImages_.back());
            spareImages_.pop_back();
        }
        bytes.assign(page->Buffer(), page->Buffer() + page->PageSize());
        sp.Changed.emplace_back(no, std::move(bytes));
    } else {
        sp.Clean.push_back(no);
    }
}

void TQdrPageManager::DiscardSavepoint(TSessionEntry& s) {
    if (!s.Savepoint) return;
    // A change touches a handful of pages; a rare big one (a long BLOB
    // rewritten) does not leave all its copies behind.
    constexpr size_t kMaxSpareImages = 64;
    for (auto& [no, bytes] : s.Savepoint->Changed) {
        if (spareImages_.size() >= kMaxSpareImages) break;
        spareImages_.push_back(std::move(bytes));
    }
    s.Savepoint->Changed.clear();
    s.Savepoint->Clean.clear();
    spareSavepoint_ = std::move(s.Savepoint);
}

bool TQdrPageManager::BeginSavepoint(int32_t session) {
    CheckSession(session);
    CriticalSectionGuard guard(lock_);
    TSessionEntry& s = Session(session);
    if (s.Savepoint) return false;
    s.Savepoint = spareSavepoint_ ? std::move(spareSavepoint_) : std::make_unique<TSavepoint>();
    s.Savepoint->AllocatedCount = s.AllocatedPages.size();
    s.Savepoint->DeletedCount = s.DeletedPages.size();
    return true;
}

void TQdrPageManager::EndSavepoint(int32_t session) {
    CriticalSectionGuard guard(lock_);
    if (TSessionEntry* s = FindSession(session)) DiscardSavepoint(*s);
}

void TQdrPageManager::RollbackToSavepoint(int32_t session) {
    CheckSession(session);
    CriticalSectionGuard guard(lock_);
    TSessionEntry* s = FindSession(session);
    if (!s || !s->Savepoint) return;
    std::unique_ptr<TSavepoint> sp = std::move(s->Savepoint);
    auto removeUnheld = [&](TQdrSortedPageList& list, int32_t no) {
        TQdrPage* p = list.Find(no);
        if (!p) return;
        if (p->UseCount > 0) throw EQdrException(qdrerr::kCannotRemoveUsedPage);
        list.Remove(no);
        DisposePage(p);
    };
    // Deletions made since the savepoint are forgotten: they were only noted.
    if (s->DeletedPages.size() > sp->DeletedCount) s->DeletedPages.resize(sp->DeletedCount);
    // Pages made since the savepoint go back to the free-space maps.
    std::vector<int32_t> allocated;
    if (s->AllocatedPages.size() > sp->AllocatedCount) {
        allocated.assign(s->AllocatedPages.begin() + std::ptrdiff_t(sp->AllocatedCount), s->AllocatedPages.end());
        s->AllocatedPages.resize(sp->AllocatedCount);
    }
    for (int32_t no : allocated) {
        std::erase_if(sp->Changed, [no](const auto& entry) { return entry.first == no; });
        removeUnheld(s->DirtyPages, no);
        ForgetPage(no);
    }
    // Pages the session had changed before get those bytes back.
    for (auto& [no, bytes] : sp->Changed) {
        TQdrPage* p = s->DirtyPages.Find(no);
        if (!p) continue;
        std::copy(bytes.begin(), bytes.end(), p->Buffer());
        p->Dirty = true;
    }
    // Pages that were clean are read again from the file when next needed:
    // whatever the failed operation changed in them is dropped.
    for (int32_t no : sp->Clean) {
        removeUnheld(s->DirtyPages, no);
        if (TQdrPage* p = clean_.Find(no); p && p->UseCount == 0) ForgetPage(no);
    }
    for (int32_t no : allocated) FreePageNo(no);
}

void TQdrPageHolder::Reset() {
    if (page_) {
        TQdrPage* p = page_;
        page_ = nullptr;
        p->Owner()->ReleasePage(p);
    }
}

}  // namespace traxel
