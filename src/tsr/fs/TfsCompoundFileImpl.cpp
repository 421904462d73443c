/*
 * Shares one container file of fixed-size pages between clients in this process and other
 * processes, using byte-range locks. A successful BeginRead or BeginWrite leaves cs_ entered until
 * the matching end call, so one thread at a time works on the pages. The file lock outlives the
 * end call: a background thread runs ReleaseStep, which flushes changes and unlocks once the
 * counters allow it. After taking the lock again, DetectChange compares the change counter on disk
 * with the cached one and reloads if they differ. The FAT is held whole in fat_ and written back
 * together with the header.
 */
#include "tsr/fs/TfsCompoundFileImpl.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <random>
#include <unordered_set>

#include "platform/ByteIO.h"
#include "tsr/errors/TsrErrors.h"

namespace traxel {

using namespace compound;

namespace {
// Lock attempts: a round tries every lock byte once, then sleeps 10-19 ms.
constexpr int kLockRounds = 100;
// Also roughly how long an idle file lock lingers: a client that returns within this period finds
// the lock still held and skips both the locking and the change check.
constexpr int kThreadPeriodMs = 50;

// The random part keeps competing processes from retrying in step. The generator is per thread
// because drawing from it changes its state, which would otherwise need a mutex.
void SleepBeforeRetry() {
    thread_local std::minstd_rand rng{std::random_device{}()};
    std::this_thread::sleep_for(std::chrono::milliseconds(10 + int(rng() % 10)));
}

// Guards the registry map; it is held across opening and closing too, so a second Acquire of the
// same file waits for the first to finish instead of opening it twice.
std::mutex gRegistryMutex;
// Open implementations by canonical file name (only shared ones).
std::map<std::string, std::weak_ptr<TfsCompoundFileImpl>>& Registry() {
    // Weak pointers keep the registry from holding a container alive. An expired entry fails to
    // lock in Acquire and is then overwritten.
    static std::map<std::string, std::weak_ptr<TfsCompoundFileImpl>> registry;
    return registry;
}
}  // namespace

TfsCompoundFileImpl::TfsCompoundFileImpl(std::string fileName, bool readOnly, bool exclusive)
    : fileName_(std::move(fileName)), readOnly_(readOnly), exclusive_(exclusive) {}

// A joinable std::thread must not be destroyed, as that ends the process, so the thread is stopped
// here even when Close was skipped or threw.
TfsCompoundFileImpl::~TfsCompoundFileImpl() {
    try {
        if (IsOpen()) Close();
    } catch (...) {
        // Nothing can be reported from here; Destroy() is the checked path.
    }
    StopThread();
}

void TfsCompoundFileImpl::Destroy(std::unique_ptr<TfsCompoundFileImpl> impl) {
    if (impl && impl->IsOpen()) {
        impl.release();  // leave it alive: freeing an open container would lose its changes
        throw EInOutError("Must close compound file before destroying it.", EBUSY);
    }
}

// With share set, a live implementation of the same canonical path is returned as it is; readOnly
// and exclusive take effect only when a new one is built. It is registered after Open succeeds, so
// a failed open leaves no entry behind.
std::shared_ptr<TfsCompoundFileImpl> TfsCompoundFileImpl::Acquire(const std::string& fileName, bool readOnly,
                                                                  bool exclusive, bool share) {
    const std::string key = CanonicalPath(fileName);
    std::lock_guard<std::mutex> g(gRegistryMutex);
    if (share) {
        auto it = Registry().find(key);
        if (it != Registry().end())
            if (auto impl = it->second.lock()) return impl;
    }
    auto impl = std::make_shared<TfsCompoundFileImpl>(fileName, readOnly, exclusive);
    impl->Open();
    if (share) Registry()[key] = impl;
    return impl;
}

// Closes the container when its last client has gone; with clients left it does nothing. The entry
// is removed before Close, so even if Close throws, a later Acquire cannot be handed a closed
// container.
void TfsCompoundFileImpl::Release(const std::shared_ptr<TfsCompoundFileImpl>& impl) {
    std::lock_guard<std::mutex> g(gRegistryMutex);
    if (impl->ClientCount() > 0) return;
    // Searched by pointer and not by name, since an implementation acquired without share has no
    // entry, and another one may be registered for the same file.
    for (auto it = Registry().begin(); it != Registry().end(); ++it)
        if (it->second.lock() == impl) {
            Registry().erase(it);
            break;
        }
    impl->Close();
}

// ---- opening and closing -------------------------------------------------

void TfsCompoundFileImpl::Open() {
    if (IsOpen()) return;
    int err = 0;
    // On failure err receives the system error code, which travels in the exception.
    if (!file_.TryOpen(fileName_, readOnly_ ? OpenMode::ReadOnly : OpenMode::ReadWrite, &err,
                       exclusive_ ? ShareMode::Exclusive : ShareMode::DenyNone))
        throw EInOutError("Cannot open file " + fileName_ + ".", err);
    try {
        // The shared lock keeps a writer in another process from changing the header and FAT while
        // they are loaded. It is dropped right after loading; the first BeginRead or BeginWrite
        // takes a lock again and checks for changes made in between.
        if (!TakeSharedLock()) throw EInOutError("Cannot lock file " + fileName_ + ".", EAGAIN);
        lockState_ = LockShared;
        try {
            OpenFileAndLoad();
        } catch (...) {
            UnlockShared();
            lockState_ = LockNone;
            throw;
        }
        UnlockShared();
        lockState_ = LockNone;
        // Started last, so that the thread cannot run ReleaseStep on a half-loaded container.
        StartThread();
    } catch (...) {
        file_.Close();
        root_.reset();
        throw;
    }
}

// Checks the magic number and the format version before the rest of the header is interpreted.
// Older versions are accepted, newer ones refused. The root directory is built last because its
// size comes out of the header.
void TfsCompoundFileImpl::OpenFileAndLoad() {
    uint8_t head[kHeaderReadSize] = {};
    if (file_.ReadAt(0, head, sizeof head) < sizeof head || le::get32(head + kOffMagic) != kMagic)
        throw EInOutError("File " + fileName_ + " is not a valid Tessera Compound file.", EINVAL);
    int32_t version = le::getI32(head + kOffFormatVersion);
    if (version > kFormatVersion)
        throw EInOutError("Do not support Tessera Compound file version " + std::to_string(version) + " (" +
                              fileName_ + ").",
                          EINVAL);
    LoadHeaderAndFat();
    root_ = std::make_unique<TfsVirtualFile>(*this, nullptr, -1, kRootDirPage, rootDirSize_, true);
}

// Rebuilds the cached header fields and the FAT from disk, at opening and again when DetectChange
// finds a foreign change. Unwritten changes to these fields would be lost, so it must run before
// the first modification under a new lock.
void TfsCompoundFileImpl::LoadHeaderAndFat() {
    ReadPage(kFatPage, page0_);
    pageCount_ = le::getI32(page0_ + kOffPageCount);
    rootDirSize_ = le::getI32(page0_ + kOffRootDirSize);
    firstFreePage_ = le::getI32(page0_ + kOffFirstFreePage);
    changeCounter_ = le::getI32(page0_ + kOffChangeCounter);
    headerDirty_ = false;

    // Every number below bounds a loop or an allocation: check them against
    // the file before trusting them.
    const int64_t filePages = int64_t((file_.Size() + kPageSize - 1) / kPageSize);
    if (pageCount_ < 2 || pageCount_ > filePages)
        RaiseCompoundDamage(fileName_, "page count " + std::to_string(pageCount_) + " does not fit the file");
    if (rootDirSize_ < 0 || int64_t(rootDirSize_) > int64_t(pageCount_) * kPageSize)
        RaiseCompoundDamage(fileName_, "invalid root directory size");
    if (firstFreePage_ != kNoPage && (firstFreePage_ < 2 || firstFreePage_ >= pageCount_))
        RaiseCompoundDamage(fileName_, "invalid free list head");

    // Number of pages the FAT occupies, rounded up. The first lies in the header page and holds
    // fewer entries, as it begins at kFatStart.
    const int64_t needed = (FatFileSize(pageCount_) + kPageSize - 1) / kPageSize;
    fatPages_.assign(1, kFatPage);
    fat_.assign(size_t(FatCapacity(1)), 0);
    for (size_t i = 0; i < fat_.size(); ++i) fat_[i] = le::getI32(page0_ + kFatStart + 4 * i);
    // Marks pages already used by the FAT; meeting one twice means the chain loops.
    std::vector<bool> seen(size_t(pageCount_), false);
    seen[kFatPage] = true;
    std::vector<uint8_t> page(kPageSize);
    while (int64_t(fatPages_.size()) < needed) {
        // The FAT's own chain: the successor of each FAT page is named by an
        // entry in a FAT page already loaded.
        int32_t last = fatPages_.back();
        if (size_t(last) >= fat_.size()) RaiseCompoundDamage(fileName_, "FAT chain cannot be resolved");
        int32_t next = fat_[size_t(last)];
        if (next < 2 || next >= pageCount_ || seen[size_t(next)])
            RaiseCompoundDamage(fileName_, "invalid FAT chain");
        seen[size_t(next)] = true;
        ReadPage(next, page.data());
        fatPages_.push_back(next);
        size_t at = fat_.size();
        fat_.resize(size_t(FatCapacity(int64_t(fatPages_.size()))));
        for (size_t i = at; i < fat_.size(); ++i) fat_[i] = le::getI32(page.data() + 4 * (i - at));
    }
    fatPageDirty_.assign(fatPages_.size(), false);
    ++chainEpoch_;
}

// The thread is joined first so that no ReleaseStep runs while the file is being closed. An error
// that ended the thread is raised only after the file handle is closed, so the caller gets the
// exception with the container already shut.
void TfsCompoundFileImpl::Close() {
    StopThread();
    if (!IsOpen()) return;
    std::string threadError;
    {
        std::lock_guard<std::mutex> g(threadMutex_);
        threadError.swap(threadError_);
    }
    CriticalSectionGuard guard(cs_);
    try {
        ReleaseLocksAtClose();
    } catch (...) {
        files_.clear();
        root_.reset();
        file_.Close();
        throw;
    }
    files_.clear();
    root_.reset();
    file_.Close();
    if (!threadError.empty()) throw EfsCompoundFileError(threadError);
}

// Expects cs_ to be entered. A client inside a read or write keeps cs_ entered, so a counter found
// above zero here belongs to the calling thread itself. Without such counters, ReleaseStep flushes
// and unlocks as usual.
void TfsCompoundFileImpl::ReleaseLocksAtClose() {
    if (AnyCounter(0)) {
        // A client still inside a read or write: give up the locks anyway so
        // that other processes are not blocked by a file we no longer use.
        if (lockState_ == LockExclusive) UnlockExclusive();
        if (lockState_ == LockShared) UnlockShared();
        lockState_ = LockNone;
        throw EInOutError("Closing compound file with active lock.", EBUSY);
    }
    ReleaseStep();
}

// ---- client slots and the lock protocol ----------------------------------

int TfsCompoundFileImpl::AddClient() {
    CriticalSectionGuard guard(cs_);
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].Free()) {
            slots_[i] = ClientSlot{0, 0};
            return int(i) + 1;
        }
    // The slot array grows by ten at a time.
    size_t at = slots_.size();
    slots_.resize(at + 10);
    slots_[at] = ClientSlot{0, 0};
    return int(at) + 1;
}

// Makes the slot available to the next AddClient, so the number must not be used afterwards.
// Numbers outside the array are ignored.
void TfsCompoundFileImpl::RemoveClient(int client) {
    CriticalSectionGuard guard(cs_);
    if (client >= 1 && size_t(client) <= slots_.size()) slots_[size_t(client - 1)] = ClientSlot{};
}

int TfsCompoundFileImpl::ClientCount() const {
    CriticalSectionGuard guard(cs_);
    return int(std::count_if(slots_.begin(), slots_.end(), [](const ClientSlot& s) { return !s.Free(); }));
}

bool TfsCompoundFileImpl::AnyWriter(int exceptClient) const {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (int(i) + 1 != exceptClient && slots_[i].Write > 0) return true;
    return false;
}

bool TfsCompoundFileImpl::AnyCounter(int exceptClient) const {
    for (size_t i = 0; i < slots_.size(); ++i)
        if (int(i) + 1 != exceptClient && (slots_[i].Write > 0 || slots_[i].Read > 0)) return true;
    return false;
}

void TfsCompoundFileImpl::CheckOpen() const {
    if (!file_.IsOpen()) throw EInOutError("Compound file \"" + fileName_ + "\" not open.", EBADF);
}

// Returns true with cs_ still entered, to be left by EndRead; false or an exception leaves it
// again. Threads other than the one inside block in Enter, so a false due to a writer means that
// the same thread is writing through another client. Nested calls only count up, which needs cs_
// to be re-enterable.
bool TfsCompoundFileImpl::BeginRead(int client) {
    cs_.Enter();
    try {
        CheckOpen();
        ClientSlot& slot = slots_.at(size_t(client - 1));
        if (slot.Read > 0 || slot.Write > 0) {
            ++slot.Read;
            return true;
        }
        if (AnyWriter(client)) {
            cs_.Leave();
            return false;
        }
        // A lock still held from earlier work is reused without a change check, because no other
        // process could have written meanwhile.
        if (lockState_ == LockNone) {
            if (!TakeSharedLock()) {
                cs_.Leave();
                return false;
            }
            lockState_ = LockShared;
            DetectChange();
        }
        ++slot.Read;
        return true;
    } catch (...) {
        cs_.Leave();
        throw;
    }
}

// Lowers the counter and leaves cs_, but keeps the file lock for ReleaseStep to drop. The client
// must be the one that began the read, on the same thread.
void TfsCompoundFileImpl::EndRead(int client) {
    ClientSlot& slot = slots_.at(size_t(client - 1));
    if (slot.Read <= 0) throw EInOutError("EndRead without BeginRead called.", EINVAL);
    --slot.Read;
    cs_.Leave();
}

// Follows the same cs_ contract as BeginRead. It fails for a read-only container and while another
// client has a read or write open; the client's own open read does not stand in the way.
bool TfsCompoundFileImpl::BeginWrite(int client) {
    cs_.Enter();
    try {
        CheckOpen();
        ClientSlot& slot = slots_.at(size_t(client - 1));
        if (slot.Write > 0) {
            ++slot.Write;
            return true;
        }
        if (readOnly_ || AnyCounter(client)) {
            cs_.Leave();
            return false;
        }
        if (lockState_ != LockExclusive) {
            // The shared byte lies inside the range that the exclusive lock covers, so it is given
            // up first. In that gap another process may write, which is why DetectChange follows
            // whichever lock is obtained next.
            if (lockState_ == LockShared) UnlockShared();
            lockState_ = LockNone;
            if (!TakeExclusiveLock()) {
                // Our own read (if any) keeps its lock: take the shared lock back.
                if (slot.Read > 0) {
                    if (!TakeSharedLock()) throw EfsCompoundFileError("Could not downgrade compound file locking");
                    lockState_ = LockShared;
                    DetectChange();
                }
                cs_.Leave();
                return false;
            }
            lockState_ = LockExclusive;
            DetectChange();
            // Raised once per exclusive lock, not per write, and only after DetectChange: raised
            // earlier, it would differ from the value on disk and cause a needless reload. Other
            // processes see the new value once the header is flushed.
            ++changeCounter_;
            headerDirty_ = true;
        }
        ++slot.Write;
        return true;
    } catch (...) {
        cs_.Leave();
        throw;
    }
}

// Changes stay in memory at this point; ReleaseStep writes them before it gives up the exclusive
// lock.
void TfsCompoundFileImpl::EndWrite(int client) {
    ClientSlot& slot = slots_.at(size_t(client - 1));
    if (slot.Write <= 0) throw EInOutError("EndWrite without BeginWrite called.", EINVAL);
    --slot.Write;
    cs_.Leave();
}

// A reader locks a single byte of the lock range, so several processes can read at once, each on
// its own byte. The search starts at the byte that worked last time, and later rounds start from
// the first. After 101 rounds with 100 sleeps between them, about 1 to 2 seconds, it gives up.
bool TfsCompoundFileImpl::TakeSharedLock() {
    if (exclusive_) return true;
    int start = sharedLockByte_;
    for (int round = 0;; ++round) {
        for (int b = start; b < kLockByteFirst + kLockByteCount; ++b)
            if (file_.LockRange(uint64_t(b), 1)) {
                sharedLockByte_ = b;
                return true;
            }
        if (round == kLockRounds) return false;
        SleepBeforeRetry();
        start = kLockByteFirst;
    }
}

// Locking the whole range succeeds only when no other process holds a byte in it, that is, with no
// reader and no writer elsewhere.
bool TfsCompoundFileImpl::TakeExclusiveLock() {
    if (exclusive_) return true;
    for (int round = 0;; ++round) {
        if (file_.LockRange(kLockByteFirst, kLockByteCount)) return true;
        if (round == kLockRounds) return false;
        SleepBeforeRetry();
    }
}

void TfsCompoundFileImpl::UnlockShared() {
    if (!exclusive_) file_.UnlockRange(uint64_t(sharedLockByte_), 1);
}

void TfsCompoundFileImpl::UnlockExclusive() {
    if (!exclusive_) file_.UnlockRange(kLockByteFirst, kLockByteCount);
}

// Must run under a file lock, otherwise the counter could change right after being read. Reading
// four bytes is enough to keep the whole cache when nothing changed.
void TfsCompoundFileImpl::DetectChange() {
    uint8_t counter[4];
    if (file_.ReadAt(kOffChangeCounter, counter, 4) < 4) RaiseCompoundDamage(fileName_, "header cut short");
    int32_t onDisk = le::getI32(counter);
    if (onDisk == changeCounter_) return;
    // Another process changed the container: nothing cached can be trusted.
    root_->DropBuffers();
    for (auto& f : files_) f->DropBuffers();
    LoadHeaderAndFat();
    changeCounter_ = onDisk;
    root_->Reload();
    root_->ForgetChain();
    for (auto& f : files_) {
        f->ForgetChain();
        f->Reload();
    }
}

// Flushing comes before unlocking, since another process may read the file as soon as the lock is
// gone. Called with cs_ entered, by the container thread and at closing.
void TfsCompoundFileImpl::ReleaseStep() {
    if (lockState_ == LockExclusive && !AnyWriter(0)) {
        FlushAll(false);
        UnlockExclusive();
        lockState_ = LockNone;
        if (AnyCounter(0)) {
            if (!TakeSharedLock()) throw EfsCompoundFileError("Could not downgrade compound file locking");
            lockState_ = LockShared;
            DetectChange();
        }
    } else if (lockState_ == LockShared && !AnyCounter(0)) {
        UnlockShared();
        lockState_ = LockNone;
    }
    // Closed files are pruned only without a lock, when the flush above has already written their
    // changes.
    if (lockState_ == LockNone) PruneClosedFiles();
}

// ---- the container thread ------------------------------------------------

void TfsCompoundFileImpl::StartThread() {
    {
        // Resets what an earlier run left behind: Close sets stopThread_, and a reopened container
        // would otherwise end its new thread at once.
        std::lock_guard<std::mutex> g(threadMutex_);
        stopThread_ = false;
        threadError_.clear();
    }
    thread_ = std::thread([this] { ThreadLoop(); });
}

// Setting the flag under the mutex ensures that the thread cannot miss the wake-up between testing
// it and going to sleep. The joinable test allows repeated calls, as from Close and then the
// destructor.
void TfsCompoundFileImpl::StopThread() {
    {
        std::lock_guard<std::mutex> g(threadMutex_);
        stopThread_ = true;
    }
    threadWake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TfsCompoundFileImpl::ThreadLoop() {
    std::unique_lock<std::mutex> lk(threadMutex_);
    // The wait returns true only when a stop is requested, so each timeout runs one pass of the
    // loop.
    while (!threadWake_.wait_for(lk, std::chrono::milliseconds(kThreadPeriodMs), [this] { return stopThread_; })) {
        lk.unlock();
        std::string error;
        // TryEnter skips the pass while a client is working. It also lets StopThread join this
        // thread even if its caller has cs_ entered, where a plain Enter would deadlock.
        if (cs_.TryEnter()) {
            try {
                // An exception that escaped a std::thread would end the process, so its text is
                // kept and handed to Close.
                ReleaseStep();
            } catch (const std::exception& e) {
                error = e.what();
            }
            cs_.Leave();
        }
        lk.lock();
        if (!error.empty()) {
            // The error ends the thread; Close raises it again.
            threadError_ = error;
            return;
        }
    }
}

// ---- pages and the FAT ---------------------------------------------------

void TfsCompoundFileImpl::ValidatePage(int32_t page, const char* what) {
    if (page < 0 || page >= pageCount_)
        RaiseCompoundDamage(fileName_, std::string(what) + " names page " + std::to_string(page) +
                                           " outside the file");
}

void TfsCompoundFileImpl::ReadPage(int32_t page, uint8_t* data) {
    const uint64_t at = uint64_t(page) * kPageSize;
    std::fill(data, data + kPageSize, 0);
    if (page == kFatPage) {
        // The lock area is never read: other processes hold locks on it.
        file_.ReadAt(0, data, kLockAreaStart);
        file_.ReadAt(kLockAreaEnd, data + kLockAreaEnd, kPageSize - kLockAreaEnd);
        return;
    }
    file_.ReadAt(at, data, kPageSize);  // a short page at the end reads as zeros
}

// The pages of a run are consecutive, so checking both ends covers those between: for first page 5
// and count 3, pages 5 and 7 are tested. The count must be at least 1.
void TfsCompoundFileImpl::CheckPageRun(int32_t firstPage, int32_t count) {
    ValidatePage(firstPage, "a chain");
    ValidatePage(firstPage + count - 1, "a chain");
    if (firstPage == kFatPage) RaiseCompoundDamage(fileName_, "a chain leads into the header page");
}

void TfsCompoundFileImpl::ReadPagesScatter(int32_t firstPage, int32_t count, const IoSlice* pieces,
                                           size_t pieceCount) {
    CheckPageRun(firstPage, count);
    // One read fills the pieces in turn, and got is then used up piece by piece. With 6000 bytes
    // read into three pieces of 4096, the first is full, the second keeps 1904 bytes and has 2192
    // zeroed, and the third is zeroed whole.
    size_t got = file_.ReadAtV(uint64_t(firstPage) * kPageSize, pieces, pieceCount);
    // Pages cut off at the end read as zeros.
    for (size_t i = 0; i < pieceCount; ++i) {
        const size_t here = std::min(got, pieces[i].Size);
        std::memset(static_cast<uint8_t*>(pieces[i].Data) + here, 0, pieces[i].Size - here);
        got -= here;
    }
}

void TfsCompoundFileImpl::ReadPages(int32_t firstPage, int32_t count, uint8_t* data) {
    CheckPageRun(firstPage, count);
    const size_t bytes = size_t(count) * kPageSize;
    const size_t got = file_.ReadAt(uint64_t(firstPage) * kPageSize, data, bytes);
    std::fill(data + got, data + bytes, 0);  // pages cut off at the end read as zeros
}

// The lock area of the header page is left out as in ReadPage. A failed write becomes a fatal
// container error that names the page and the first page of the chain it belongs to.
void TfsCompoundFileImpl::WritePage(int32_t page, const uint8_t* data, int32_t ownerFirstPage) {
    try {
        if (page == kFatPage) {
            file_.WriteAt(0, data, kLockAreaStart);
            file_.WriteAt(kLockAreaEnd, data + kLockAreaEnd, kPageSize - kLockAreaEnd);
        } else {
            file_.WriteAt(uint64_t(page) * kPageSize, data, kPageSize);
        }
    } catch (const EInOutError& e) {
        throw EfsCompoundFileError("Fatal compound file error: Cannot commit page " + std::to_string(page) +
                                   " for file starting at page " + std::to_string(ownerFirstPage) + ": " +
                                   SystemErrorText(e.ErrorCode));
    }
}

void TfsCompoundFileImpl::WriteZeroPage(int32_t page) {
    static const uint8_t zeros[kPageSize] = {};
    WritePage(page, zeros, page);
}

int32_t TfsCompoundFileImpl::FatGet(int32_t page) {
    ValidatePage(page, "a chain");
    return fat_[size_t(page)];
}

// The limit is the size of the loaded FAT, not the page count, as the last FAT page usually has
// entries to spare. An unchanged value does not mark the page dirty and so costs no write.
void TfsCompoundFileImpl::FatSet(int32_t page, int32_t value) {
    if (page < 0 || size_t(page) >= fat_.size()) RaiseCompoundDamage(fileName_, "FAT entry out of range");
    if (fat_[size_t(page)] == value) return;
    fat_[size_t(page)] = value;
    // Seen as one byte stream that starts at kFatStart of the header page, the FAT has entry n at
    // kFatStart + 4 * n; dividing by the page size gives the FAT page that holds it.
    fatPageDirty_[size_t((kFatStart + 4 * int64_t(page)) / kPageSize)] = true;
}

// Appends a page to the chain ending in last, or starts a new chain when last is kNoPage. Free
// pages are used before the file grows. The page's contents are not touched here, so the owner has
// to write them.
int32_t TfsCompoundFileImpl::AllocatePage(int32_t last) {
    int32_t page;
    if (firstFreePage_ != kNoPage) {
        page = firstFreePage_;
        ValidatePage(page, "the free list");
        int32_t next = fat_[size_t(page)];
        if (next != kFatEndOfChain && (next < 2 || next >= pageCount_ || next == page))
            RaiseCompoundDamage(fileName_, "invalid free list");
        firstFreePage_ = next;
    } else {
        if (pageCount_ == INT32_MAX) throw EfsCompoundFileError("Compound file " + fileName_ + " is full.");
        page = pageCount_++;
        // The FAT must hold an entry for every page: grow it by whole pages,
        // taken at the end so that each FAT page's successor is named inside
        // the FAT pages before it (the reader resolves the chain in order).
        while (FatCapacity(int64_t(fatPages_.size())) < pageCount_) {
            // Suppose the FAT has room for 1000 entries and page 1000 was just added: page 1001
            // becomes a FAT page and the count rises to 1002. The resize must precede the last
            // FatSet, because the entry for page 1001 lies in the new part.
            int32_t fatPage = pageCount_++;
            FatSet(fatPages_.back(), fatPage);
            fatPages_.push_back(fatPage);
            fatPageDirty_.push_back(true);
            fat_.resize(size_t(FatCapacity(int64_t(fatPages_.size()))), kFatUnlinked);
            FatSet(fatPage, kFatEndOfChain);
        }
    }
    FatSet(page, kFatEndOfChain);
    if (last != kNoPage) FatSet(last, page);
    headerDirty_ = true;
    return page;
}

// Puts a whole chain at the head of the free list by linking its last page to the old head; last
// must really be the end of the chain that starts at first.
void TfsCompoundFileImpl::FreeChain(int32_t first, int32_t last) {
    FatSet(last, firstFreePage_);
    firstFreePage_ = first;
    headerDirty_ = true;

    // Shrink the container while its last page is free. Walk the free list
    // once (bounded by the page count: a longer list loops), then relink it
    // without the pages cut from the end.
    std::vector<int32_t> order;
    std::unordered_set<int32_t> members;
    for (int32_t p = firstFreePage_; p != kFatEndOfChain; p = fat_[size_t(p)]) {
        ValidatePage(p, "the free list");
        if (int64_t(order.size()) >= pageCount_ || !members.insert(p).second)
            RaiseCompoundDamage(fileName_, "the free list loops");
        order.push_back(p);
    }
    // For 10 pages and the free list 9, 4, 8, the count drops to 8: pages 9 and 8 are unlinked,
    // page 4 remains as the only free page, and the file is cut to 8 pages. FAT pages are not on
    // the list, so one at the end stops the shrinking.
    int32_t newCount = pageCount_;
    while (newCount > 2 && members.count(newCount - 1)) --newCount;
    if (newCount == pageCount_) return;
    std::vector<int32_t> kept;
    for (int32_t p : order)
        if (p < newCount) kept.push_back(p);
        else FatSet(p, kFatUnlinked);
    for (size_t i = 0; i < kept.size(); ++i) FatSet(kept[i], i + 1 < kept.size() ? kept[i + 1] : kFatEndOfChain);
    firstFreePage_ = kept.empty() ? kNoPage : kept.front();
    pageCount_ = newCount;
    file_.Truncate(uint64_t(pageCount_) * kPageSize);
    // Written at once because the header on disk still has the old page count, which
    // LoadHeaderAndFat would reject for the shortened file.
    WriteFatAndHeader();
}

void TfsCompoundFileImpl::SetRootDirSize(int32_t size) {
    if (size != rootDirSize_) {
        rootDirSize_ = size;
        headerDirty_ = true;
    }
}

// Header fields and the first FAT entries share page0_, so a changed header marks FAT page 0
// dirty. Other FAT pages are written only if an entry in them changed.
void TfsCompoundFileImpl::WriteFatAndHeader() {
    if (headerDirty_) {
        le::put32(page0_ + kOffPageCount, uint32_t(pageCount_));
        le::put32(page0_ + kOffRootDirSize, uint32_t(rootDirSize_));
        le::put32(page0_ + kOffFirstFreePage, uint32_t(firstFreePage_));
        le::put32(page0_ + kOffChangeCounter, uint32_t(changeCounter_));
        fatPageDirty_[0] = true;
    }
    std::vector<uint8_t> page(kPageSize);
    for (size_t k = 0; k < fatPages_.size(); ++k) {
        if (!fatPageDirty_[k]) continue;
        uint8_t* data = page.data();
        size_t firstEntry = 0, offset = 0;
        if (k == 0) {
            data = page0_;
            offset = kFatStart;
        } else {
            // FAT page k begins after the entries of the k pages before it, so page 2 starts at
            // entry FatCapacity(2).
            firstEntry = size_t(FatCapacity(int64_t(k)));
        }
        for (size_t i = 0; offset + 4 * i < size_t(kPageSize); ++i)
            le::put32(data + offset + 4 * i, uint32_t(fat_[firstEntry + i]));
        WritePage(fatPages_[k], data, kFatPage);
        fatPageDirty_[k] = false;
    }
    headerDirty_ = false;
    // The file is exactly as long as its pages; pages allocated but not yet
    // written read as zeros until their owner writes them.
    if (file_.Size() != uint64_t(pageCount_) * kPageSize) file_.Truncate(uint64_t(pageCount_) * kPageSize);
}

void TfsCompoundFileImpl::FlushAll(bool invalidate) {
    // Files first, then the directories they update, deepest first, then
    // the FAT and the header that make the new pages reachable.
    std::vector<TfsVirtualFile*> order;
    for (auto& f : files_)
        if (!f->IsDirectory()) order.push_back(f.get());
    std::vector<TfsVirtualFile*> dirs;
    for (auto& f : files_)
        if (f->IsDirectory()) dirs.push_back(f.get());
    // Counts the directory itself and its ancestors: with two Parent() steps above it the depth is
    // 3, its parent's is 2, and so the child is flushed first.
    auto depth = [](TfsVirtualFile* f) {
        int d = 0;
        for (TfsVirtualFile* p = f; p; p = p->Parent()) ++d;
        return d;
    };
    std::stable_sort(dirs.begin(), dirs.end(),
                     [&](TfsVirtualFile* a, TfsVirtualFile* b) { return depth(a) > depth(b); });
    order.insert(order.end(), dirs.begin(), dirs.end());
    // The root comes last among the files because flushing the others can still change its
    // entries; its own size then goes out with the header.
    order.push_back(root_.get());
    for (TfsVirtualFile* f : order) f->Flush(invalidate);
    WriteFatAndHeader();
}

}  // namespace traxel
