#pragma once
// The page manager of a database file on disk: the fixed headers, page I/O,
// the commit protocol (`FileState` 1 while a commit writes pages, 2 at
// rest), the free-space maps and the byte-range locks through which several
// processes share the file.
#include <climits>
#include <exception>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qdr/file/TQdrDatabaseFile.h"
#include "qdr/file/QdrDatabaseHeaders.h"
#include "qdr/file/TQdrPageManager.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

class TQdrDatabaseFreeSpaceManager;

// The database password and its cipher number. Only the empty password is
// supported: encrypted files are refused.
struct TQdrPasswordRecord {
    std::string Password;
    uint8_t CipherNo = 0;
};

class TQdrDiskPageManager : public TQdrPageManager {
public:
    TQdrDiskPageManager();
    ~TQdrDiskPageManager() override;

    // Creates (replacing an existing file) a database file with the fixed
    // headers and no pages. The file stays open, exclusively, until
    // CloseDatabaseFile.
    void CreateDatabaseFile(const std::string& fileName, const TQdrPasswordRecord& password,
                            uint16_t extentPageCount = qdrfile::kDefaultExtentPageCount,
                            uint16_t pageSize = qdrfile::kDefaultPageSize);
    // Opens a database file. multiUser is forced off by exclusive or by a
    // read-only file; readOnly is set when the file cannot be written;
    // needsRepair when an interrupted commit (`FileState` 1) or an old
    // format version is found.
    void OpenDatabaseFile(const std::string& fileName, const TQdrPasswordRecord& password, bool& multiUser,
                          bool exclusive, bool& needsRepair, bool& readOnly);
    void CloseDatabaseFile();
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& FileName() const { return fileName_; }

    int32_t GetNextObjectID();
    int32_t ReadPageVersionFromDisk(int32_t pageNo);
    // Direct access to a page's bytes on disk, bypassing the cache;
    // offset and count are checked against `PageSize`.
    void DirectReadPageData(void* buffer, int32_t pageNo, uint32_t count, uint32_t offset);
    void DirectWritePageData(const void* buffer, int32_t pageNo, uint32_t count, uint32_t offset);

    // Byte-range locks on a page's bytes (offset within the page, header
    // included).
    bool LockPageByte(int32_t pageNo, uint32_t offset);
    bool UnlockPageByte(int32_t pageNo, uint32_t offset);
    bool IsPageByteLocked(int32_t pageNo, uint32_t offset);
    bool IsPageRegionLocked(int32_t pageNo, uint32_t offset, uint32_t count);
    // Single-byte locks of this handle on `ownBytes` (sorted file offsets)
    // do not count.
    bool IsPageRegionLockedExcept(int32_t pageNo, uint32_t offset, uint32_t count,
                                  const std::vector<uint64_t>& ownBytes);
    // A run of bytes of one page locked as one range.
    bool LockPageRegion(int32_t pageNo, uint32_t offset, uint32_t count);
    bool UnlockPageRegion(int32_t pageNo, uint32_t offset, uint32_t count);

    // The database-tables lock (lock header + 3): one attempt each.
    bool TryLockDatabaseTables();
    bool UnlockDatabaseTables();
    // The allocation lock (lock header + 4), nestable within the process:
    // only the outermost take and release touch the file. LockAllocation
    // polls (4500 x 20 ms) and raises "Database is locked" with the given
    // native error number.
    void LockAllocation(const qdrerr::TQdrError& locked);
    void UnlockAllocation();
    // A post that commits at its end holds the allocation lock from its
    // start until ReleaseAllocationLockOfPost (called once, whatever the
    // post's outcome): the header is read once, under the lock, and tells
    // the cache generation (returned); the post's page allocations and its
    // commit neither take the lock again nor reread the header (nobody else
    // can change it meanwhile).
    int32_t HoldAllocationLockForPost();
    void ReleaseAllocationLockOfPost();
    // While such holds last, nobody else reads the free-space maps or the
    // page counters of the header, so changes to them are kept in memory
    // (staged) instead of being written for every page allocated or
    // freed. They are written before a commit writes its pages (so no
    // committed page is ever marked free on disk), before the commit's
    // last header write (the pages it freed), and when the last hold ends.
    // A hold that cannot write them at its end gives them up together with
    // the lock: whatever they held belonged to work that was not committed.
    // From then on this open of the file commits nothing more (the failed
    // write is raised again), since a transaction of another session of
    // the process may have been given one of those pages.
    bool DefersAllocationWrites() const { return postHolds_ > 0; }

    void ExtendFile(int32_t pageCount);
    void ShrinkFile(int32_t pageCount);
    void FlushFileBuffers();

    // --- TQdrPageManager ------------------------------------------------------
    int32_t GetTotalPageCount() override;
    bool IsCachedPageValid(int32_t session, TQdrPage* page) override;
    void RememberPageStamp(int32_t session, TQdrPage* page) override;
    void AllocatePageNo(TQdrPage* page) override;
    void FreePageNo(int32_t pageNo) override;
    void ReadPage(TQdrPage* page) override;
    void WritePage(TQdrPage* page) override;
    // The run's pages lie back to back in the file: one write.
    void WritePageRun(TQdrPage* const* pages, size_t count) override;
    void DeletePage(int32_t session, int32_t pageNo) override;
    TQdrPage* GetPage(int32_t session, int32_t pageNo, bool checkStale = true,
                      int expectedType = kAnyPageType) override;
    void Commit(int32_t session) override;
    // From the file's size: every page the header can count lies in it.
    int32_t PageCountLimit() override;

    // Table change-counter snapshots for the stale-page check: while a
    // session works on a table under a read or write table lock, the table
    // layer tells the snapshot it loaded; cached pages stamped with the same
    // value need no on-disk check. kNoSnapshot clears it.
    // The snapshot combines the table's identifier and its change counter.
    void SetSessionSnapshot(int32_t session, int32_t tableID, int32_t changeCounter);
    void ClearSessionSnapshot(int32_t session);
    // The generation of this process's cached pages: it stays the same
    // while no other process commits to the file (the main header's
    // CommitCounter is still the one this process saw last), so pages
    // stamped in it are current. A session working on a table under its
    // write lock uses it as its snapshot; one 4-byte read instead of one
    // per cached page.
    int32_t CacheGeneration();

    // Header values and geometry.
    const TQdrMainHeader& MainHeader() const { return mainHeader_; }
    // The cipher number of the password-check header read at open.
    uint8_t CipherNo() const { return cipherNo_; }
    // Rereads the main header from disk (for the free-space manager and
    // commit, under the allocation lock).
    void ReadMainHeader();
    void WriteMainHeader();
    // The page counters of the header changed: written at once, or staged
    // while writes are deferred.
    void StoreMainHeader();
    TQdrMainHeader& MutableMainHeader() { return mainHeader_; }
    uint64_t Base() const { return base_; }
    uint64_t PageOffset(int32_t pageNo) const;
    bool Exclusive() const { return exclusive_; }
    bool ReadOnly() const { return file_.IsReadOnly(); }
    TQdrDatabaseFreeSpaceManager* FreeSpaceManager() const { return freeSpace_.get(); }
    TQdrDatabaseFile& File() { return file_; }

private:
    void CheckOpen(const qdrerr::TQdrError& notOpened) const;
    void CheckPageNo(int32_t pageNo) const;
    bool ProbeReadOnly(const std::string& fileName);
    void LocateBase();
    void ReadFixedHeaders(const TQdrPasswordRecord& password, bool& needsRepair);
    void RefuseSystemPage(int32_t pageNo) const;
    void RefreshIfStale(TQdrPage* page) override;
    // Writes the staged map pages, then the header when it is staged.
    void WriteStagedAllocation();
    void ResetAllocationState();
    void CheckAllocationsWritten() const;

    TQdrDatabaseFile file_;
    std::string fileName_;
    std::unique_ptr<TQdrDatabaseFreeSpaceManager> freeSpace_;
    TQdrMainHeader mainHeader_;
    TQdrPasswordRecord password_;
    uint8_t cipherNo_ = 0;
    uint64_t base_ = 0;
    uint64_t passwordHeaderPos_ = 0;
    uint64_t lockHeaderPos_ = 0;
    uint64_t counterPos_ = 0;
    uint64_t page0Pos_ = 0;
    int allocationLockCount_ = 0;
    int postHolds_ = 0;
    // The header in memory holds page counters not yet written.
    bool headerStaged_ = false;
    // Staged allocations were given up after a failed write.
    std::exception_ptr allocationWriteFailure_;
    // The header in memory is what the file holds: it was read or written
    // while the allocation lock has been held without a break.
    bool headerCurrent_ = false;
    bool exclusive_ = false;
    TQdrSessionStamps sessionSnapshots_;  // per session: its table snapshot
    int32_t cacheGeneration_ = 0;
    int64_t commitCounterSeen_ = -1;  // -1: not known yet
    std::vector<IoSlice> runSlices_;  // the buffers of a run of pages, for one write
};

}  // namespace traxel
