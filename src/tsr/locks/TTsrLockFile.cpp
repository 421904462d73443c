/*
 * Coordinates the connections to one table through a shared lock file, which holds a header with
 * counters and one slot per connection, and a second file that logs record moves. Shared state is
 * changed under a byte-range file lock: the header is read again, altered and written back before
 * the lock is let go. Register comes first; it claims a slot and keeps that slot's liveness byte
 * locked, which tells others that the owner still exists. Table locks stand in both header and
 * slots, so RemoveDeadConnections can recount them. The last connection to leave deletes both
 * files.
 */
#include "tsr/locks/TTsrLockFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <thread>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/locks/TsrLockFileLayout.h"

namespace traxel {

using namespace lockfile;

namespace {
constexpr int kRetryMs = 5;
// At 5 ms a round this is a wait of about 20 seconds, not counting the time spent on getting the
// file lock back.
constexpr int kTableLockRounds = 4000;
// The file lock is only ever held for a few file operations; a holder that
// keeps it this long is stuck, and waiting on would hang the caller.
constexpr int kFileLockRounds = 6000;
constexpr int kMoveOpenRetryMs = 100;
// A lock file deleted by its last user between our open and our lock is
// opened again; this bounds how often that can happen in a row.
constexpr int kReopenAttempts = 100;

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::mt19937& Rng() {
    // One generator per thread, so that threads need no lock around its state.
    thread_local std::mt19937 rng{std::random_device{}()};
    return rng;
}

// True when the open file is still the one the path names.
bool SameFile(const OsFile& f, const std::string& path) {
    struct stat a, b;
    // A path that no longer exists counts as a different file.
    if (::fstat(f.Handle(), &a) != 0 || ::stat(path.c_str(), &b) != 0) return false;
    // Device and inode together identify a file, so a new file made under the same path is told
    // apart from the one that was opened.
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}
}  // namespace

TTsrConnection TTsrConnection::MakeNew(const std::string& name) {
    TTsrConnection c;
    // The range starts at 1 because Register refuses an Id of 0.
    std::uniform_int_distribution<int32_t> id(1, INT32_MAX);
    c.Id = id(Rng());
    if (name.empty()) {
        std::uniform_int_distribution<int> n(1, 999);
        c.Name = "Conn" + std::to_string(n(Rng()));
    } else {
        c.Name = name;
    }
    return c;
}

// Holds the file lock for one operation (nests).
class TTsrLockFile::FileLockGuard {
public:
    // If taking the lock throws, this destructor does not run, so TakeFileLock has to undo its own
    // count on failure.
    explicit FileLockGuard(TTsrLockFile& f) : f_(f) { f_.TakeFileLock(); }
    ~FileLockGuard() { f_.ReleaseFileLock(); }

private:
    TTsrLockFile& f_;
};

TTsrLockFile::TTsrLockFile(TTsrConnection connection, bool alternativeNames)
    : connection_(std::move(connection)), alternative_(alternativeNames), tableLockRounds_(kTableLockRounds) {}

TTsrLockFile::~TTsrLockFile() {
    try {
        Unregister();
    } catch (...) {
        // The slot is freed by the next user that finds it dead.
    }
    CloseFiles();
}

std::string TTsrLockFile::BaseNameForSingleFile(const std::string& databaseFile, const std::string& tableName) {
    std::string db = NormalizeSlashes(databaseFile);
    // The database "data/shop.db" and the table "Kunden" give "data/shop!Kunden", to which
    // Register adds the extensions.
    std::string stem = ChangeFileExt(ExtractFileName(db), "");
    std::string folder = ExtractFileDir(db);
    return (folder.empty() ? "" : IncludeTrailingSlash(folder)) + stem + "!" + tableName;
}

std::string TTsrLockFile::BaseNameForDirectory(const std::string& folder, const std::string& tableName) {
    return IncludeTrailingSlash(NormalizeSlashes(folder)) + tableName;
}

void TTsrLockFile::RaiseIo(int16_t reason, const std::string& path) { throw ETsrEngine(reason, path); }

// ---- the file lock and the raw layout -------------------------------------

void TTsrLockFile::TakeFileLock() {
    // Only the outermost call locks and reads. A nested one must not read the header again, as
    // that would overwrite changes in header_ that are not written yet.
    if (fileLockDepth_++ > 0) return;
    for (int round = 0;; ++round) {
        if (lock_.LockRange(kFileLockOffset, kFileLockLength)) break;
        if (round == kFileLockRounds) {
            // The count goes back before the throw; otherwise the next call would take itself for
            // a nested one and work without the lock.
            --fileLockDepth_;
            throw ETsrEngine(tsr_reason::LockingError, lockPath_);
        }
        Pause(kRetryMs);
    }
    try {
        ReadHeader();
        // Another connection may have altered this slot while the lock was free, as
        // RenumberRecordLocks does, so the memory copy is refreshed before anything writes it
        // back.
        if (ownSlot_ >= 0) {
            Slot s = ReadSlot(ownSlot_);
            own_.TableLock = s.TableLock;
            own_.WaitLock = s.WaitLock;
            own_.RecordLock = s.RecordLock;
        }
    } catch (...) {
        ReleaseFileLock();
        throw;
    }
}

void TTsrLockFile::ReleaseFileLock() {
    // The depth test makes a surplus release harmless, for example when a guard ends after
    // CloseFiles has set the depth to 0.
    if (fileLockDepth_ > 0 && --fileLockDepth_ == 0) lock_.UnlockRange(kFileLockOffset, kFileLockLength);
}

void TTsrLockFile::ReadHeader() {
    uint8_t b[kHeaderSize] = {};
    try {
        // A file too short for a header is reported as an invalid lock file, apart from a failing
        // read.
        if (lock_.ReadAt(0, b, kHeaderSize) < size_t(kHeaderSize)) throw ETsrEngine(tsr_reason::InvalidLockFile, lockPath_);
    } catch (const EInOutError&) {
        RaiseIo(tsr_reason::ReadFileError, lockPath_);
    }
    header_.Magic = le::get32(b + kOffMagic);
    header_.Version = le::get16(b + kOffVersion);
    header_.ModCounter = le::get64(b + kOffModCounter);
    header_.IndexCount = le::getI16(b + kOffIndexCount);
    header_.LockState = le::getI16(b + kOffLockState);
    header_.Waiting = le::getI16(b + kOffWaiting);
    header_.UpgradeWaiting = le::getI16(b + kOffUpgradeWaiting);
    header_.SlotCount = le::getI16(b + kOffSlotCount);
    header_.Registered = le::getI16(b + kOffRegistered);
    // A negative count would give wrong slot offsets; as 0 it means that there are no slots.
    if (header_.SlotCount < 0) header_.SlotCount = 0;
}

void TTsrLockFile::WriteHeader() {
    uint8_t b[kHeaderSize];
    le::put32(b + kOffMagic, header_.Magic);
    le::put16(b + kOffVersion, header_.Version);
    le::put64(b + kOffModCounter, header_.ModCounter);
    le::put16(b + kOffIndexCount, uint16_t(header_.IndexCount));
    le::put16(b + kOffLockState, uint16_t(header_.LockState));
    le::put16(b + kOffWaiting, uint16_t(header_.Waiting));
    le::put16(b + kOffUpgradeWaiting, uint16_t(header_.UpgradeWaiting));
    le::put16(b + kOffSlotCount, uint16_t(header_.SlotCount));
    le::put16(b + kOffRegistered, uint16_t(header_.Registered));
    try {
        lock_.WriteAt(0, b, kHeaderSize);
    } catch (const EInOutError&) {
        RaiseIo(tsr_reason::WriteFileError, lockPath_);
    }
}

TTsrLockFile::Slot TTsrLockFile::ReadSlot(int index) {
    uint8_t b[kSlotSize] = {};
    try {
        lock_.ReadAt(uint64_t(SlotOffset(index)), b, kSlotSize);  // a cut-off slot reads as free
    } catch (const EInOutError&) {
        RaiseIo(tsr_reason::ReadFileError, lockPath_);
    }
    Slot s;
    s.Id = le::getI32(b + kSlotOffId);
    s.SecondId = le::getI32(b + kSlotOffSecondId);
    // The length byte comes from the file and is held to the field's size, so a damaged value
    // cannot lead the read beyond the buffer.
    size_t len = std::min<size_t>(b[kSlotOffName], kSlotNameMax);
    s.Name = Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(b + kSlotOffName + 1), len));
    s.TableLock = b[kSlotOffTableLock];
    s.WaitLock = b[kSlotOffWaitLock];
    s.RecordLock = le::getI32(b + kSlotOffRecordLock);
    return s;
}

void TTsrLockFile::WriteSlot(int index, const Slot& s) {
    uint8_t b[kSlotSize] = {};
    le::put32(b + kSlotOffId, uint32_t(s.Id));
    le::put32(b + kSlotOffSecondId, uint32_t(s.SecondId));
    std::string name = Utf8ToCp1252(s.Name);
    // The name is cut after the conversion: code page 1252 uses one byte per character, so the cut
    // cannot split one.
    if (name.size() > size_t(kSlotNameMax)) name.resize(kSlotNameMax);
    b[kSlotOffName] = uint8_t(name.size());
    std::memcpy(b + kSlotOffName + 1, name.data(), name.size());
    b[kSlotOffTableLock] = s.TableLock;
    b[kSlotOffWaitLock] = s.WaitLock;
    le::put32(b + kSlotOffRecordLock, uint32_t(s.RecordLock));
    b[kSlotOffLiveness] = kLivenessMark;
    try {
        lock_.WriteAt(uint64_t(SlotOffset(index)), b, kSlotSize);
    } catch (const EInOutError&) {
        RaiseIo(tsr_reason::WriteFileError, lockPath_);
    }
}

// A slot is emptied in place and never taken out, because the other connections refer to their
// slots by index. Register gives an empty slot to the next connection.
void TTsrLockFile::ClearSlot(int index) {
    uint8_t zeros[kSlotClearedBytes] = {};
    try {
        lock_.WriteAt(uint64_t(SlotOffset(index)), zeros, kSlotClearedBytes);
    } catch (const EInOutError&) {
        RaiseIo(tsr_reason::WriteFileError, lockPath_);
    }
}

// ---- registration -----------------------------------------------------------

// The lock file appears under its name only with its header written: it is
// made under a name of this process's own and renamed into place, never
// replacing one that another process made meanwhile. A file created in place
// would be seen empty by a process registering at the same moment, which
// would take it for a damaged lock file.
void TTsrLockFile::CreateLockFile() {
    CreateDirectories(ExtractFileDir(lockPath_));
    // The process id alone would not separate two connections of one process, so a random number
    // is added.
    const std::string draft = lockPath_ + ".~" + std::to_string(::getpid()) + "-" + std::to_string(Rng()());
    OsFile created;
    int err = 0;
    if (!created.TryOpen(draft, OpenMode::CreateNew, &err)) RaiseIo(tsr_reason::WriteFileError, lockPath_);
    // Apart from magic and version the new header is zero: no slots, no locks, nobody registered.
    uint8_t b[kHeaderSize] = {};
    le::put32(b + kOffMagic, kMagic);
    le::put16(b + kOffVersion, kVersion);
    try {
        created.WriteAt(0, b, kHeaderSize);
        created.Close();
    } catch (const EInOutError&) {
        created.Close();
        RemoveFile(draft);
        RaiseIo(tsr_reason::WriteFileError, lockPath_);
    }
    if (RenameNoReplace(draft, lockPath_, &err)) return;
    RemoveFile(draft);
    // Another process put its lock file in place first: that one is used.
    if (err != EEXIST) RaiseIo(tsr_reason::WriteFileError, lockPath_);
}

void TTsrLockFile::OpenLockFile() {
    for (int attempt = 0; attempt < kReopenAttempts; ++attempt) {
        // The file can appear or vanish right after this check. CreateLockFile accepts one that
        // another process made first, and a failed open with ENOENT starts the next attempt.
        if (!FileExists(lockPath_)) CreateLockFile();
        int err = 0;
        if (!lock_.TryOpen(lockPath_, OpenMode::ReadWrite, &err)) {
            if (err == ENOENT) continue;  // its last user deleted it meanwhile
            RaiseIo(tsr_reason::CannotOpenFile, lockPath_);
        }
        TakeFileLock();
        // The last user deletes the file while holding the file lock: a file
        // we opened before that deletion is no longer the lock file.
        if (SameFile(lock_, lockPath_)) return;
        // Released before closing so that the depth is back at 0 and the next attempt really locks
        // the newly opened file.
        ReleaseFileLock();
        lock_.Close();
    }
    throw ETsrEngine(tsr_reason::LockingError, lockPath_);
}

void TTsrLockFile::OpenMoveFile() {
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!FileExists(movePath_)) {
            OsFile created;
            // The result is ignored: if another connection made the file first, the open below
            // finds it.
            created.TryOpen(movePath_, OpenMode::CreateNew);
        }
        if (move_.TryOpen(movePath_, OpenMode::ReadWrite)) {
            // Reading starts at the end, so moves logged before this connection joined are not
            // reported to it.
            movePos_ = int64_t(move_.Size());
            return;
        }
        if (attempt == 0) Pause(kMoveOpenRetryMs);
    }
    RaiseIo(tsr_reason::CannotOpenFile, movePath_);
}

void TTsrLockFile::CloseFiles() {
    lock_.Close();
    move_.Close();
    // The handle's locks are gone once it is closed, so the depth must not claim one any longer.
    fileLockDepth_ = 0;
}

void TTsrLockFile::Register(const std::string& baseName) {
    if (connection_.Id == 0) throw ETsrEngine(tsr_reason::InvalidConnectionId, "");
    if (IsRegistered()) return;
    const std::string base = NormalizeSlashes(baseName);
    lockPath_ = base + (alternative_ ? ".rnt" : ".net");
    movePath_ = base + (alternative_ ? ".rmv" : ".mov");
    OpenLockFile();  // returns holding the file lock
    try {
        if (header_.Magic != kMagic || header_.Version != kVersion)
            throw ETsrEngine(tsr_reason::InvalidLockFile, lockPath_);
        // Dead connections go first, which frees their slots for the search below and corrects the
        // counts this connection adds to.
        RemoveDeadConnections();
        int slot = 0;
        while (slot < header_.SlotCount && ReadSlot(slot).Used()) ++slot;
        // No slot was free, so one is appended: with three used slots the new index is 3 and the
        // count becomes 4.
        if (slot == header_.SlotCount) ++header_.SlotCount;
        own_ = Slot{};
        own_.Id = connection_.Id;
        own_.Name = connection_.Name;
        WriteSlot(slot, own_);
        ++header_.Registered;
        WriteHeader();
        // The liveness byte is locked while the file lock is still held. Otherwise another
        // connection could test the new slot in between, find its byte free and clear it as dead.
        if (!lock_.LockRange(uint64_t(SlotOffset(slot) + kSlotOffLiveness), 1)) {
            ClearSlot(slot);
            --header_.Registered;
            WriteHeader();
            throw ETsrEngine(tsr_reason::LockingError, lockPath_);
        }
        // The slot is recorded as its own only after it has been written and its liveness byte
        // locked; a failure above leaves ownSlot_ as it was.
        ownSlot_ = slot;
        held_ = LockNone;
        // Changes made before this moment do not count for TableChanged.
        snapshot_ = header_.ModCounter;
        ReleaseFileLock();
    } catch (...) {
        CloseFiles();  // closing the handle drops its locks
        throw;
    }
    try {
        OpenMoveFile();
    } catch (...) {
        // By now the slot is visible to others, so a failure has to go through the full
        // Unregister; closing the files would leave the slot behind.
        Unregister();
        throw;
    }
}

void TTsrLockFile::Unregister() {
    if (!IsRegistered()) return;
    bool last = false;
    {
        // The guard lives in an inner block because its release needs lock_ open; CloseFiles may
        // run only after it.
        FileLockGuard g(*this);
        lock_.UnlockRange(uint64_t(SlotOffset(ownSlot_) + kSlotOffLiveness), 1);
        ClearSlot(ownSlot_);
        ownSlot_ = -1;
        held_ = LockNone;
        recordLockDepth_ = 0;
        if (header_.Registered > 0) --header_.Registered;
        WriteHeader();
        // The recount also drops a table lock that this connection still had when leaving, because
        // its cleared slot no longer counts.
        RemoveDeadConnections();
        last = header_.Registered <= 0;
        // The last user deletes both files while it still holds the file
        // lock, so no other connection can register in a file on its way out.
        if (last) {
            RemoveFile(lockPath_);
            RemoveFile(movePath_);
        }
    }
    CloseFiles();
}

// Takes the slots as the truth and the header's counters as derived from them. It frees slots
// whose owner has gone, counts the rest and writes the header if the numbers differ. The result
// tells whether a slot was freed, which callers use to decide on another try.
bool TTsrLockFile::RemoveDeadConnections() {
    FileLockGuard g(*this);
    const int64_t size = int64_t(lock_.Size());
    if (size < SlotOffset(header_.SlotCount)) {
        // The file is shorter than its slot count claims. The division keeps only whole slots, and
        // the rest is cut off.
        header_.SlotCount = int16_t(std::max<int64_t>(0, (size - kHeaderSize) / kSlotSize));
        lock_.Truncate(uint64_t(SlotOffset(header_.SlotCount)));
    }
    bool freed = false;
    // Starts as a copy so that the modification counter, index count and slot count survive; only
    // the counters set to zero next are rebuilt.
    Header fresh = header_;
    fresh.LockState = fresh.Waiting = fresh.UpgradeWaiting = fresh.Registered = 0;
    int readers = 0, writers = 0, holders = 0;
    for (int i = 0; i < header_.SlotCount; ++i) {
        Slot s = ReadSlot(i);
        if (!s.Used()) continue;
        // The own slot is not tested: this connection holds that byte itself, and the unlock after
        // the test would give it up.
        if (i != ownSlot_) {
            const uint64_t live = uint64_t(SlotOffset(i) + kSlotOffLiveness);
            if (lock_.LockRange(live, 1)) {
                // Nobody holds the liveness byte: its owner has gone.
                lock_.UnlockRange(live, 1);
                ClearSlot(i);
                freed = true;
                continue;
            }
        }
        ++fresh.Registered;
        if (s.TableLock == LockRead) ++readers;
        if (s.TableLock == LockWrite) ++writers;
        if (s.TableLock != LockNone) ++holders;
        if (s.WaitLock != LockNone) ++fresh.Waiting;
        // A waiting upgrade is counted in both numbers, since it is also one of the waiting
        // connections.
        if (s.WaitLock == LockWrite && s.TableLock == LockRead) ++fresh.UpgradeWaiting;
    }
    // A writer excludes other holders. If the slots show both, no valid state can be derived from
    // them, so nothing is written over the header.
    if (writers > 0 && holders > 1)
        throw ETsrEngine(tsr_reason::NetworkError, lockPath_, "net file contains read and write locks");
    // The lock state is -1 for a writer, otherwise the number of readers: three read locks give 3,
    // none gives 0.
    fresh.LockState = int16_t(writers > 0 ? -1 : readers);
    if (fresh.LockState != header_.LockState || fresh.Waiting != header_.Waiting ||
        fresh.UpgradeWaiting != header_.UpgradeWaiting || fresh.Registered != header_.Registered) {
        header_ = fresh;
        WriteHeader();
    }
    // The callback runs after the header has been corrected and while the file lock is still held.
    if (freed && recovery_) recovery_();
    return freed;
}

// ---- table locks -------------------------------------------------------------

bool TTsrLockFile::TryGrant(int held, int wanted) {
    // Decides by the lock state alone: reading needs the absence of a writer, writing needs 0.
    // Waiting writers do not hold back new readers.
    bool granted = false;
    if (wanted == LockRead) {
        granted = header_.LockState != -1;
        if (granted) ++header_.LockState;
    } else if (wanted == LockWrite && held == LockNone) {
        granted = header_.LockState == 0;
    } else if (wanted == LockWrite && held == LockRead) {
        // An upgrade needs exactly one reader, and that reader must be this connection according
        // to its own slot.
        granted = header_.LockState == 1 && own_.TableLock == LockRead;
    }
    if (!granted) return false;
    if (wanted == LockWrite) header_.LockState = -1;
    own_.TableLock = uint8_t(wanted);
    // Slot and header are written under the same file lock, so a recount by another connection
    // comes to the same state.
    WriteSlot(ownSlot_, own_);
    WriteHeader();
    return true;
}

bool TTsrLockFile::AcquireTableLock(int held, int wanted, bool wait) {
    if (!IsRegistered()) throw ETsrEngine(tsr_reason::InvalidConnectionId, "");
    FileLockGuard g(*this);
    bool granted = TryGrant(held, wanted);
    if (!granted && wait) {
        const bool upgrade = wanted == LockWrite && held == LockRead;
        // The wait is put into the slot as well as the header, so that a recount during the wait
        // keeps it.
        own_.WaitLock = uint8_t(wanted);
        WriteSlot(ownSlot_, own_);
        ++header_.Waiting;
        if (upgrade) ++header_.UpgradeWaiting;
        WriteHeader();
        for (int round = 0; round < tableLockRounds_ && !granted; ++round) {
            // The file lock must be free during the pause, or the holder could never release its
            // table lock. Taking it again reads the header and the own slot afresh, and the
            // guard's depth stays balanced.
            ReleaseFileLock();
            Pause(kRetryMs);
            TakeFileLock();
            granted = TryGrant(held, wanted);
        }
        // Dead holders are looked for once, after all rounds have passed, so a lock left by a
        // vanished connection costs the full wait before it is granted.
        if (!granted && RemoveDeadConnections()) granted = TryGrant(held, wanted);
        // The wait mark is removed whether or not the lock was granted.
        own_.WaitLock = LockNone;
        WriteSlot(ownSlot_, own_);
        if (header_.Waiting > 0) --header_.Waiting;
        if (upgrade && header_.UpgradeWaiting > 0) --header_.UpgradeWaiting;
        WriteHeader();
    }
    // On failure held_ keeps its value: a connection whose upgrade failed still has its read lock.
    if (granted) held_ = wanted;
    return granted;
}

void TTsrLockFile::ReleaseTableLock(int held, int newKind) {
    if (!IsRegistered()) return;
    FileLockGuard g(*this);
    if (held == LockRead && header_.LockState > 0) --header_.LockState;
    if (held == LockWrite) {
        header_.LockState = 0;
        // Each release of a write lock counts as a change. If the counter goes from 7 to 8, this
        // connection's snapshot becomes 8 too, while one that still has 7 sees the table as
        // changed.
        ++header_.ModCounter;
        snapshot_ = header_.ModCounter;
    }
    own_.TableLock = LockNone;
    // Going from write to read happens under the same file lock, so no other writer can come in
    // between.
    if (newKind == LockRead && header_.LockState != -1) {
        ++header_.LockState;
        own_.TableLock = LockRead;
    }
    WriteSlot(ownSlot_, own_);
    WriteHeader();
    held_ = own_.TableLock;
}

bool TTsrLockFile::TableChanged() {
    // Taking the guard is what reads the counter from the file; header_ alone could be out of
    // date.
    FileLockGuard g(*this);
    return header_.ModCounter != snapshot_;
}

void TTsrLockFile::TakeSnapshot() {
    FileLockGuard g(*this);
    snapshot_ = header_.ModCounter;
}

uint64_t TTsrLockFile::ModificationCounter() {
    FileLockGuard g(*this);
    return header_.ModCounter;
}

// ---- record locks ------------------------------------------------------------

bool TTsrLockFile::AcquireRecordLock(int32_t record) {
    if (!IsRegistered()) throw ETsrEngine(tsr_reason::InvalidConnectionId, "");
    FileLockGuard g(*this);
    // Taking the same record again only raises the count; as many releases are then needed.
    if (recordLockDepth_ > 0 && own_.RecordLock == record) {
        ++recordLockDepth_;
        return true;
    }
    auto heldByOther = [&] {
        for (int i = 0; i < header_.SlotCount; ++i)
            if (i != ownSlot_) {
                Slot s = ReadSlot(i);
                if (s.Used() && s.RecordLock == record) return true;
            }
        return false;
    };
    bool free = !heldByOther();
    // A record lock is not waited for at length: there is one more look after 5 ms, with the file
    // lock free so that the holder can let go, then one after removing dead connections.
    if (!free) {
        ReleaseFileLock();
        Pause(kRetryMs);
        TakeFileLock();
        free = !heldByOther();
    }
    if (!free && RemoveDeadConnections()) free = !heldByOther();
    if (!free) return false;
    // The slot has room for one record number, so locking a different record replaces the former
    // one and the count starts again at 1.
    own_.RecordLock = record;
    WriteSlot(ownSlot_, own_);
    recordLockDepth_ = 1;
    return true;
}

void TTsrLockFile::ReleaseRecordLock() {
    // Only the release that brings the count to 0 goes on to the file; the value 0 in the slot
    // means no record is locked.
    if (recordLockDepth_ == 0 || --recordLockDepth_ > 0 || !IsRegistered()) return;
    FileLockGuard g(*this);
    own_.RecordLock = 0;
    WriteSlot(ownSlot_, own_);
}

void TTsrLockFile::RenumberRecordLocks(int32_t oldNumber, int32_t newNumber) {
    // A record lock follows its record to a new number, whichever connection holds it. The others
    // learn of it when they next take the file lock and read their slot.
    FileLockGuard g(*this);
    for (int i = 0; i < header_.SlotCount; ++i) {
        Slot s = ReadSlot(i);
        if (!s.Used() || s.RecordLock != oldNumber) continue;
        s.RecordLock = newNumber;
        // WriteSlot writes the liveness mark: a used slot carries it anyway.
        WriteSlot(i, s);
        // The memory copy has to follow, or the next write of the own slot would bring back the
        // old number.
        if (i == ownSlot_) own_.RecordLock = newNumber;
    }
}

// ---- moves, index count, users -------------------------------------------------

void TTsrLockFile::LogMove(int32_t oldNumber, int32_t newNumber) {
    FileLockGuard g(*this);
    uint8_t b[kMoveRecordSize];
    // The new number comes first in the file, then the old one; NextMove reads them in that order.
    le::put32(b, uint32_t(newNumber));
    le::put32(b + 4, uint32_t(oldNumber));
    try {
        const uint64_t end = move_.Size();
        move_.WriteAt(end, b, kMoveRecordSize);
        // The position moves behind the new entry, so NextMove does not report this connection's
        // own move back to it.
        movePos_ = int64_t(end) + kMoveRecordSize;
    } catch (const EInOutError&) {
        RaiseIo(tsr_reason::WriteFileError, movePath_);
    }
}

bool TTsrLockFile::NextMove(int32_t& newNumber, int32_t& oldNumber) {
    uint8_t b[kMoveRecordSize];
    try {
        // An incomplete entry at the end counts as none. The position stays where it is, so a
        // later call reads the entry once it is complete.
        if (move_.ReadAt(uint64_t(movePos_), b, kMoveRecordSize) < size_t(kMoveRecordSize)) return false;
    } catch (const EInOutError&) {
        RaiseIo(tsr_reason::ReadFileError, movePath_);
    }
    newNumber = le::getI32(b);
    oldNumber = le::getI32(b + 4);
    movePos_ += kMoveRecordSize;
    return true;
}

void TTsrLockFile::SetIndexCount(int count) {
    FileLockGuard g(*this);
    // The header field has 16 bits, so the count must fit into that range.
    header_.IndexCount = int16_t(count);
    WriteHeader();
}

int TTsrLockFile::IndexCount() {
    FileLockGuard g(*this);
    return header_.IndexCount;
}

std::vector<TTsrLockUser> TTsrLockFile::Users() {
    // The list is taken under one file lock and so belongs to a single moment. Liveness is not
    // tested here: a vanished connection stays listed until RemoveDeadConnections frees its slot.
    FileLockGuard g(*this);
    std::vector<TTsrLockUser> users;
    for (int i = 0; i < header_.SlotCount; ++i) {
        Slot s = ReadSlot(i);
        if (!s.Used()) continue;
        users.push_back(TTsrLockUser{i, s.Id, s.Name, s.TableLock, s.WaitLock, s.RecordLock});
    }
    return users;
}

}  // namespace traxel
