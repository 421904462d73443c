#pragma once
// A cursor on one logical page of a client storage. The site pins the tile
// that holds its page; reads and writes go straight into the pinned tile.
// Every access first re-positions when the tile has become invalid, and
// every write marks the tile dirty.
#include <cstdint>

#include "tsr/pages/TTsrPageManager.h"

namespace traxel {

class TTsrClientStorage;

class TTsrStoragePageSite {
public:
    explicit TTsrStoragePageSite(TTsrClientStorage& client);
    ~TTsrStoragePageSite();
    TTsrStoragePageSite(const TTsrStoragePageSite&) = delete;
    TTsrStoragePageSite& operator=(const TTsrStoragePageSite&) = delete;

    // 0 <= n < PageCount, else ETsrPageManager "Loading page: Invalid page no".
    void GoToPage(int64_t n);
    // Like GoToPage, but a page beyond the end is created (the file grows at
    // the next Flush).
    void GoToNewPage(int64_t n);
    int64_t PageNo() const { return pageNo_; }
    // Whether the site already holds page n with valid contents: a reader
    // that stays on one page then needs neither the page count nor the
    // page manager's lock. (The tile is pinned, so it cannot be reused
    // meanwhile; an invalidated tile fails the test.)
    bool HoldsValidPage(int64_t n) const {
        return tile_ && pageNo_ == n && tile_->TileState != TTsrStoragePage::kInvalid;
    }

    // The bytes of page n when the site holds it with valid contents, else
    // nullptr; never moves the site and takes no lock.
    const uint8_t* HeldPageData(int64_t n) const { return HoldsValidPage(n) ? tile_->Data.get() + offset_ : nullptr; }

    void ReadBytes(int32_t offset, void* buffer, int32_t count);
    void WriteBytes(const void* buffer, int32_t offset, int32_t count);
    uint16_t ReadWord(int32_t offset);
    int32_t ReadLong(int32_t offset);
    void WriteWord(int32_t offset, uint16_t value);
    void WriteLong(int32_t offset, int32_t value);
    // Moves bytes inside the page (ranges may overlap).
    void MoveBytes(int32_t from, int32_t to, int32_t count);
    // Copies count bytes from another site's page into this one.
    void CopyBytes(TTsrStoragePageSite& source, int32_t sourceOffset, int32_t targetOffset, int32_t count);
    // Copies the whole current page to page n (created past the end) and
    // positions on n.
    void MoveToPage(int64_t n);
    // The current page's bytes (ClientPageSize long). Valid until the site
    // moves; the caller must not keep it across a re-positioning.
    uint8_t* DataPointer();
    // Unpins the tile; the site then points at no page.
    void Release();

private:
    void Position(int64_t n, bool create);
    void EnsureValid();
    void CheckRange(int32_t offset, int32_t count) const;
    void MarkDirty();

    TTsrClientStorage& client_;
    // First file-system page of the tile this site loaded last: a site that
    // moves on to the tile right after it is scanning, and reads ahead.
    int64_t lastTileStart_ = -1;
    int64_t pageNo_ = -1;
    int32_t offset_ = 0;
    TTsrStoragePage* tile_ = nullptr;
};

}  // namespace traxel
