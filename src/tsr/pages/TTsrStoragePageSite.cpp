/*
 * Places a cursor on one logical page by pinning the tile that holds it and remembering the page's
 * byte offset inside that tile. Both ways of going to a page end in Position, which drops the old
 * pin, then finds, loads or creates the new tile and pins it. The byte accessors re-position if
 * the tile was invalidated, check the range, then touch the pinned memory; the writing ones mark
 * the tile dirty afterwards. Pin counts and tile states change under the page manager's lock,
 * while the byte copies themselves run without it.
 */
#include "tsr/pages/TTsrStoragePageSite.h"

#include <cstring>
#include <vector>

#include "platform/ByteIO.h"
#include "tsr/pages/TTsrClientStorage.h"

namespace traxel {

namespace {
// Tiles read ahead of a scanning site (with 8192-byte tiles 128 KB per read,
// less when the cache limit is small).
constexpr int kReadAheadTiles = 15;
}  // namespace

TTsrStoragePageSite::TTsrStoragePageSite(TTsrClientStorage& client) : client_(client) {}

// Release works through client_, so the storage has to outlive the site for the pin to be given
// back. An exception leaving a destructor would end the program, hence the catch.
TTsrStoragePageSite::~TTsrStoragePageSite() {
    try {
        Release();
    } catch (...) {
        // The storage is already gone; nothing to unpin.
    }
}

void TTsrStoragePageSite::GoToPage(int64_t n) {
    if (n < 0 || n >= client_.PageCount()) {
        client_.PageManager().Raise("Loading page", "Invalid page no");
    }
    Position(n, false);
}

void TTsrStoragePageSite::GoToNewPage(int64_t n) {
    if (n < 0) client_.PageManager().Raise("Loading page", "Invalid page no");
    Position(n, true);
}

void TTsrStoragePageSite::Position(int64_t n, bool create) {
    TTsrPageManager& pm = client_.PageManager();
    CriticalSectionGuard g(pm.Lock());
    const int id = client_.StorageId();
    TTsrStorage& s = pm.Storage(id);
    const int64_t f = client_.FileSystem()->GetPageSize();
    const int64_t c = client_.ClientPageSize();
    const TTsrTileSpan span = TileSpanOf(n, c, f);
    const int64_t perTile = span.PagesPerTile;
    const int64_t tileStart = span.TileStart;
    const int32_t tileBytes = span.TileBytes;
    const int32_t offset = span.Offset;
    // The accessors treat the page as one run of bytes starting at offset_, so it may not continue
    // in the next tile.
    if (offset + c > tileBytes) pm.Raise("Loading page", "Page does not fit its tile");

    if (tile_) {
        const bool same = tile_->StorageId == id && tile_->FirstPage == tileStart && tile_->BufferSize == tileBytes;
        // The tile is the right one but its contents are out of date. It is refilled in place,
        // which keeps the pin and the pointer; a tile past the storage's end has nothing to reload
        // and becomes zeros, but only when creating.
        if (same && tile_->TileState == TTsrStoragePage::kInvalid) {
            if (tileStart < s.StoragePageCount) {
                pm.ReloadTile(*tile_, "Reloading tile");
            } else if (create) {
                std::memset(tile_->Data.get(), 0, size_t(tileBytes));
                tile_->TileState = TTsrStoragePage::kClean;
                s.StoragePageCount = std::max(s.StoragePageCount, tileStart + perTile);
            } else {
                pm.Raise("Loading page", "Invalid page no");
            }
        } else if (!same) {
            // tile_ is cleared before the pin is given up, so that an exception further down
            // leaves the site without a tile and the destructor does not unpin a second time.
            TTsrStoragePage* old = tile_;
            tile_ = nullptr;
            --old->PinCount;
            // An unpinned tile normally stays where FindTile can find it again. It goes to the
            // pool at once only when it is invalid, belongs to no storage or has another size than
            // the tile now wanted.
            if (old->PinCount == 0 && (old->TileState == TTsrStoragePage::kInvalid || old->BufferSize != tileBytes ||
                                       old->StorageId == 0))
                pm.ReturnToPool(old);
        }
    }
    if (!tile_) {
        TTsrStoragePage* t = nullptr;
        if (tileStart < s.StoragePageCount) {
            t = pm.FindTile(s, tileStart);
            if (t && t->BufferSize < tileBytes) pm.EnlargeTile(*t, tileBytes);
            if (t && t->TileState == TTsrStoragePage::kInvalid) pm.ReloadTile(*t, "Reloading tile");
            if (!t) {
                // Example: with 2 pages per tile and the last tile starting at 8, a move to the
                // tile at 10 counts as scanning and reads 15 tiles ahead; a move to 12 or back to
                // 6 reads none. The initial -1 keeps the first load from counting.
                const bool scanning = lastTileStart_ >= 0 && tileStart == lastTileStart_ + perTile;
                t = pm.LoadTile(id, tileStart, tileBytes, scanning ? kReadAheadTiles : 0);
            }
        } else if (create) {
            t = pm.NewTile(id, tileStart, tileBytes);
        } else {
            pm.Raise("Loading page", "Invalid page no");
        }
        // Pinned only once the tile is in hand; a failed load or a refused page number leaves no
        // pin behind.
        ++t->PinCount;
        tile_ = t;
        lastTileStart_ = tileStart;
        client_.CountLoad();
    }
    // A new page makes its whole tile part of the storage, also when the tile
    // was only enlarged: a tile of several logical pages that first held just
    // the header page would otherwise leave the page count short of page n.
    if (create) s.StoragePageCount = std::max(s.StoragePageCount, tileStart + perTile);
    pageNo_ = n;
    offset_ = offset;
}

// The tile may have been invalidated since the last call, so each accessor starts here. Position
// is called without create: a page that no longer exists raises an error instead of coming back as
// zeros.
void TTsrStoragePageSite::EnsureValid() {
    if (!tile_) client_.PageManager().Raise("Loading page", "Invalid page no");
    if (tile_->TileState == TTsrStoragePage::kInvalid) Position(pageNo_, false);
}

// The sums are taken in 64 bits, so an offset near the int32 limit cannot wrap round and pass.
// Reads tile_, therefore EnsureValid has to come first.
void TTsrStoragePageSite::CheckRange(int32_t offset, int32_t count) const {
    if (offset < 0 || count < 0 || int64_t(offset) + count > client_.ClientPageSize() ||
        int64_t(offset_) + offset + count > tile_->BufferSize)
        client_.PageManager().Raise("Accessing page", "Range " + std::to_string(offset) + "+" +
                                                          std::to_string(count) + " outside the page");
}

void TTsrStoragePageSite::MarkDirty() {
    // Only the first write to a tile that is not yet dirty pays for the lock.
    if (tile_->IsDirty()) return;
    TTsrPageManager& pm = client_.PageManager();
    CriticalSectionGuard g(pm.Lock());
    pm.MarkDirty(*tile_, client_.OwnerId());
}

void TTsrStoragePageSite::ReadBytes(int32_t offset, void* buffer, int32_t count) {
    EnsureValid();
    CheckRange(offset, count);
    std::memcpy(buffer, tile_->Data.get() + offset_ + offset, size_t(count));
}

void TTsrStoragePageSite::WriteBytes(const void* buffer, int32_t offset, int32_t count) {
    EnsureValid();
    CheckRange(offset, count);
    std::memcpy(tile_->Data.get() + offset_ + offset, buffer, size_t(count));
    MarkDirty();
}

uint16_t TTsrStoragePageSite::ReadWord(int32_t offset) {
    uint8_t b[2];
    ReadBytes(offset, b, 2);
    return le::get16(b);
}

int32_t TTsrStoragePageSite::ReadLong(int32_t offset) {
    uint8_t b[4];
    ReadBytes(offset, b, 4);
    return le::getI32(b);
}

void TTsrStoragePageSite::WriteWord(int32_t offset, uint16_t value) {
    uint8_t b[2];
    le::put16(b, value);
    WriteBytes(b, offset, 2);
}

void TTsrStoragePageSite::WriteLong(int32_t offset, int32_t value) {
    uint8_t b[4];
    le::put32(b, uint32_t(value));
    WriteBytes(b, offset, 4);
}

void TTsrStoragePageSite::MoveBytes(int32_t from, int32_t to, int32_t count) {
    EnsureValid();
    CheckRange(from, count);
    CheckRange(to, count);
    std::memmove(tile_->Data.get() + offset_ + to, tile_->Data.get() + offset_ + from, size_t(count));
    MarkDirty();
}

void TTsrStoragePageSite::CopyBytes(TTsrStoragePageSite& source, int32_t sourceOffset, int32_t targetOffset,
                                    int32_t count) {
    source.EnsureValid();
    source.CheckRange(sourceOffset, count);
    EnsureValid();
    CheckRange(targetOffset, count);
    // Both sites may have pinned the same tile, even the same page, so the ranges can overlap.
    std::memmove(tile_->Data.get() + offset_ + targetOffset, source.tile_->Data.get() + source.offset_ + sourceOffset,
                 size_t(count));
    MarkDirty();
}

void TTsrStoragePageSite::MoveToPage(int64_t n) {
    if (n == pageNo_) return;
    EnsureValid();
    const int32_t c = client_.ClientPageSize();
    // The page is copied out first because GoToNewPage may unpin this tile, after which its memory
    // no longer belongs to the site.
    std::vector<uint8_t> copy(static_cast<size_t>(c));
    std::memcpy(copy.data(), tile_->Data.get() + offset_, size_t(c));
    GoToNewPage(n);
    WriteBytes(copy.data(), 0, c);
}

// Does not mark the tile dirty, unlike the Write methods.
uint8_t* TTsrStoragePageSite::DataPointer() {
    EnsureValid();
    return tile_->Data.get() + offset_;
}

// A second call finds no tile and does nothing. lastTileStart_ is kept, so a site that is released
// and then goes to the following tile still reads ahead.
void TTsrStoragePageSite::Release() {
    if (!tile_) return;
    TTsrPageManager& pm = client_.PageManager();
    CriticalSectionGuard g(pm.Lock());
    TTsrStoragePage* t = tile_;
    tile_ = nullptr;
    pageNo_ = -1;
    if (--t->PinCount == 0 && (t->TileState == TTsrStoragePage::kInvalid || t->StorageId == 0)) pm.ReturnToPool(t);
}

}  // namespace traxel
