#include "qdr/file/TQdrDiskPageManager.h"

#include <sys/stat.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/ByteIO.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/file/QdrLockRetry.h"

namespace traxel {

using namespace qdrerr;
using namespace qdrfile;

namespace {

// The smallest page that still has room for a useful data area.
constexpr uint32_t kMinPageSize = 128;

[[noreturn]] void RaiseInvalidFormat() { throw EQdrException(qdrerr::kInvalidDatabaseFormat); }

}  // namespace

TQdrDiskPageManager::TQdrDiskPageManager() : TQdrPageManager(kDefaultPageSize) {}

TQdrDiskPageManager::~TQdrDiskPageManager() {
    try {
        if (IsOpen()) CloseDatabaseFile();
    } catch (...) {
    }
}

void TQdrDiskPageManager::CheckOpen(const qdrerr::TQdrError& notOpened) const {
    if (!file_.IsOpen()) throw EQdrException(notOpened);
}

uint64_t TQdrDiskPageManager::PageOffset(int32_t pageNo) const {
    if (pageNo < 0) throw EQdrException(qdrerr::kInvalidPageNo, {pageNo});
    return page0Pos_ + uint64_t(pageNo) * pageSize_;
}

void TQdrDiskPageManager::CheckPageNo(int32_t pageNo) const {
    if (pageNo < 0) throw EQdrException(qdrerr::kInvalidPageNo, {pageNo});
}

void TQdrDiskPageManager::RefuseSystemPage(int32_t pageNo) const {
    if (freeSpace_ && freeSpace_->IsSystemPage(pageNo))
        throw EQdrException(qdrerr::kDeleteSystemPage, {pageNo});
}

// --- creating, opening, closing -------------------------------------------

void TQdrDiskPageManager::CreateDatabaseFile(const std::string& fileName, const TQdrPasswordRecord& password,
                                             uint16_t extentPageCount, uint16_t pageSize) {
    CriticalSectionGuard guard(lock_);
    if (IsOpen()) throw EQdrException(qdrerr::kFileInUseCreate, {fileName});
    if (!password.Password.empty())
        throw EQdrException(qdrerr::kCreateEncryptedNotSupported);
    if (pageSize < kMinPageSize || extentPageCount < 1) RaiseInvalidFormat();
    SetPageSize(pageSize);
    file_.CreateFile(fileName);
    try {
        fileName_ = fileName;
        password_ = password;
        mainHeader_ = TQdrMainHeader{};
        mainHeader_.PageSize = pageSize;
        mainHeader_.ExtentPageCount = extentPageCount;
        base_ = 0;
        passwordHeaderPos_ = kMainHeaderSize;
        lockHeaderPos_ = passwordHeaderPos_ + kPasswordHeaderSize;
        counterPos_ = lockHeaderPos_ + kLockHeaderSize;
        page0Pos_ = counterPos_ + kObjectIDSize;

        uint8_t fixed[kMainHeaderSize + kPasswordHeaderSize + kLockHeaderSize + kObjectIDSize] = {};
        mainHeader_.Write(fixed);
        le::put16(fixed + passwordHeaderPos_ + kOffPwSize, uint16_t(kPasswordHeaderSize));
        le::put16(fixed + lockHeaderPos_, uint16_t(kLockHeaderSize));
        le::put32(fixed + counterPos_, 0);
        file_.WriteBuffer(fixed, 0, sizeof fixed);
        exclusive_ = true;
        MultiUser = false;
        freeSpace_ = std::make_unique<TQdrDatabaseFreeSpaceManager>(*this, PageDataSize(), extentPageCount);
    } catch (...) {
        freeSpace_.reset();
        file_.CloseFile();
        throw;
    }
}

bool TQdrDiskPageManager::ProbeReadOnly(const std::string& fileName) {
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0) return false;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
    OsFile probe;
    if (!probe.TryOpen(fileName, OpenMode::ReadWrite)) return true;
    try {
        uint8_t first = 0;
        if (probe.ReadAt(0, &first, 1) != 1) return false;  // empty: the format check reports it
        probe.WriteAt(0, &first, 1);
    } catch (const EInOutError&) {
        return true;
    }
    return false;
}

void TQdrDiskPageManager::OpenDatabaseFile(const std::string& fileName, const TQdrPasswordRecord& password,
                                           bool& multiUser, bool exclusive, bool& needsRepair, bool& readOnly) {
    CriticalSectionGuard guard(lock_);
    if (IsOpen()) throw EQdrException(qdrerr::kFileInUseOpen, {fileName});
    needsRepair = false;
    if (!readOnly && ProbeReadOnly(fileName)) {
        readOnly = true;
        struct stat st;
        if (::stat(fileName.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) multiUser = false;
    }
    if (exclusive) multiUser = false;
    int access = readOnly ? TQdrDatabaseFile::amRead : TQdrDatabaseFile::amReadWrite;
    int share = readOnly ? TQdrDatabaseFile::smShareReadWrite
                         : (exclusive ? TQdrDatabaseFile::smExclusive : TQdrDatabaseFile::smShareReadWrite);
    try {
        file_.OpenFile(fileName, access, share);
    } catch (const EQdrException&) {
        if (FileExists(fileName)) throw EQdrException(qdrerr::kFileInUseOpen, {fileName});
        throw;
    }
    try {
        fileName_ = fileName;
        password_ = password;
        exclusive_ = exclusive && !readOnly;
        MultiUser = multiUser;
        ResetAllocationState();
        headerCurrent_ = false;
        ReadFixedHeaders(password, needsRepair);
    } catch (...) {
        freeSpace_.reset();
        ResetAllocationState();
        file_.CloseFile();
        throw;
    }
}

void TQdrDiskPageManager::LocateBase() {
    base_ = 0;
    uint8_t head[kSignatureSize + kMainHeaderSize] = {};
    file_.ReadBuffer(head, 0, sizeof head);  // a short file leaves zeros
    if (std::memcmp(head, kSignature, kSignatureSize) == 0 &&
        le::getI16(head + kOffHeaderSize) == int16_t(kMainHeaderSize))
        return;
    // Scan in windows that overlap by the signature's length, so a
    // signature across a window border is found too.
    uint64_t size = file_.GetSize();
    std::vector<uint8_t> window(kLocateWindow + 2);
    for (uint64_t start = 0; start < size; start += kLocateWindow - kSignatureSize) {
        uint32_t want = uint32_t(std::min<uint64_t>(window.size(), size - start));
        std::memset(window.data(), 0, window.size());
        file_.ReadBuffer(window.data(), start, want);
        for (uint32_t i = 0; i + kSignatureSize + 2 <= want; ++i) {
            if (std::memcmp(window.data() + i, kSignature, kSignatureSize) == 0 &&
                le::getI16(window.data() + i + kOffHeaderSize) == int16_t(kMainHeaderSize)) {
                base_ = start + i;
                return;
            }
        }
        if (start + want >= size) break;
    }
}

void TQdrDiskPageManager::ReadFixedHeaders(const TQdrPasswordRecord& password, bool& needsRepair) {
    (void)password;
    LocateBase();
    ReadMainHeader();
    if (mainHeader_.Signature != std::string(kSignature, kSignatureSize)) {
        std::string found;
        for (char c : mainHeader_.Signature) found += (c >= 32 && c < 127) ? c : '?';
        throw EQdrException(qdrerr::kInvalidSignature, {found, kSignature});
    }
    if (mainHeader_.EncryptionFlag != 0) throw EQdrException(qdrerr::kEncryptedNotSupported);
    if (mainHeader_.HeaderSize < int16_t(kOffMainReserved) || mainHeader_.PageSize < kMinPageSize ||
        mainHeader_.ExtentPageCount < 1 || mainHeader_.TotalPageCount < 0 || mainHeader_.LastUsedPageNo < -1 ||
        mainHeader_.LastUsedPageNo >= std::max(mainHeader_.TotalPageCount, 0))
        RaiseInvalidFormat();

    // The password-check header must be exactly 280 bytes long, so that it
    // leads to the lock header where the main header says it is.
    passwordHeaderPos_ = base_ + uint64_t(mainHeader_.HeaderSize);
    uint8_t pwHead[kOffPwCipher + 1] = {};
    if (!file_.ReadBuffer(pwHead, passwordHeaderPos_ + kOffPwSize, sizeof pwHead) ||
        le::get16(pwHead + kOffPwSize) != kPasswordHeaderSize)
        RaiseInvalidFormat();
    // The cipher the file was written with, as the file says (0 when it is
    // not encrypted).
    cipherNo_ = pwHead[kOffPwCipher];
    lockHeaderPos_ = passwordHeaderPos_ + kPasswordHeaderSize;
    uint8_t lockSize[2] = {};
    if (!file_.ReadBuffer(lockSize, lockHeaderPos_, 2)) RaiseInvalidFormat();
    uint16_t lhSize = le::get16(lockSize);
    if (lhSize < kMinLockHeaderSize || lhSize > kMaxLockHeaderSize) RaiseInvalidFormat();
    counterPos_ = lockHeaderPos_ + lhSize;
    page0Pos_ = counterPos_ + kObjectIDSize;
    SetPageSize(mainHeader_.PageSize);

    // Reread the header under the allocation lock: another process may be
    // in the middle of a commit.
    LockAllocation(kDatabaseLockedOpen);
    try {
        ReadMainHeader();
        needsRepair = mainHeader_.FileState != kFileStateConsistent || mainHeader_.Version < kMinVersionWithoutRepair;
        freeSpace_ = std::make_unique<TQdrDatabaseFreeSpaceManager>(*this, PageDataSize(), mainHeader_.ExtentPageCount);
    } catch (...) {
        UnlockAllocation();
        throw;
    }
    UnlockAllocation();
}

void TQdrDiskPageManager::CloseDatabaseFile() {
    CriticalSectionGuard guard(lock_);
    freeSpace_.reset();
    sessionSnapshots_.Clear();
    commitCounterSeen_ = -1;
    ResetAllocationState();
    headerCurrent_ = false;
    if (file_.IsOpen()) file_.CloseFile();
    try {
        FreeAllPages();
    } catch (const EQdrException&) {
        // Pages of sessions that never committed are discarded with the file.
    }
}

void TQdrDiskPageManager::ResetAllocationState() {
    allocationLockCount_ = 0;
    postHolds_ = 0;
    headerStaged_ = false;
    allocationWriteFailure_ = nullptr;
}

// --- headers ------------------------------------------------------------------

void TQdrDiskPageManager::ReadMainHeader() {
    CheckOpen(kFileNotOpenedHeader);
    // Under an unbroken hold of the allocation lock nobody else writes the
    // header, so the copy read, written or staged during the hold is still
    // current.
    if (allocationLockCount_ > 0 && (headerCurrent_ || headerStaged_)) return;
    uint8_t buf[kMainHeaderSize] = {};
    file_.ReadBuffer(buf, base_, kMainHeaderSize);
    mainHeader_.Read(buf);
    headerCurrent_ = allocationLockCount_ > 0;
}

void TQdrDiskPageManager::WriteMainHeader() {
    CheckOpen(kFileNotOpenedHeader);
    uint8_t buf[kMainHeaderSize];
    mainHeader_.Write(buf);
    // A failed write leaves the file's header unknown (a staged header is
    // still what it must say).
    headerCurrent_ = false;
    file_.WriteBuffer(buf, base_, kMainHeaderSize);
    headerCurrent_ = allocationLockCount_ > 0;
    headerStaged_ = false;
}

void TQdrDiskPageManager::StoreMainHeader() {
    if (DefersAllocationWrites()) {
        headerStaged_ = true;
        return;
    }
    WriteMainHeader();
}

void TQdrDiskPageManager::WriteStagedAllocation() {
    if (freeSpace_) freeSpace_->WriteStagedMaps();
    if (headerStaged_) WriteMainHeader();
}

void TQdrDiskPageManager::CheckAllocationsWritten() const {
    if (allocationWriteFailure_) std::rethrow_exception(allocationWriteFailure_);
}

int32_t TQdrDiskPageManager::GetTotalPageCount() {
    CriticalSectionGuard guard(lock_);
    CheckOpen(kFileNotOpenedHeader);
    LockAllocation(kDatabaseLockedTotalPages);
    try {
        ReadMainHeader();
    } catch (...) {
        UnlockAllocation();
        throw;
    }
    UnlockAllocation();
    return mainHeader_.TotalPageCount;
}

int32_t TQdrDiskPageManager::PageCountLimit() {
    CriticalSectionGuard guard(lock_);
    CheckOpen(kFileNotOpenedHeader);
    uint64_t size = file_.GetSize();
    if (size <= page0Pos_ || PageSize() == 0) return 0;
    return int32_t(std::min<uint64_t>((size - page0Pos_) / PageSize(), uint64_t(INT32_MAX)));
}

int32_t TQdrDiskPageManager::GetNextObjectID() {
    CriticalSectionGuard guard(lock_);
    CheckOpen(kFileNotOpenedObjectID);
    if (!RetryLock(kObjectIDLockRetry, [&] { return file_.LockByte(1, counterPos_); }))
        throw EQdrException(qdrerr::kObjectIDLocked);
    int32_t value = 0;
    try {
        uint8_t buf[4] = {};
        if (!file_.ReadBuffer(buf, counterPos_, 4)) RaiseInvalidFormat();
        value = le::getI32(buf) + 1;
        if (!file_.IsReadOnly()) {
            le::put32(buf, uint32_t(value));
            file_.WriteBuffer(buf, counterPos_, 4);
        } else {
            // A read-only file cannot store the counter; a random offset
            // keeps identifiers of several readers apart.
            thread_local std::mt19937 rng{std::random_device{}()};
            value += std::uniform_int_distribution<int32_t>(0, 9999)(rng);
        }
    } catch (...) {
        file_.UnlockByte(1, counterPos_);
        throw;
    }
    file_.UnlockByte(1, counterPos_);
    return value;
}

// --- locks --------------------------------------------------------------------

bool TQdrDiskPageManager::TryLockDatabaseTables() {
    CheckOpen(kFileNotOpenedLock);
    return file_.LockByte(1, lockHeaderPos_ + kOffLockDatabaseTables);
}

bool TQdrDiskPageManager::UnlockDatabaseTables() {
    CheckOpen(kFileNotOpenedLock);
    return file_.UnlockByte(1, lockHeaderPos_ + kOffLockDatabaseTables);
}

void TQdrDiskPageManager::LockAllocation(const qdrerr::TQdrError& locked) {
    CriticalSectionGuard guard(lock_);
    CheckOpen(kFileNotOpenedLock);
    if (allocationLockCount_ > 0) {
        ++allocationLockCount_;
        return;
    }
    if (!RetryLock(kAllocationLockRetry, [&] { return file_.LockByte(1, lockHeaderPos_ + kOffLockAllocation); }))
        throw EQdrException(locked);
    allocationLockCount_ = 1;
    // Whatever the maps held before this hold, another process may have
    // changed since.
    if (freeSpace_) freeSpace_->ForgetMapCopies();
    headerStaged_ = false;
}

void TQdrDiskPageManager::UnlockAllocation() {
    CriticalSectionGuard guard(lock_);
    if (allocationLockCount_ <= 0) return;
    if (--allocationLockCount_ > 0) return;
    headerCurrent_ = false;
    // Nothing is staged here unless a hold failed to write it.
    headerStaged_ = false;
    if (freeSpace_) freeSpace_->ForgetMapCopies();
    if (file_.IsOpen()) file_.UnlockByte(1, lockHeaderPos_ + kOffLockAllocation);
}

int32_t TQdrDiskPageManager::HoldAllocationLockForPost() {
    CriticalSectionGuard guard(lock_);
    CheckOpen(kFileNotOpenedHeader);
    CheckAllocationsWritten();
    // Nested like every other take of the lock: posts of several sessions
    // of the process may overlap, and each gives back only its own hold.
    LockAllocation(kDatabaseLockedCommit);
    try {
        ReadMainHeader();
    } catch (...) {
        UnlockAllocation();
        throw;
    }
    // Another process committed since this one last looked: pages of the
    // cache's generation may be stale.
    if (mainHeader_.CommitCounter != commitCounterSeen_) {
        ++cacheGeneration_;
        commitCounterSeen_ = mainHeader_.CommitCounter;
    }
    ++postHolds_;
    return cacheGeneration_;
}

void TQdrDiskPageManager::ReleaseAllocationLockOfPost() {
    CriticalSectionGuard guard(lock_);
    if (postHolds_ > 0 && --postHolds_ == 0 && file_.IsOpen()) {
        try {
            WriteStagedAllocation();
        } catch (...) {
            // What is still staged was never committed (every commit writes
            // it first): it goes with the lock, and nothing more is
            // committed through this open of the file.
            allocationWriteFailure_ = std::current_exception();
            UnlockAllocation();
            throw;
        }
    }
    UnlockAllocation();
}

bool TQdrDiskPageManager::LockPageByte(int32_t pageNo, uint32_t offset) {
    CheckOpen(kFileNotOpenedLock);
    return file_.LockByte(1, PageOffset(pageNo) + offset);
}

bool TQdrDiskPageManager::UnlockPageByte(int32_t pageNo, uint32_t offset) {
    CheckOpen(kFileNotOpenedLock);
    return file_.UnlockByte(1, PageOffset(pageNo) + offset);
}

bool TQdrDiskPageManager::IsPageByteLocked(int32_t pageNo, uint32_t offset) {
    CheckOpen(kFileNotOpenedLock);
    return file_.IsByteLocked(PageOffset(pageNo) + offset);
}

bool TQdrDiskPageManager::IsPageRegionLocked(int32_t pageNo, uint32_t offset, uint32_t count) {
    CheckOpen(kFileNotOpenedLock);
    return file_.IsRegionLocked(count, PageOffset(pageNo) + offset);
}

bool TQdrDiskPageManager::IsPageRegionLockedExcept(int32_t pageNo, uint32_t offset, uint32_t count,
                                                   const std::vector<uint64_t>& ownBytes) {
    CheckOpen(kFileNotOpenedLock);
    return file_.IsRegionLockedExcept(count, PageOffset(pageNo) + offset, ownBytes);
}

bool TQdrDiskPageManager::LockPageRegion(int32_t pageNo, uint32_t offset, uint32_t count) {
    CheckOpen(kFileNotOpenedLock);
    return file_.LockByte(count, PageOffset(pageNo) + offset);
}

bool TQdrDiskPageManager::UnlockPageRegion(int32_t pageNo, uint32_t offset, uint32_t count) {
    CheckOpen(kFileNotOpenedLock);
    return file_.UnlockByte(count, PageOffset(pageNo) + offset);
}

// --- file size ------------------------------------------------------------------

// The count in memory changes only once the file has its new size: a
// failed resize leaves the copy (which may be staged) as it was.
void TQdrDiskPageManager::ExtendFile(int32_t pageCount) {
    CheckOpen(kFileNotOpenedHeader);
    file_.SetSize(page0Pos_ + uint64_t(mainHeader_.TotalPageCount + pageCount) * pageSize_);
    // The copy in memory runs ahead of the file until the header is
    // written; while the header is staged it is the one that counts.
    if (!headerStaged_) headerCurrent_ = false;
    mainHeader_.TotalPageCount += pageCount;
}

void TQdrDiskPageManager::ShrinkFile(int32_t pageCount) {
    CheckOpen(kFileNotOpenedHeader);
    file_.SetSize(page0Pos_ + uint64_t(mainHeader_.TotalPageCount - pageCount) * pageSize_);
    if (!headerStaged_) headerCurrent_ = false;
    mainHeader_.TotalPageCount -= pageCount;
}

void TQdrDiskPageManager::FlushFileBuffers() {
    CheckOpen(kFileNotOpenedHeader);
    file_.FlushFileBuffers();
}

// --- page I/O -------------------------------------------------------------------

int32_t TQdrDiskPageManager::ReadPageVersionFromDisk(int32_t pageNo) {
    CheckOpen(kFileNotOpenedReadPage);
    uint8_t buf[4];
    if (!file_.ReadBuffer(buf, PageOffset(pageNo) + qdrpage::kOffPageVersion, 4)) return qdrpage::kFreedVersion;
    return le::getI32(buf);
}

void TQdrDiskPageManager::DirectReadPageData(void* buffer, int32_t pageNo, uint32_t count, uint32_t offset) {
    CheckOpen(kFileNotOpenedDirect);
    if (uint64_t(offset) + count > pageSize_)
        throw EQdrException(qdrerr::kInvalidPageOffsetRead, {offset, pageSize_});
    if (!file_.ReadBuffer(buffer, PageOffset(pageNo) + offset, count))
        throw EQdrException(qdrerr::kInvalidPageNumber);
}

void TQdrDiskPageManager::DirectWritePageData(const void* buffer, int32_t pageNo, uint32_t count, uint32_t offset) {
    CheckOpen(kFileNotOpenedDirect);
    if (uint64_t(offset) + count > pageSize_)
        throw EQdrException(qdrerr::kInvalidPageOffsetWrite, {offset, pageSize_});
    file_.WriteBuffer(buffer, PageOffset(pageNo) + offset, count);
}

void TQdrDiskPageManager::ReadPage(TQdrPage* page) {
    CheckOpen(kFileNotOpenedReadPage);
    if (!file_.ReadBuffer(page->Buffer(), PageOffset(page->PageNo()), pageSize_)) {
        // A page beyond the end of the file: not a live page. What the file
        // holds of it lies on a blank page, so no byte of a page the buffer
        // held before is taken for this one.
        page->InitHeader();
        file_.ReadBuffer(page->Buffer(), PageOffset(page->PageNo()), pageSize_);
        page->SetPageVersion(qdrpage::kFreedVersion);
    }
    page->Loaded = true;
    page->Dirty = false;
}

void TQdrDiskPageManager::WritePage(TQdrPage* page) {
    CheckOpen(kFileNotOpenedWritePage);
    page->SetPageVersion(NextPageVersion(page->PageVersion()));
    file_.WriteBuffer(page->Buffer(), PageOffset(page->PageNo()), pageSize_);
}

void TQdrDiskPageManager::WritePageRun(TQdrPage* const* pages, size_t count) {
    if (count == 1) {
        WritePage(pages[0]);
        return;
    }
    CheckOpen(kFileNotOpenedWritePage);
    // The pages go to the file straight from their buffers, in one call.
    runSlices_.resize(count);
    for (size_t i = 0; i < count; ++i) {
        TQdrPage* page = pages[i];
        page->SetPageVersion(NextPageVersion(page->PageVersion()));
        runSlices_[i] = IoSlice{page->Buffer(), pageSize_};
    }
    file_.WriteBuffers(runSlices_.data(), count, PageOffset(pages[0]->PageNo()));
}

void TQdrDiskPageManager::AllocatePageNo(TQdrPage* page) {
    CheckOpen(kFileNotOpenedWritePage);
    int32_t no = freeSpace_->AllocatePage();
    page->SetPageNo(no);
    page->InitHeader();
}

void TQdrDiskPageManager::FreePageNo(int32_t pageNo) {
    CheckOpen(kFileNotOpenedWritePage);
    RefuseSystemPage(pageNo);
    uint8_t freed[4];
    le::put32(freed, uint32_t(qdrpage::kFreedVersion));
    file_.WriteBuffer(freed, PageOffset(pageNo) + qdrpage::kOffPageVersion, 4);
    freeSpace_->FreePage(pageNo);
}

// --- cache and sessions -----------------------------------------------------------

void TQdrDiskPageManager::DeletePage(int32_t session, int32_t pageNo) {
    CheckOpen(kFileNotOpenedGetPage);
    CheckPageNo(pageNo);
    RefuseSystemPage(pageNo);
    TQdrPageManager::DeletePage(session, pageNo);
}

TQdrPage* TQdrDiskPageManager::GetPage(int32_t session, int32_t pageNo, bool checkStale, int expectedType) {
    CriticalSectionGuard guard(lock_);
    CheckOpen(kFileNotOpenedGetPage);
    CheckPageNo(pageNo);
    RefuseSystemPage(pageNo);
    if (pageNo >= mainHeader_.TotalPageCount) {
        // Another process may have grown the file since the header was read.
        if (MultiUser) GetTotalPageCount();
        if (pageNo >= mainHeader_.TotalPageCount) throw EQdrException(qdrerr::kInvalidPageNumber);
    }
    return TQdrPageManager::GetPage(session, pageNo, checkStale, expectedType);
}

void TQdrDiskPageManager::Commit(int32_t session) {
    CriticalSectionGuard guard(lock_);
    CheckSession(session);
    if (!HasPendingChanges(session)) return;
    CheckOpen(kFileNotOpenedWritePage);
    CheckAllocationsWritten();
    // A commit that would be refused must not leave FileState 1 behind.
    CheckCommitable(session);
    LockAllocation(kDatabaseLockedCommit);
    try {
        // FileState 1 marks the file as being written: a process that dies
        // before the second header write leaves a file that reports it
        // needs repair, instead of one that silently holds half a commit.
        ReadMainHeader();
        // Another process committed since this one last looked: pages of
        // the cache's generation may be stale.
        if (mainHeader_.CommitCounter != commitCounterSeen_) ++cacheGeneration_;
        // The maps mark the session's new pages used before any of them is
        // written; the header written next carries the staged counters.
        if (freeSpace_) freeSpace_->WriteStagedMaps();
        mainHeader_.FileState = kFileStateCommitting;
        WriteMainHeader();
        CommitPages(session);
        // The pages the commit freed, before the file says it is whole.
        if (freeSpace_) freeSpace_->WriteStagedMaps();
        // No second read: under the allocation lock nobody else writes the
        // header, and whatever freeing pages changed in it (last used page,
        // page count) went through the copy in memory.
        mainHeader_.CommitCounter += 1;
        mainHeader_.FileState = kFileStateConsistent;
        WriteMainHeader();
        commitCounterSeen_ = mainHeader_.CommitCounter;
    } catch (...) {
        UnlockAllocation();
        throw;
    }
    UnlockAllocation();
}

bool TQdrDiskPageManager::IsCachedPageValid(int32_t session, TQdrPage* page) {
    if (!MultiUser) return true;
    const int64_t* snapshot = sessionSnapshots_.Find(session);
    if (!snapshot) return false;
    const int64_t* stamp = page->SessionStamps.Find(session);
    return stamp && *stamp == *snapshot;
}

void TQdrDiskPageManager::RememberPageStamp(int32_t session, TQdrPage* page) {
    if (!MultiUser) return;
    if (const int64_t* snapshot = sessionSnapshots_.Find(session)) page->SessionStamps.Set(session, *snapshot);
}

void TQdrDiskPageManager::SetSessionSnapshot(int32_t session, int32_t tableID, int32_t changeCounter) {
    CriticalSectionGuard guard(lock_);
    sessionSnapshots_.Set(session, (int64_t(tableID) << 32) | int64_t(uint32_t(changeCounter)));
}

int32_t TQdrDiskPageManager::CacheGeneration() {
    CriticalSectionGuard guard(lock_);
    CheckOpen(kFileNotOpenedHeader);
    uint8_t buf[4] = {};
    if (!file_.ReadBuffer(buf, base_ + kOffCommitCounter, 4)) RaiseInvalidFormat();
    int64_t onDisk = le::getI32(buf);
    if (onDisk != commitCounterSeen_) {
        ++cacheGeneration_;
        commitCounterSeen_ = onDisk;
    }
    return cacheGeneration_;
}

void TQdrDiskPageManager::ClearSessionSnapshot(int32_t session) {
    CriticalSectionGuard guard(lock_);
    sessionSnapshots_.Erase(session);
}

void TQdrDiskPageManager::RefreshIfStale(TQdrPage* page) {
    int32_t onDisk = qdrpage::kFreedVersion;
    try {
        onDisk = ReadPageVersionFromDisk(page->PageNo());
    } catch (const EQdrException&) {
    }
    if (onDisk != page->PageVersion()) {
        ReadPage(page);
        page->SessionStamps.Clear();
    }
}

}  // namespace traxel
