#pragma once
// The page cache and the sessions' private changes, independent of where
// pages are stored. A page is either clean (in the shared clean cache) or
// dirty (in exactly one session's dirty list). A session's changes reach the
// storage only at `Commit`; `Rollback` discards them.
//
// Session numbers: >= 0 for connections, -2 (kSystemSession) for the
// engine's own catalogue changes, -1 is invalid.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/TCriticalSection.h"
#include "qdr/file/TQdrPage.h"
#include "qdr/file/TQdrSortedPageList.h"

namespace traxel {

inline constexpr int32_t kSystemSession = -2;
inline constexpr int32_t kInvalidSession = -1;

class TQdrPageManager {
public:
    explicit TQdrPageManager(uint32_t pageSize = 4096);
    // Discards every cached page. A destructor must not throw, so owners
    // call FreeAllPages first to learn about uncommitted changes.
    virtual ~TQdrPageManager();
    TQdrPageManager(const TQdrPageManager&) = delete;
    TQdrPageManager& operator=(const TQdrPageManager&) = delete;

    // --- virtual operations -------------------------------------------------
    virtual int32_t GetTotalPageCount();
    // An upper bound of the number of pages, for bounding chains and sizes
    // a damaged page names; cheaper than GetTotalPageCount, which in a
    // shared file takes the allocation lock to read the header.
    virtual int32_t PageCountLimit() { return GetTotalPageCount(); }
    // Whether a cached page may be used by the session without checking its
    // `PageVersion` on disk.
    virtual bool IsCachedPageValid(int32_t session, TQdrPage* page);
    virtual void RememberPageStamp(int32_t session, TQdrPage* page);
    // Gives the page a fresh page number and a zeroed buffer with the
    // default header.
    virtual void AllocatePageNo(TQdrPage* page) = 0;
    virtual void FreePageNo(int32_t pageNo) = 0;
    virtual void ReadPage(TQdrPage* page) = 0;
    virtual void WritePage(TQdrPage* page) = 0;
    // Writes `count` pages whose numbers follow each other without a gap,
    // in ascending order (a commit's run of neighbouring pages); one by
    // one unless the storage can do better.
    virtual void WritePageRun(TQdrPage* const* pages, size_t count);
    // Records the page for deletion at the session's commit.
    virtual void DeletePage(int32_t session, int32_t pageNo);
    // Returns the page held by the caller (release it with ReleasePage).
    // checkStale: revalidate a cached page against its on-disk version.
    // expectedType: kAnyPageType (255) or the page type the caller needs.
    virtual TQdrPage* GetPage(int32_t session, int32_t pageNo, bool checkStale = true,
                              int expectedType = kAnyPageType);
    virtual void Commit(int32_t session);

    // --- non-virtual operations ------------------------------------------
    // GetPage for a caller that only reads the page in this operation: the
    // page is not noted for a savepoint (a page that is changed later in
    // the operation is taken again for that, or noted with NoteForChange
    // before the change).
    TQdrPage* GetPageToRead(int32_t session, int32_t pageNo, int expectedType = kAnyPageType);
    // Notes a page taken with GetPageToRead for the session's savepoint,
    // before the caller changes it.
    void NoteForChange(int32_t session, TQdrPage* page);
    // A new page of that type, dirty, held by the caller.
    TQdrPage* NewPage(int32_t session, int16_t pageType);
    void ReleasePage(TQdrPage* page);
    void Rollback(int32_t session);

    // A savepoint of a session: the point one operation (a record post)
    // returns to when it fails, without discarding what the session changed
    // before it (earlier posts of a transaction or a batch). From
    // BeginSavepoint on, the first time the session takes a page its state
    // is noted (a copy of a page the session had already changed; only the
    // number of a page that was clean), and the lengths of the allocated and
    // deleted lists are kept. RollbackToSavepoint puts every noted page
    // back, frees the pages allocated since and forgets the deletions since;
    // EndSavepoint keeps the changes.
    // False (and nothing done) when the session already has one.
    bool BeginSavepoint(int32_t session);
    void EndSavepoint(int32_t session);
    void RollbackToSavepoint(int32_t session);

    uint32_t PageSize() const { return pageSize_; }
    uint32_t PageHeaderSize() const { return qdrpage::kHeaderSize; }
    uint32_t PageDataSize() const { return pageSize_ - qdrpage::kHeaderSize; }
    size_t CacheCapacity() const { return cacheCapacity_; }
    void SetCacheCapacity(size_t capacity) { cacheCapacity_ = capacity; }
    bool MultiUser = false;
    TCriticalSection& Lock() { return lock_; }

    // Inspection (tests and diagnostics).
    size_t CleanPageCount() const { return clean_.Count(); }
    size_t DirtyPageCount(int32_t session) const;
    bool HasPendingChanges(int32_t session) const;
    // Drops every cached page; raises "Cannot free not commited pages" when
    // a session still had dirty pages (they are discarded all the same).
    void FreeAllPages();

protected:
    struct TSavepoint {
        size_t AllocatedCount = 0;
        size_t DeletedCount = 0;
        // Pages the session had changed before the savepoint: their bytes.
        // A change touches a handful of pages, so a list searched from end
        // to end does better than a tree with a node per page.
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> Changed;
        // Pages that were clean when the session first took them.
        std::vector<int32_t> Clean;
    };
    struct TSessionEntry {
        TQdrSortedPageList DirtyPages;
        std::vector<int32_t> AllocatedPages;
        std::vector<int32_t> DeletedPages;
        std::unique_ptr<TSavepoint> Savepoint;
        bool Empty() const { return DirtyPages.Count() == 0 && AllocatedPages.empty() && DeletedPages.empty(); }
    };

    void SetPageSize(uint32_t pageSize) { pageSize_ = pageSize; }
    TSessionEntry& Session(int32_t session);
    TSessionEntry* FindSession(int32_t session);
    // Refuses a commit that cannot succeed (pages still held, pages in the
    // dirty list that are not dirty) before anything is written.
    void CheckCommitable(int32_t session);
    // Writes the session's pages and frees its deleted pages (the part of
    // commit below the file's commit protocol).
    void CommitPages(int32_t session);
    // Revalidates a cached clean page before a session takes it again
    // (multi-user): false when the page had to be read anew or could not be.
    virtual void RefreshIfStale(TQdrPage* page);
    // Called with the page number when a page is freed, so the cache drops it.
    void ForgetPage(int32_t pageNo);
    void EvictIfNeeded();
    // Evicts least recently used pages nobody holds until the clean cache
    // has room for one more; false when every cached page is held.
    bool MakeRoomInCleanCache();
    // Counts a caller taking or giving back a page (use count 0 <-> 1).
    void NoteHeld(TQdrPage* page);
    void NoteReleased(TQdrPage* page);
    void FreePage(TQdrPage* page);
    // Page objects come from and go back to a small pool: the cache evicts
    // a page for nearly every one it reads once it is full, and a page
    // object with its buffer is worth keeping for the next read.
    TQdrPage* MakePage(int32_t pageNo);
    void DisposePage(TQdrPage* page);
    static void CheckSession(int32_t session);
    // Notes a page's state the first time the session takes it under a
    // savepoint.
    void NoteSavepointPage(TSessionEntry& s, TQdrPage* page);
    // Ends a savepoint; the byte copies it made are kept for the next one.
    void DiscardSavepoint(TSessionEntry& s);

    uint32_t pageSize_;
    size_t cacheCapacity_;
    TQdrSortedPageList clean_;
    std::map<int32_t, TSessionEntry> sessions_;
    // Pages some caller holds; while none is held the commit check needs
    // not look at every cached page.
    size_t heldPages_ = 0;
    std::vector<std::unique_ptr<TQdrPage>> sparePages_;
    // Page-sized buffers of ended savepoints: every record change makes a
    // savepoint and copies a few pages, so the copies reuse these instead
    // of allocating a page each time.
    std::vector<std::vector<uint8_t>> spareImages_;
    // The last savepoint ended, emptied: its lists keep their room for the
    // next post's, as every post opens one.
    std::unique_ptr<TSavepoint> spareSavepoint_;
    // Set while GetPageToRead takes a page (under the lock).
    bool takingToRead_ = false;
    std::vector<TQdrPage*> committedScratch_;  // the pages one commit wrote
    std::vector<TQdrPage*> runScratch_;        // one run of neighbouring pages
    TCriticalSection lock_;
};

// Holds a page for the scope and releases it at the end.
class TQdrPageHolder {
public:
    TQdrPageHolder() = default;
    explicit TQdrPageHolder(TQdrPage* page) : page_(page) {}
    ~TQdrPageHolder() { Reset(); }
    TQdrPageHolder(TQdrPageHolder&& o) noexcept : page_(o.page_) { o.page_ = nullptr; }
    TQdrPageHolder& operator=(TQdrPageHolder&& o) noexcept {
        if (this != &o) {
            Reset();
            page_ = o.page_;
            o.page_ = nullptr;
        }
        return *this;
    }
    TQdrPage* operator->() const { return page_; }
    TQdrPage* Get() const { return page_; }
    explicit operator bool() const { return page_ != nullptr; }
    // Gives the page back to its manager.
    void Reset();
    // Stops holding without releasing (the caller releases it).
    TQdrPage* Detach() {
        TQdrPage* p = page_;
        page_ = nullptr;
        return p;
    }

private:
    TQdrPage* page_ = nullptr;
};

}  // namespace traxel
