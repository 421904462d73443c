#pragma once
// One open compound container, shared by all its clients in the process.
//
// Cross-process protocol: readers hold one of the ten lock bytes 768..777,
// a writer holds all ten. Locks are taken lazily by BeginRead/BeginWrite and
// released by the container thread once nobody is inside, so a read-mostly
// client does not lock and unlock for every call. Whenever a lock is newly
// taken, the change counter at offset 24 is compared with the cached one;
// when another process changed the container, every cached page is dropped.
//
// Exclusive use: the classic platform denied other openers through the
// file's sharing mode. Here the operating-system file is opened with
// ShareMode::Exclusive (a whole-file lock that every other opener of the
// container, in this process or another, conflicts with), and no byte-range
// locks are used at all while it is held.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/TCriticalSection.h"
#include "platform/OsFile.h"
#include "tsr/fs/TfsFileSystem.h"
#include "tsr/fs/TfsVirtualFile.h"
#include "tsr/fs/TsrCompoundLayout.h"

namespace traxel {

class TfsCompoundFileImpl {
public:
    enum LockStateKind { LockNone = 0, LockShared = 1, LockExclusive = 2 };

    TfsCompoundFileImpl(std::string fileName, bool readOnly, bool exclusive);
    // Closes quietly when still open; Destroy() is the checked way.
    ~TfsCompoundFileImpl();
    TfsCompoundFileImpl(const TfsCompoundFileImpl&) = delete;
    TfsCompoundFileImpl& operator=(const TfsCompoundFileImpl&) = delete;

    // Process-wide sharing: the implementation of the file (by canonical
    // path), opened when it is new; Release frees it with its last client.
    static std::shared_ptr<TfsCompoundFileImpl> Acquire(const std::string& fileName, bool readOnly,
                                                        bool exclusive, bool share);
    static void Release(const std::shared_ptr<TfsCompoundFileImpl>& impl);
    // Raises "Must close compound file before destroying it." for an open one.
    static void Destroy(std::unique_ptr<TfsCompoundFileImpl> impl);

    void Open();
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }
    const std::string& FileName() const { return fileName_; }
    bool ReadOnly() const { return readOnly_; }
    bool Exclusive() const { return exclusive_; }

    // Client slots: index is the 1-based slot number.
    int AddClient();
    void RemoveClient(int client);
    int ClientCount() const;

    // Enter the critical section and keep it until the matching End; false
    // (section left again) when the lock cannot be had.
    bool BeginRead(int client);
    void EndRead(int client);
    bool BeginWrite(int client);
    void EndWrite(int client);

    // The thread's release step: flushes and gives up the exclusive lock,
    // drops an unused shared lock. Runs only when nobody is inside.
    void ReleaseStep();

    // Entry operations; all need BeginRead/BeginWrite. Errors as fs_error.
    TfsVirtualFile* OpenFile(const std::string& path, int& error);
    TfsVirtualFile* CreateFile(const std::string& path, int& error);
    void CloseFile(TfsVirtualFile* file);
    bool CreateDir(const std::string& path, int& error);
    bool RemoveDir(const std::string& path, int& error);
    bool DeleteFile(const std::string& path, int& error);
    bool RenameFile(const std::string& oldPath, const std::string& newPath, int& error);
    bool FindFirst(const std::string& pattern, uint16_t attrMask, TfsFindFileRec& rec);
    bool FindNext(TfsFindFileRec& rec);

    // Page and FAT services for TfsVirtualFile.
    void ReadPage(int32_t page, uint8_t* data);
    // Reads `count` pages that lie one after the other on disk (never page 0).
    void ReadPages(int32_t firstPage, int32_t count, uint8_t* data);
    // The same run of pages into the pieces, one after the other (together
    // count pages long).
    void ReadPagesScatter(int32_t firstPage, int32_t count, const IoSlice* pieces, size_t pieceCount);
    void WritePage(int32_t page, const uint8_t* data, int32_t ownerFirstPage);
    void WriteZeroPage(int32_t page);
    int32_t FatGet(int32_t page);
    void FatSet(int32_t page, int32_t value);
    // Takes a page (free list first, else a new one at the end), ends its
    // chain and links it behind `last` (kNoPage: the start of a new chain).
    int32_t AllocatePage(int32_t last);
    // Pushes a chain (first..last) onto the front of the free list and
    // shrinks the container while its last page is free.
    void FreeChain(int32_t first, int32_t last);
    void ValidatePage(int32_t page, const char* what);
    int32_t PageCount() const { return pageCount_; }
    // True when the file ends before the pages its header counts.
    bool CutShort() const { return missingTo_ > missingFrom_; }
    int32_t RootDirSize() const { return rootDirSize_; }
    void SetRootDirSize(int32_t size);
    int32_t FirstFreePage() const { return firstFreePage_; }
    int32_t ChangeCounter() const { return changeCounter_; }
    int LockState() const { return lockState_; }
    TfsVirtualFile& Root() { return *root_; }
    // Flushes every open file, the directories and the FAT (under a write lock).
    void FlushAll(bool invalidate);
    // Epoch of the chain caches; raised whenever the FAT is reloaded.
    uint64_t ChainEpoch() const { return chainEpoch_; }

private:
    // A run of pages that file data may be read from: inside the file and
    // not the header page.
    void CheckPageRun(int32_t firstPage, int32_t count);
    struct ClientSlot {
        int16_t Read = -1;
        int16_t Write = -1;
        bool Free() const { return Read < 0 && Write < 0; }
    };

    void OpenFileAndLoad();
    void LoadHeaderAndFat();
    void WriteFatAndHeader();
    bool TakeSharedLock();
    bool TakeExclusiveLock();
    void UnlockShared();
    void UnlockExclusive();
    void DetectChange();
    bool AnyWriter(int exceptClient) const;
    bool AnyCounter(int exceptClient) const;
    void CheckOpen() const;
    void StartThread();
    void StopThread();
    void ThreadLoop();
    void ReleaseLocksAtClose();
    TfsVirtualFile* ResolveDirectory(const std::string& dirPath, int& error);
    TfsVirtualFile* OpenChild(TfsVirtualFile* dir, int index);
    void ReleaseObject(TfsVirtualFile* file);
    void PruneClosedFiles();
    TfsVirtualFile* FindOpenObject(TfsVirtualFile* parent, int index);

    std::string fileName_;
    bool readOnly_;
    bool exclusive_;
    OsFile file_;

    // Cached header (page 0 as read, lock area excluded) and the FAT.
    uint8_t page0_[compound::kPageSize] = {};
    int32_t pageCount_ = 0;
    // Pages missing from a file cut short: [missingFrom_, missingTo_), empty
    // for a whole file. Pages appended later lie beyond and are real.
    int32_t missingFrom_ = 0;
    int32_t missingTo_ = 0;
    int32_t rootDirSize_ = 0;
    int32_t firstFreePage_ = compound::kNoPage;
    int32_t changeCounter_ = 0;
    bool headerDirty_ = false;
    std::vector<int32_t> fat_;          // entries, sized to the FAT chain's capacity
    std::vector<int32_t> fatPages_;     // physical pages of the FAT file
    std::vector<bool> fatPageDirty_;
    uint64_t chainEpoch_ = 0;

    std::unique_ptr<TfsVirtualFile> root_;
    std::vector<std::unique_ptr<TfsVirtualFile>> files_;  // open files and directories below the root

    std::vector<ClientSlot> slots_;
    int sharedLockByte_ = compound::kLockByteFirst;
    int lockState_ = LockNone;
    mutable TCriticalSection cs_;

    std::thread thread_;
    std::mutex threadMutex_;
    std::condition_variable threadWake_;
    bool stopThread_ = false;
    std::string threadError_;
};

}  // namespace traxel
