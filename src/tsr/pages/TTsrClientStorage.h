#pragma once
// A user's handle on one storage of the page cache, and the cursors
// (TTsrStoragePageSite) that point at logical pages of it.
//
// Geometry, with F the file-system page size (8192) and C the client's
// logical page size: a tile is the smallest run of file-system pages that
// holds whole logical pages, U = lcm(C, F) bytes (F when C divides F, C when
// F divides C: one file-system page of several logical pages, or one
// logical page of several file-system pages). Logical page n lies in the
// tile that starts at byte (n*C div U)*U, at offset (n*C) mod U. Sizes that
// are neither (12,288 bytes: two logical pages in three file-system pages)
// get tiles of their common multiple, so no page straddles two tiles and no
// two tiles share a file-system page.
#include <cstdint>
#include <memory>
#include <string>

#include "tsr/fs/TfsFileSystem.h"
#include "tsr/pages/TTsrPageManager.h"

namespace traxel {

class TTsrStoragePageSite;

// Where a logical page lies in the tiles of its storage.
struct TTsrTileSpan {
    int64_t PagesPerTile;  // file-system pages per tile
    int64_t TileStart;     // first file-system page of the tile
    int32_t TileBytes;
    int32_t Offset;        // of the logical page in the tile
};
// Raises ETsrPageManager for page sizes whose tiles would be too large.
TTsrTileSpan TileSpanOf(int64_t page, int64_t logicalPageSize, int64_t fsPageSize);
int64_t PagesPerTile(int64_t fsPageSize, int64_t tileSize);

class TTsrClientStorage {
public:
    TTsrClientStorage(TfsFileSystem* fileSystem, TTsrPageManager& pageManager = TTsrPageManager::Instance());
    ~TTsrClientStorage();
    TTsrClientStorage(const TTsrClientStorage&) = delete;
    TTsrClientStorage& operator=(const TTsrClientStorage&) = delete;

    void SetFileName(const std::string& name) { fileName_ = name; }
    const std::string& FileName() const { return fileName_; }

    // Creates the file; the page size defaults to the file system's.
    void CreateFile(const std::string& name);
    // Opens FileName(). A storage that already has a tile size imposes it;
    // otherwise a preset ClientPageSize becomes the tile size; otherwise
    // both are the file system's page size.
    void OpenFile(bool readOnly, bool exclusive);
    void OpenFile(const std::string& name, bool readOnly, bool exclusive) {
        SetFileName(name);
        OpenFile(readOnly, exclusive);
    }
    void CloseFile();
    bool IsOpen() const { return storageId_ != 0; }

    int32_t ClientPageSize() const { return clientPageSize_; }
    // When open and the pages per tile change, every tile of the storage is
    // invalidated first.
    void SetClientPageSize(int32_t size);
    int64_t PageCount();
    int64_t Size();

    void Flush();
    void Invalidate();
    void DiscardChanges();
    void Truncate(int64_t logicalPages);

    TTsrStoragePageSite& DefaultSite() { return *defaultSite_; }
    TTsrPageManager& PageManager() { return pm_; }
    TfsFileSystem* FileSystem() const { return fs_; }
    int StorageId() const { return storageId_; }
    int OwnerId() const { return storageId_; }
    int64_t TilesLoaded() const { return tilesLoaded_; }
    void CountLoad() { ++tilesLoaded_; }

private:
    void AfterOpen();

    TTsrPageManager& pm_;
    TfsFileSystem* fs_;
    int32_t clientPageSize_ = 0;
    int storageId_ = 0;
    std::string fileName_;
    std::unique_ptr<TTsrStoragePageSite> defaultSite_;
    int64_t tilesLoaded_ = 0;
};

}  // namespace traxel
