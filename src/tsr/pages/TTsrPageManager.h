#pragma once
// The process-wide page cache of the engine. Every table file (data, memo,
// BLOB, index) is a storage; its content is cached in tiles, each a run of
// file-system pages. Users hold a TTsrClientStorage per file and
// TTsrStoragePageSite cursors on logical pages (see TTsrClientStorage.h).
//
// One critical section guards the storage list, the hash tables, the dirty
// lists, the pools and CacheUsed. Reading and writing bytes inside a pinned
// tile does not take it: a pinned tile is never returned to a pool.
// Consistency across processes is the callers' business: they Invalidate
// after another process changed a file and Flush before giving up their lock.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/TCriticalSection.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/fs/TfsFileSystem.h"

namespace traxel {

class TTsrPageManager;

// A tile: buffer mirroring a run of file-system pages of one storage.
struct TTsrStoragePage {
    static constexpr int kClean = 0;
    static constexpr int kInvalid = -1;  // must be reloaded before use

    std::unique_ptr<uint8_t[]> Data;
    int32_t BufferSize = 0;  // bytes
    int TileState = kClean;  // > 0: dirty, the id of the storage that changed it
    int StorageId = 0;
    int64_t FirstPage = 0;  // first file-system page of the tile
    TTsrStoragePage* NextInHash = nullptr;
    int PinCount = 0;
    TTsrStoragePage* NextDirty = nullptr;
    bool InHash = false;

    bool IsDirty() const { return TileState > 0; }
};

// One open file of the cache.
struct TTsrStorage {
    std::string Name;      // as given by the opener
    std::string Identity;  // the file system's sharing key
    TfsFileSystem* FileSystem = nullptr;
    bool ReadOnly = false;
    bool Exclusive = false;
    TfsHandle Handle = -1;
    int64_t StoragePageCount = 0;  // file size in file-system pages, rounded up
    int32_t TileSize = 0;          // bytes; 0 until a client fixes it
    int RefCount = 0;
    std::vector<TTsrStoragePage*> Buckets;
    TTsrStoragePage* DirtyList = nullptr;
};

struct TTsrFileSystemEntry {
    std::string Name;
    TfsFileSystem* FileSystem = nullptr;
    int RefCount = 0;
};

class TTsrPageManager {
public:
    enum LogLevel { LogInfo = 1, LogWarning = 2, LogError = 3 };
    using LogSink = std::function<void(int level, const std::string& category, const std::string& message)>;

    // The one instance of the process, created on first use.
    static TTsrPageManager& Instance();

    TTsrPageManager();
    ~TTsrPageManager();
    TTsrPageManager(const TTsrPageManager&) = delete;
    TTsrPageManager& operator=(const TTsrPageManager&) = delete;

    // File-system registry (database location -> file system). The registry
    // does not own the file systems; ReleaseFileSystem calls Close on the
    // last release and the entry goes.
    void RegisterFileSystem(const std::string& name, TfsFileSystem* fileSystem);
    TfsFileSystem* AcquireFileSystem(const std::string& name);
    void ReleaseFileSystem(TfsFileSystem* fileSystem);

    int OpenStorage(TfsFileSystem* fileSystem, const std::string& name, bool readOnly, bool exclusive);
    int CreateStorage(TfsFileSystem* fileSystem, const std::string& name);
    void ReleaseStorage(int id);
    void ReopenStorage(int id);
    TTsrStorage& Storage(int id);

    void AddCacheSize(int64_t kb);
    void RemoveCacheSize(int64_t kb);
    int64_t CacheLimit() const { return cacheLimit_; }
    int64_t CacheUsed() const { return cacheUsed_; }
    size_t PooledCount() const;

    void SetLogSink(LogSink sink) { log_ = std::move(sink); }
    TCriticalSection& Lock() { return cs_; }

    // Tile services for client storages and sites (callers hold Lock()).
    TTsrStoragePage* FindTile(TTsrStorage& storage, int64_t firstPage);
    // Loads the tile at firstPage. With ahead > 0 it also loads up to that
    // many following tiles of the same size that are not cached yet, with
    // the same single read (a sequential scan then makes one file-system
    // call per run instead of one per tile); they enter the cache clean and
    // unpinned. The run is kept to an eighth of the cache limit, so that
    // reading ahead never pushes the cache far past its limit.
    TTsrStoragePage* LoadTile(int storageId, int64_t firstPage, int32_t bytes, int ahead = 0);
    TTsrStoragePage* NewTile(int storageId, int64_t firstPage, int32_t bytes);
    void ReloadTile(TTsrStoragePage& tile, const char* context);
    void EnlargeTile(TTsrStoragePage& tile, int32_t bytes);
    void RemoveFromHash(TTsrStoragePage& tile);
    void ReturnToPool(TTsrStoragePage* tile);
    void MarkDirty(TTsrStoragePage& tile, int ownerId);
    void RemoveFromDirtyList(TTsrStorage& storage, TTsrStoragePage& tile);
    void EnforceCacheLimit();

    // Whole-storage operations of TTsrClientStorage (take Lock()).
    void FlushStorage(int id);
    void InvalidateStorage(int id);
    void DiscardStorage(int id);
    void TruncateStorage(int id, int64_t newPageCount);
    void InvalidateAllTiles(int id);
    int64_t RecomputePageCount(int id);

    void Log(int level, const std::string& message);
    [[noreturn]] void Raise(const std::string& context, const std::string& detail);

private:
    int AddStorage(std::unique_ptr<TTsrStorage> storage);
    TTsrStoragePage* TakeBuffer(int32_t bytes);
    int ReadAheadRoom(TTsrStorage& storage, int64_t firstPage, int32_t bytes, int ahead);
    bool ReadTileRun(TTsrStorage& storage, TTsrStoragePage* const* tiles, int count);
    void TrimPools();
    void Recount();
    template <typename F>
    void ForEachTile(TTsrStorage& storage, F f);

    TCriticalSection cs_;
    std::vector<TTsrFileSystemEntry> fileSystems_;
    std::vector<std::unique_ptr<TTsrStorage>> storages_;  // id = index + 1; null = free slot
    std::vector<std::vector<TTsrStoragePage*>> pools_;   // by size class (bytes div 8192)
    int64_t cacheLimit_ = 0;
    int64_t cacheUsed_ = 0;
    LogSink log_;
};

}  // namespace traxel
