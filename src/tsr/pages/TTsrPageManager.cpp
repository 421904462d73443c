/*
 * Keeps file contents in memory as tiles, shared by the handles opened on the same file, and
 * writes changed tiles back when a storage is flushed. A load takes a buffer from a pool or the
 * heap, fills it from the file and links it into the hash table of its storage; a change also puts
 * it on the dirty list. A dropped tile goes to the pool of its size for reuse and still counts as
 * used cache, until trimming frees it. The tile services rely on the caller holding the lock, and
 * a tile they return is protected from trimming only once it is pinned or dirty.
 */
#include "tsr/pages/TTsrPageManager.h"

#include <algorithm>
#include <cstring>

namespace traxel {

namespace {
constexpr int64_t kMinBuckets = 64;
// Trimming aims below the limit so that the next loads do not trim again.
constexpr double kTrimTarget = 0.7;
// A run read ahead takes at most this part of the cache limit.
constexpr int64_t kReadAheadShareOfLimit = 8;

// Rounds up: 8193 bytes in pages of 8192 make 2 pages.
int64_t PagesFor(int64_t bytes, int64_t pageSize) { return (bytes + pageSize - 1) / pageSize; }
}  // namespace

TTsrPageManager& TTsrPageManager::Instance() {
    static TTsrPageManager instance;
    return instance;
}

TTsrPageManager::TTsrPageManager() = default;

TTsrPageManager::~TTsrPageManager() {
    for (auto& s : storages_) {
        if (!s) continue;
        for (TTsrStoragePage* head : s->Buckets)
            for (TTsrStoragePage* t = head; t;) {
                // The link is read before the tile that holds it is deleted.
                TTsrStoragePage* next = t->NextInHash;
                delete t;
                t = next;
            }
    }
    for (auto& pool : pools_)
        for (TTsrStoragePage* t : pool) delete t;
}

void TTsrPageManager::Log(int level, const std::string& message) {
    if (log_) log_(level, "Page Manager", message);
}

void TTsrPageManager::Raise(const std::string& context, const std::string& detail) {
    // Logged before throwing, so the failure is on record even if a caller swallows the exception.
    Log(LogError, context + ": " + detail);
    throw ETsrPageManager(context, detail);
}

// ---- file systems ----------------------------------------------------------

void TTsrPageManager::RegisterFileSystem(const std::string& name, TfsFileSystem* fileSystem) {
    CriticalSectionGuard g(cs_);
    // The count starts at 0 because registering takes no reference; each successful
    // AcquireFileSystem needs its own release.
    fileSystems_.push_back(TTsrFileSystemEntry{name, fileSystem, 0});
}

TfsFileSystem* TTsrPageManager::AcquireFileSystem(const std::string& name) {
    CriticalSectionGuard g(cs_);
    for (auto& e : fileSystems_)
        if (e.Name == name) {
            ++e.RefCount;
            return e.FileSystem;
        }
    return nullptr;
}

void TTsrPageManager::ReleaseFileSystem(TfsFileSystem* fileSystem) {
    CriticalSectionGuard g(cs_);
    auto it = std::find_if(fileSystems_.begin(), fileSystems_.end(),
                           [&](const TTsrFileSystemEntry& e) { return e.FileSystem == fileSystem; });
    if (it == fileSystems_.end())
        Raise("Releasing file system",
              "File system \"" + (fileSystem ? fileSystem->GetRootPath() : std::string()) + "\" not fond");
    // The test also covers an entry that was registered but never acquired: its count goes from 0
    // to -1, and it is removed and closed as well. The entry goes before Close runs, so an
    // exception from Close does not leave it behind.
    if (--it->RefCount <= 0) {
        fileSystems_.erase(it);
        fileSystem->Close();
    }
}

// ---- storages --------------------------------------------------------------

TTsrStorage& TTsrPageManager::Storage(int id) {
    // Ids start at 1, which leaves 0 free to mean no storage. The returned reference survives
    // growth of the list, because the list holds pointers, but it ends with the last
    // ReleaseStorage.
    if (id < 1 || size_t(id) > storages_.size() || !storages_[size_t(id - 1)])
        throw ETsrPageManager("Storage", "Invalid storage id " + std::to_string(id));
    return *storages_[size_t(id - 1)];
}

int TTsrPageManager::AddStorage(std::unique_ptr<TTsrStorage> storage) {
    const int64_t pageCount = storage->StoragePageCount;
    // The bucket count is fixed here for the life of the storage: 5000 pages give 500 buckets, 100
    // pages give the minimum of 64. A file that grows later only gets longer chains.
    storage->Buckets.assign(size_t(std::max(kMinBuckets, pageCount / 10)), nullptr);
    // The highest free slot is reused first, so an id may name a different file after its storage
    // was released.
    for (size_t i = storages_.size(); i-- > 0;)
        if (!storages_[i]) {
            storages_[i] = std::move(storage);
            return int(i) + 1;
        }
    storages_.push_back(std::move(storage));
    return int(storages_.size());
}

int TTsrPageManager::OpenStorage(TfsFileSystem* fs, const std::string& name, bool readOnly, bool exclusive) {
    CriticalSectionGuard g(cs_);
    const std::string identity = fs->FileIdentity(name);
    for (size_t i = 0; i < storages_.size(); ++i) {
        TTsrStorage* s = storages_[i].get();
        // Sharing goes by identity, not by the name given, so two spellings with one identity
        // reach the same tiles. A later opener joins the storage with the handle and mode of the
        // first; its own readOnly and exclusive arguments have no effect.
        if (s && s->FileSystem == fs && s->Identity == identity) {
            ++s->RefCount;
            return int(i) + 1;
        }
    }
    // Looking for the file first lets a missing file raise a different exception from one that
    // exists but cannot be opened.
    TfsFindFileRec rec;
    const bool found = fs->FindFirst(name, 0, rec);
    fs->FindClose(rec);
    if (!found) {
        Log(LogError, "Storage \"" + name + "\" not found");
        throw ETsrPMStorageNotFound("Storage \"" + name + "\" not found");
    }
    const uint32_t mode = (readOnly ? fs_mode::ReadOnly : fs_mode::ReadWrite) |
                          (exclusive ? fs_mode::ShareExclusive : fs_mode::ShareDenyNone);
    TfsHandle h = fs->FileOpen(name, mode);
    if (h < 0) {
        std::string msg = "Cannot open storage \"" + name + "\": " + FsErrorText(fs->GetLastError());
        Log(LogError, msg);
        throw ETsrPMStorageAccessDenied(msg);
    }
    auto s = std::make_unique<TTsrStorage>();
    s->Name = name;
    s->Identity = identity;
    s->FileSystem = fs;
    s->ReadOnly = readOnly;
    s->Exclusive = exclusive;
    s->Handle = h;
    // A negative size from the file system counts as an empty file.
    s->StoragePageCount = PagesFor(std::max<int64_t>(fs->FileSize(h), 0), fs->GetPageSize());
    s->RefCount = 1;
    int id = AddStorage(std::move(s));
    Log(LogInfo, "Storage \"" + name + "\" opened.");
    return id;
}

int TTsrPageManager::CreateStorage(TfsFileSystem* fs, const std::string& name) {
    CriticalSectionGuard g(cs_);
    TfsHandle h = fs->FileCreate(name);
    if (h <= 0) Raise("Cannot create storage " + name, "Error " + std::to_string(fs->GetLastError()));
    auto s = std::make_unique<TTsrStorage>();
    s->Name = name;
    s->Identity = fs->FileIdentity(name);
    s->FileSystem = fs;
    s->Handle = h;
    s->RefCount = 1;
    const size_t slots = storages_.size();
    int id = AddStorage(std::move(s));
    // The list grows only when no freed slot was available, so reusing a slot logs nothing.
    if (storages_.size() > slots) Log(LogWarning, "There are " + std::to_string(storages_.size()) + " open storages");
    return id;
}

void TTsrPageManager::ReleaseStorage(int id) {
    CriticalSectionGuard g(cs_);
    TTsrStorage& s = Storage(id);
    // The last release writes nothing. Changes that must reach the file have to be flushed before
    // it.
    if (--s.RefCount > 0) return;
    ForEachTile(s, [&](TTsrStoragePage* t) {
        if (t->PinCount > 0) {
            // A site still holds it: detach it; it goes to its pool when the
            // site lets go, and the site's next access fails cleanly.
            RemoveFromHash(*t);
            t->TileState = TTsrStoragePage::kInvalid;
            // Must follow RemoveFromHash, which finds the storage through this id. With id 0, a
            // later ReturnToPool skips the hash and dirty list of a storage that is gone, or whose
            // id now belongs to another file.
            t->StorageId = 0;
            t->NextDirty = nullptr;
        } else {
            ReturnToPool(t);
        }
    });
    s.DirtyList = nullptr;
    s.FileSystem->FileClose(s.Handle);
    // The slot is emptied last, because returning the tiles above still looks the storage up by
    // id.
    storages_[size_t(id - 1)].reset();
}

void TTsrPageManager::ReopenStorage(int id) {
    CriticalSectionGuard g(cs_);
    TTsrStorage& s = Storage(id);
    // The old handle is closed first, since an exclusive one could block the new open. The id, the
    // reference count and the cached tiles stay as they are; only the handle and its mode change.
    s.FileSystem->FileClose(s.Handle);
    s.Handle = s.FileSystem->FileOpen(s.Name, fs_mode::ReadWrite | fs_mode::ShareDenyNone);
    if (s.Handle < 0) {
        std::string msg = "Cannot open storage \"" + s.Name + "\": " + FsErrorText(s.FileSystem->GetLastError());
        Log(LogError, msg);
        throw ETsrPMStorageAccessDenied(msg);
    }
    s.ReadOnly = false;
    s.Exclusive = false;
}

// ---- cache size --------------------------------------------------------------

void TTsrPageManager::AddCacheSize(int64_t kb) {
    CriticalSectionGuard g(cs_);
    cacheLimit_ += kb * 1024;
}

void TTsrPageManager::RemoveCacheSize(int64_t kb) {
    CriticalSectionGuard g(cs_);
    // Clamped at zero, so removing more than was added does not make the limit negative.
    cacheLimit_ = std::max<int64_t>(0, cacheLimit_ - kb * 1024);
    EnforceCacheLimit();
}

size_t TTsrPageManager::PooledCount() const {
    size_t n = 0;
    for (const auto& pool : pools_) n += pool.size();
    return n;
}

void TTsrPageManager::EnforceCacheLimit() {
    // Works in two stages. Freeing pooled buffers comes first because it costs no cached content;
    // only if that is not enough does Recount move the clean, unpinned tiles into the pools for a
    // second trim. Dirty and pinned tiles survive both, so the use can stay above the limit, and
    // that is logged rather than raised.
    if (cacheUsed_ >= cacheLimit_) TrimPools();
    if (cacheUsed_ >= cacheLimit_) {
        Recount();
        TrimPools();
    }
    if (cacheUsed_ > cacheLimit_)
        Log(LogWarning, "Cache size is over limit (" + std::to_string(cacheLimit_) + ") but cannot be reduced");
}

void TTsrPageManager::TrimPools() {
    // With a limit of 1000 bytes, trimming goes on until the use is below 700. With a limit of 0
    // the condition stays true, and the loop ends when the pools are empty.
    while (double(cacheUsed_) >= kTrimTarget * double(cacheLimit_)) {
        auto fullest = std::max_element(pools_.begin(), pools_.end(),
                                        [](const auto& a, const auto& b) { return a.size() < b.size(); });
        if (fullest == pools_.end() || fullest->empty()) return;
        // Free the upper half of the fullest class (at least one buffer).
        const size_t keep = fullest->size() / 2;
        // Of 5 buffers the first 2 stay and 3 are freed; a single buffer is freed, so each round
        // makes progress.
        for (size_t i = keep; i < fullest->size(); ++i) {
            cacheUsed_ -= (*fullest)[i]->BufferSize;
            delete (*fullest)[i];
        }
        fullest->resize(keep);
    }
}

void TTsrPageManager::Recount() {
    int64_t used = 0;
    for (auto& s : storages_) {
        if (!s) continue;
        ForEachTile(*s, [&](TTsrStoragePage* t) {
            // A tile moved to a pool here is not added yet, because the loop over the pools below
            // counts it.
            if (!t->IsDirty() && t->PinCount == 0) ReturnToPool(t);
            else used += t->BufferSize;
        });
    }
    for (const auto& pool : pools_)
        for (const TTsrStoragePage* t : pool) used += t->BufferSize;
    cacheUsed_ = used;
}

template <typename F>
void TTsrPageManager::ForEachTile(TTsrStorage& storage, F f) {
    // The tiles are collected before the first call, because f may unlink a tile and clear the
    // link that a direct walk would follow next.
    std::vector<TTsrStoragePage*> tiles;
    for (TTsrStoragePage* head : storage.Buckets)
        for (TTsrStoragePage* t = head; t; t = t->NextInHash) tiles.push_back(t);
    for (TTsrStoragePage* t : tiles) f(t);
}

// ---- tiles -------------------------------------------------------------------

TTsrStoragePage* TTsrPageManager::TakeBuffer(int32_t bytes) {
    const size_t cls = size_t(bytes / kFsPageSize);
    if (cls < pools_.size() && !pools_[cls].empty()) {
        // The buffer still holds the bytes of its former tile. The cache use does not change,
        // since pooled buffers are already counted in it.
        TTsrStoragePage* t = pools_[cls].back();
        pools_[cls].pop_back();
        return t;
    }
    auto* t = new TTsrStoragePage;
    // Every user of a new buffer fills it (a read, or zeros for a new tile).
    t->Data = std::make_unique_for_overwrite<uint8_t[]>(size_t(bytes));
    t->BufferSize = bytes;
    cacheUsed_ += bytes;
    return t;
}

TTsrStoragePage* TTsrPageManager::FindTile(TTsrStorage& storage, int64_t firstPage) {
    // Null means not cached. A tile that is found may still be marked invalid, so the caller has
    // to look at its state before using the bytes.
    TTsrStoragePage* t = storage.Buckets[size_t(firstPage % int64_t(storage.Buckets.size()))];
    while (t && t->FirstPage != firstPage) t = t->NextInHash;
    return t;
}

namespace {
void InsertIntoHash(TTsrStorage& s, TTsrStoragePage* t) {
    // No check for an existing tile with the same first page is made, so callers look it up first;
    // the newer of two would hide the other.
    TTsrStoragePage*& head = s.Buckets[size_t(t->FirstPage % int64_t(s.Buckets.size()))];
    t->NextInHash = head;
    head = t;
    t->InHash = true;
}

// Reads a tile's bytes; a tile reaching past the end of the file reads the
// rest as zeros. False when the file system reports a failure.
bool ReadTileBytes(TTsrStorage& s, TTsrStoragePage& t, int32_t from) {
    // A nonzero start reads only the tail, which is how EnlargeTile keeps the bytes it already
    // has.
    const int64_t pageSize = s.FileSystem->GetPageSize();
    int32_t n = s.FileSystem->FileRead(s.Handle, t.Data.get() + from, t.BufferSize - from,
                                       t.FirstPage * pageSize + from);
    if (n < 0) return false;
    std::memset(t.Data.get() + from + n, 0, size_t(t.BufferSize - from - n));
    return true;
}
}  // namespace

// How many tiles a load may take in one read: the tile itself and the
// following ones up to `ahead`, as long as they lie inside the file, are not
// cached already, and the run stays within an eighth of the cache limit.
int TTsrPageManager::ReadAheadRoom(TTsrStorage& s, int64_t firstPage, int32_t bytes, int ahead) {
    const int64_t pagesPerTile = std::max<int64_t>(1, bytes / s.FileSystem->GetPageSize());
    // With a limit of 8 MB and tiles of 8192 bytes the share is 128 tiles, so a request for 15
    // ahead gives 16. With a limit of 64 KB the share is 1, and just the requested tile is read.
    // The lower bound of 1 lets a load go on even when the limit is 0.
    const int64_t share = cacheLimit_ / kReadAheadShareOfLimit / bytes;
    const int limit = int(std::clamp<int64_t>(share, 1, int64_t(ahead) + 1));
    int n = 1;
    while (n < limit) {
        const int64_t next = firstPage + n * pagesPerTile;
        // The run ends at the first cached tile instead of skipping it: one read needs consecutive
        // pages, and a second copy would hide the cached one, which may hold unsaved changes.
        if (next >= s.StoragePageCount || FindTile(s, next)) break;
        ++n;
    }
    return n;
}

// Reads consecutive tiles of one size with one file-system call, straight
// into their buffers; a run that reaches past the end of the file reads the
// rest as zeros.
bool TTsrPageManager::ReadTileRun(TTsrStorage& s, TTsrStoragePage* const* tiles, int count) {
    const int32_t bytes = tiles[0]->BufferSize;
    std::vector<IoSlice> slices(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) slices[size_t(i)] = IoSlice{tiles[i]->Data.get(), size_t(bytes)};
    const int64_t pageSize = s.FileSystem->GetPageSize();
    int32_t n = s.FileSystem->FileReadScatter(s.Handle, slices.data(), count, tiles[0]->FirstPage * pageSize);
    if (n < 0) return false;
    // Shares the byte count out in order. If 10000 bytes arrive for three tiles of 8192, the first
    // is full, the second gets 1808 and zeros, and the third is all zeros.
    for (int i = 0; i < count; ++i) {
        const int32_t here = std::min(n, bytes);
        std::memset(tiles[i]->Data.get() + here, 0, size_t(bytes - here));
        n -= here;
    }
    return true;
}

TTsrStoragePage* TTsrPageManager::LoadTile(int storageId, int64_t firstPage, int32_t bytes, int ahead) {
    // Runs before the new tiles exist. The returned tile is clean and unpinned, so the next load
    // or new tile may trim it away; a caller pins it before asking for another. The caller has
    // also checked that the tile is not cached.
    EnforceCacheLimit();
    TTsrStorage& s = Storage(storageId);
    const int count = ahead > 0 ? ReadAheadRoom(s, firstPage, bytes, ahead) : 1;
    const int64_t pagesPerTile = std::max<int64_t>(1, bytes / s.FileSystem->GetPageSize());
    std::vector<TTsrStoragePage*> tiles;
    tiles.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        TTsrStoragePage* t = TakeBuffer(bytes);
        t->StorageId = storageId;
        // Tiles of 16384 bytes over 8192-byte pages, starting at page 10, begin at pages 10, 12
        // and 14.
        t->FirstPage = firstPage + i * pagesPerTile;
        t->TileState = TTsrStoragePage::kClean;
        t->PinCount = 0;
        tiles.push_back(t);
    }
    bool ok = false;
    try {
        ok = count == 1 ? ReadTileBytes(s, *tiles[0], 0) : ReadTileRun(s, tiles.data(), count);
    } catch (...) {
        // These tiles are not in the hash table yet, so returning them only resets them and keeps
        // their buffers for reuse.
        for (TTsrStoragePage* t : tiles) ReturnToPool(t);
        throw;
    }
    if (!ok) {
        for (TTsrStoragePage* t : tiles) ReturnToPool(t);
        Raise("Loading tile", "Cannot read tile from storage");
    }
    // Linked only after the read succeeded, so a lookup cannot find a tile with stale or partial
    // bytes.
    for (TTsrStoragePage* t : tiles) InsertIntoHash(s, t);
    return tiles[0];
}

TTsrStoragePage* TTsrPageManager::NewTile(int storageId, int64_t firstPage, int32_t bytes) {
    EnforceCacheLimit();
    TTsrStorage& s = Storage(storageId);
    TTsrStoragePage* t = TakeBuffer(bytes);
    // Needed because a buffer from a pool still carries the bytes of its former tile.
    std::memset(t->Data.get(), 0, size_t(bytes));
    t->StorageId = storageId;
    t->FirstPage = firstPage;
    t->TileState = TTsrStoragePage::kClean;
    t->PinCount = 0;
    InsertIntoHash(s, t);
    // The count grows at once, while the file itself grows at the next flush. A tile of 16384
    // bytes at page 10 raises a smaller count to 12. The tile starts clean, so its content is
    // written only after MarkDirty.
    s.StoragePageCount = std::max(s.StoragePageCount, firstPage + bytes / s.FileSystem->GetPageSize());
    return t;
}

void TTsrPageManager::ReloadTile(TTsrStoragePage& tile, const char* context) {
    TTsrStorage& s = Storage(tile.StorageId);
    // Reads into the existing buffer, so pointers held by those who pinned the tile stay good. The
    // tile must already be off the dirty list, because the state is set to clean without unlinking
    // it.
    if (!ReadTileBytes(s, tile, 0)) Raise(context, "Cannot read tile from storage");
    tile.TileState = TTsrStoragePage::kClean;
}

void TTsrPageManager::EnlargeTile(TTsrStoragePage& tile, int32_t bytes) {
    TTsrStorage& s = Storage(tile.StorageId);
    auto data = std::make_unique<uint8_t[]>(size_t(bytes));
    // The old bytes are copied, not read again, so unsaved changes in them survive. The buffer
    // moves, which makes earlier pointers into Data invalid. Growing from 8192 to 16384 adds 8192
    // to the cache use and reads only from offset 8192.
    std::memcpy(data.get(), tile.Data.get(), size_t(tile.BufferSize));
    const int32_t old = tile.BufferSize;
    tile.Data = std::move(data);
    tile.BufferSize = bytes;
    cacheUsed_ += bytes - old;
    if (!ReadTileBytes(s, tile, old)) Raise("Loading tile", "Cannot read tile from storage");
}

void TTsrPageManager::RemoveFromHash(TTsrStoragePage& tile) {
    if (!tile.InHash) return;
    TTsrStorage& s = Storage(tile.StorageId);
    // Walking the links rather than the tiles lets the head and a later tile be removed in the
    // same way.
    TTsrStoragePage** link = &s.Buckets[size_t(tile.FirstPage % int64_t(s.Buckets.size()))];
    while (*link && *link != &tile) link = &(*link)->NextInHash;
    if (*link) *link = tile.NextInHash;
    tile.NextInHash = nullptr;
    tile.InHash = false;
}

void TTsrPageManager::ReturnToPool(TTsrStoragePage* tile) {
    // Unlinking comes before the fields are reset, because it needs the storage id, the first page
    // and the dirty state. Unsaved changes are dropped, not written. A tile with id 0 was detached
    // earlier and has nothing to unlink.
    if (tile->StorageId != 0) {
        TTsrStorage& s = Storage(tile->StorageId);
        if (tile->IsDirty()) RemoveFromDirtyList(s, *tile);
        RemoveFromHash(*tile);
    }
    tile->TileState = TTsrStoragePage::kClean;
    tile->StorageId = 0;
    tile->PinCount = 0;
    tile->NextDirty = nullptr;
    const size_t cls = size_t(tile->BufferSize / kFsPageSize);
    // The pools grow on demand: a buffer of 65536 bytes is class 8 and needs 9 pools.
    if (pools_.size() <= cls) pools_.resize(cls + 1);
    pools_[cls].push_back(tile);
}

void TTsrPageManager::MarkDirty(TTsrStoragePage& tile, int ownerId) {
    // A tile that is already dirty is on the list, and linking it again would break the chain. The
    // owner id must be above 0, because that is how a dirty tile is recognized.
    if (!tile.IsDirty()) {
        TTsrStorage& s = Storage(tile.StorageId);
        tile.NextDirty = s.DirtyList;
        s.DirtyList = &tile;
    }
    tile.TileState = ownerId;
}

void TTsrPageManager::RemoveFromDirtyList(TTsrStorage& storage, TTsrStoragePage& tile) {
    TTsrStoragePage** link = &storage.DirtyList;
    while (*link && *link != &tile) link = &(*link)->NextDirty;
    // A tile that is not on the list leaves the chain unchanged.
    if (*link) *link = tile.NextDirty;
    tile.NextDirty = nullptr;
}

// ---- whole-storage operations ---------------------------------------------

int64_t TTsrPageManager::RecomputePageCount(int id) {
    TTsrStorage& s = Storage(id);
    // Takes the size from the file, so pages that NewTile added but no flush has written yet drop
    // out of the count.
    const int64_t size = s.FileSystem->FileSize(s.Handle);
    s.StoragePageCount = PagesFor(std::max<int64_t>(size, 0), s.FileSystem->GetPageSize());
    return s.StoragePageCount;
}

void TTsrPageManager::FlushStorage(int id) {
    CriticalSectionGuard g(cs_);
    TTsrStorage& s = Storage(id);
    const int64_t pageSize = s.FileSystem->GetPageSize();
    // The length is set before the tiles are written. This is also where an earlier
    // TruncateStorage, which changes only the count in memory, reaches the file.
    if (!s.ReadOnly) s.FileSystem->SetFileSize(s.Handle, s.StoragePageCount * pageSize);
    for (TTsrStoragePage* t = s.DirtyList; t;) {
        TTsrStoragePage* next = t->NextDirty;
        if (t->IsDirty() && t->BufferSize >= s.TileSize) {
            int32_t n = s.FileSystem->FileWrite(s.Handle, t->Data.get(), t->BufferSize, t->FirstPage * pageSize);
            // A short write counts as a failure too. The tile is still at the head of the dirty
            // list and still dirty at this point.
            if (n != t->BufferSize) Raise("Saving tile", "Cannot write tile to storage");
        }
        // Written tiles leave the list one by one, so a failure above keeps
        // the rest dirty for another try.
        s.DirtyList = next;
        t->NextDirty = nullptr;
        if (t->IsDirty()) t->TileState = TTsrStoragePage::kClean;
        t = next;
    }
}

void TTsrPageManager::InvalidateAllTiles(int id) {
    TTsrStorage& s = Storage(id);
    ForEachTile(s, [&](TTsrStoragePage* t) {
        // A pinned tile stays in the hash table and keeps its buffer, so its holders' pointers
        // remain good; the mark tells them to reload. Unsaved changes are lost either way. No lock
        // is taken here, so callers must hold it.
        if (t->PinCount > 0) {
            if (t->IsDirty()) RemoveFromDirtyList(s, *t);
            t->TileState = TTsrStoragePage::kInvalid;
        } else {
            ReturnToPool(t);
        }
    });
}

void TTsrPageManager::InvalidateStorage(int id) {
    CriticalSectionGuard g(cs_);
    InvalidateAllTiles(id);
    RecomputePageCount(id);
}

void TTsrPageManager::DiscardStorage(int id) {
    CriticalSectionGuard g(cs_);
    TTsrStorage& s = Storage(id);
    // Only changed tiles are visited; clean ones still match the file and stay cached.
    for (TTsrStoragePage* t = s.DirtyList; t;) {
        TTsrStoragePage* next = t->NextDirty;
        t->NextDirty = nullptr;
        s.DirtyList = next;
        if (t->PinCount > 0) {
            t->TileState = TTsrStoragePage::kInvalid;
        } else {
            // Set before the return to the pool, because the tile is already unlinked and
            // ReturnToPool would otherwise search the dirty list for it.
            t->TileState = TTsrStoragePage::kClean;
            ReturnToPool(t);
        }
        t = next;
    }
    // Undoes the growth of the count by new tiles that were never flushed.
    RecomputePageCount(id);
}

void TTsrPageManager::TruncateStorage(int id, int64_t newPageCount) {
    CriticalSectionGuard g(cs_);
    TTsrStorage& s = Storage(id);
    if (newPageCount == s.StoragePageCount) return;
    s.StoragePageCount = newPageCount;
    ForEachTile(s, [&](TTsrStoragePage* t) {
        // A tile that starts before the new end is kept whole: with a new count of 5, a two-page
        // tile starting at page 4 stays, including its page 5.
        if (t->FirstPage < newPageCount) return;
        if (t->PinCount == 0 && !t->IsDirty()) {
            ReturnToPool(t);
        } else {
            // Taken off the list so that a later flush does not write the tile behind the new end
            // and make the file grow again.
            if (t->IsDirty()) RemoveFromDirtyList(s, *t);
            t->TileState = TTsrStoragePage::kInvalid;
        }
    });
}

}  // namespace traxel
