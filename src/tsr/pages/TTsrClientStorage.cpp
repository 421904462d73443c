/*
 * Gives one user a view of a cached file in pages of a size that user chose, and converts between
 * those and the file system's pages. Creating or opening obtains a storage id from the page
 * manager, and the size and whole-file operations hand that id back, so they need an open file.
 * The tile size lives in the storage record shared by the handles of a file, while each handle
 * keeps its own copy as its page size.
 */
#include "tsr/pages/TTsrClientStorage.h"

#include <numeric>
#include <string>

#include "tsr/errors/TsrErrors.h"
#include "tsr/pages/TTsrStoragePageSite.h"

namespace traxel {

namespace {
// Tiles are buffers of the cache: a page size whose common multiple with the
// file-system page runs beyond this is refused rather than allocated.
constexpr int64_t kMaxTileBytes = int64_t(64) << 20;

// A size of zero or less means not yet chosen and gives one file-system page. With 8192-byte
// file-system pages, 4096 gives 8192 and 12288 gives 24576.
int64_t TileUnit(int64_t fsPageSize, int64_t tileSize) {
    if (tileSize <= 0) return fsPageSize;
    const int64_t unit = std::lcm(fsPageSize, tileSize);
    if (unit > kMaxTileBytes)
        throw ETsrPageManager("Page size", "Page size " + std::to_string(tileSize) + " is not supported");
    return unit;
}
}  // namespace

int64_t PagesPerTile(int64_t fsPageSize, int64_t tileSize) { return TileUnit(fsPageSize, tileSize) / fsPageSize; }

// Dividing before multiplying rounds down to the start of a tile. Page 3 of 12288 bytes over
// 8192-byte file-system pages starts at byte 36864; with tiles of 24576 bytes that is tile 1, so
// TileStart is 3 and Offset is 12288.
TTsrTileSpan TileSpanOf(int64_t page, int64_t logicalPageSize, int64_t fsPageSize) {
    const int64_t unit = TileUnit(fsPageSize, logicalPageSize);
    const int64_t byte = page * logicalPageSize;
    TTsrTileSpan s;
    s.PagesPerTile = unit / fsPageSize;
    s.TileStart = byte / unit * s.PagesPerTile;
    s.TileBytes = int32_t(unit);
    s.Offset = int32_t(byte % unit);
    return s;
}

TTsrClientStorage::TTsrClientStorage(TfsFileSystem* fileSystem, TTsrPageManager& pageManager)
    : pm_(pageManager), fs_(fileSystem) {}

TTsrClientStorage::~TTsrClientStorage() {
    try {
        CloseFile();
    } catch (...) {
        // A storage that cannot be released cleanly is left to the cache.
    }
}

void TTsrClientStorage::CreateFile(const std::string& name) {
    CriticalSectionGuard g(pm_.Lock());
    fileName_ = name;
    storageId_ = pm_.CreateStorage(fs_, name);
    if (clientPageSize_ <= 0) clientPageSize_ = fs_->GetPageSize();
    pm_.Storage(storageId_).TileSize = clientPageSize_;
    AfterOpen();
}

void TTsrClientStorage::OpenFile(bool readOnly, bool exclusive) {
    CriticalSectionGuard g(pm_.Lock());
    storageId_ = pm_.OpenStorage(fs_, fileName_, readOnly, exclusive);
    TTsrStorage& s = pm_.Storage(storageId_);
    // The first client of a file fixes its tile size; later ones follow it.
    if (s.TileSize > 0) clientPageSize_ = s.TileSize;
    else if (clientPageSize_ > 0) s.TileSize = clientPageSize_;
    else s.TileSize = clientPageSize_ = fs_->GetPageSize();
    AfterOpen();
}

void TTsrClientStorage::AfterOpen() {
    defaultSite_ = std::make_unique<TTsrStoragePageSite>(*this);
    tilesLoaded_ = 0;
}

void TTsrClientStorage::CloseFile() {
    if (!storageId_) return;
    defaultSite_.reset();
    // The id is cleared before the release, so if ReleaseStorage throws, this handle already
    // counts as closed and a second call does nothing.
    int id = storageId_;
    storageId_ = 0;
    pm_.ReleaseStorage(id);
}

void TTsrClientStorage::SetClientPageSize(int32_t size) {
    if (size <= 0) throw ETsrPageManager("Page size", "Invalid page size " + std::to_string(size));
    const int64_t f = fs_->GetPageSize();
    PagesPerTile(f, size);  // refuses sizes whose tiles would be too large
    if (!storageId_) {
        clientPageSize_ = size;
        return;
    }
    CriticalSectionGuard g(pm_.Lock());
    TTsrStorage& s = pm_.Storage(storageId_);
    // Only the pages per tile decide whether cached tiles still fit. Over 8192-byte pages, going
    // from 4096 to 2048 keeps one page per tile and keeps the tiles; going to 16384 needs two and
    // drops them, along with changes not yet flushed.
    if (PagesPerTile(f, s.TileSize) != PagesPerTile(f, size)) pm_.InvalidateAllTiles(storageId_);
    s.TileSize = size;
    clientPageSize_ = size;
}

int64_t TTsrClientStorage::PageCount() {
    CriticalSectionGuard g(pm_.Lock());
    const int64_t bytes = pm_.Storage(storageId_).StoragePageCount * fs_->GetPageSize();
    // Rounds up, so 24576 bytes in pages of 16384 count as 2 pages.
    return (bytes + clientPageSize_ - 1) / clientPageSize_;
}

int64_t TTsrClientStorage::Size() {
    CriticalSectionGuard g(pm_.Lock());
    return pm_.Storage(storageId_).StoragePageCount * fs_->GetPageSize();
}

void TTsrClientStorage::Flush() { pm_.FlushStorage(storageId_); }

void TTsrClientStorage::Invalidate() { pm_.InvalidateStorage(storageId_); }

void TTsrClientStorage::DiscardChanges() { pm_.DiscardStorage(storageId_); }

void TTsrClientStorage::Truncate(int64_t logicalPages) {
    CriticalSectionGuard g(pm_.Lock());
    const int64_t f = fs_->GetPageSize();
    // Rounds up to whole file-system pages: 3 logical pages of 4096 bytes keep 2 pages of 8192.
    const int64_t newCount = (logicalPages * clientPageSize_ + f - 1) / f;
    if (newCount == pm_.Storage(storageId_).StoragePageCount) return;
    // Comes before the truncation because a tile beyond the new end can go to its pool only while
    // unpinned; a pinned one is merely marked invalid.
    if (defaultSite_) defaultSite_->Release();
    pm_.TruncateStorage(storageId_, newCount);
}

}  // namespace traxel
