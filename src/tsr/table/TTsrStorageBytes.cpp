/*
 * Turns a byte range into visits to single pages of the client's default site. Reading, peeking
 * and writing share that site, so each of them may move it away from the page another one used.
 * Reads and writes loop over the range, while a peek gives out a pointer into the held page and
 * records its span for the next peek.
 */
#include "tsr/table/TTsrStorageBytes.h"

namespace traxel {

size_t TTsrStorageBytes::ReadAt(uint64_t offset, uint8_t* dst, size_t n) {
    const uint64_t pageSize = uint64_t(client_.ClientPageSize());
    int64_t pages = -1;  // asked for only when the site must move
    TTsrStoragePageSite& site = client_.DefaultSite();
    size_t done = 0;
    while (done < n) {
        uint64_t pos = offset + done;
        int64_t page = int64_t(pos / pageSize);
        uint32_t inPage = uint32_t(pos % pageSize);
        // With 4096-byte pages, 100 bytes at offset 4090 split into 6 on page 0 and 94 on page 1.
        size_t chunk = std::min<uint64_t>(n - done, pageSize - inPage);
        if (!site.HoldsValidPage(page)) {
            if (pages < 0) pages = client_.PageCount();
            if (page >= pages) break;
            site.GoToPage(page);
        }
        site.ReadBytes(int32_t(inPage), dst + done, int32_t(chunk));
        done += chunk;
    }
    return done;
}

const uint8_t* TTsrStorageBytes::PeekAtPage(uint64_t offset, size_t n) {
    const int32_t clientPageSize = client_.ClientPageSize();
    const uint64_t pageSize = uint64_t(clientPageSize);
    const int64_t page = int64_t(offset / pageSize);
    const uint64_t inPage = offset % pageSize;
    if (inPage + n > pageSize) return nullptr;
    TTsrStoragePageSite& site = client_.DefaultSite();
    if (!site.HoldsValidPage(page)) {
        if (page >= client_.PageCount()) return nullptr;
        site.GoToPage(page);
    }
    const uint8_t* data = site.DataPointer();
    // Set only once the page is held, so a peek that returns nullptr leaves the earlier span in
    // place.
    peekPage_ = page;
    peekStart_ = uint64_t(page) * pageSize;
    peekEnd_ = peekStart_ + pageSize;
    peekPageSize_ = clientPageSize;
    return data + inPage;
}

void TTsrStorageBytes::WriteAt(uint64_t offset, const uint8_t* src, size_t n) {
    const uint64_t pageSize = uint64_t(client_.ClientPageSize());
    TTsrStoragePageSite& site = client_.DefaultSite();
    size_t done = 0;
    while (done < n) {
        uint64_t pos = offset + done;
        int64_t page = int64_t(pos / pageSize);
        uint32_t inPage = uint32_t(pos % pageSize);
        size_t chunk = std::min<uint64_t>(n - done, pageSize - inPage);
        // No page count limits the loop here, as a write may go past the last page.
        site.GoToNewPage(page);
        site.WriteBytes(src + done, int32_t(inPage), int32_t(chunk));
        done += chunk;
    }
}

}  // namespace traxel
