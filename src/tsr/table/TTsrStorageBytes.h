#pragma once
// Byte-addressed access to a storage of the page cache. Records and blocks
// may straddle logical pages, so every read and write is split at page
// boundaries here, and the callers think in file offsets only.
#include "tsr/pages/TTsrClientStorage.h"
#include "tsr/pages/TTsrStoragePageSite.h"
#include "tsr/table/TTsrByteSource.h"

namespace traxel {

class TTsrStorageBytes : public TTsrByteSource {
public:
    explicit TTsrStorageBytes(TTsrClientStorage& client) : client_(client) {}
    // Reads up to n bytes; stops at the end of the storage's last page
    // (bytes of that page past the file's end read as zero).
    size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) override;
    // The n bytes at offset in place in the page cache, when they lie on one
    // logical page of the storage; nullptr when they cross a page boundary
    // or lie beyond the last page (ReadAt then copies them). The pointer
    // stays valid until the storage's default site moves.
    const uint8_t* PeekAt(uint64_t offset, size_t n) {
        // Bytes on the page the last peek found (records that follow each
        // other) need no division and no move of the site.
        if (offset >= peekStart_ && offset + n <= peekEnd_ && peekPageSize_ == client_.ClientPageSize())
            if (const uint8_t* page = client_.DefaultSite().HeldPageData(peekPage_)) return page + (offset - peekStart_);
        return PeekAtPage(offset, n);
    }
    // Writes n bytes, creating pages past the end of the file.
    void WriteAt(uint64_t offset, const uint8_t* src, size_t n);

private:
    const uint8_t* PeekAtPage(uint64_t offset, size_t n);

    TTsrClientStorage& client_;
    // The logical page of the last peek, the file offsets it spans and the
    // page size that numbering was made with (an empty span at first).
    int64_t peekPage_ = -1;
    uint64_t peekStart_ = 1;
    uint64_t peekEnd_ = 0;
    int32_t peekPageSize_ = 0;
};

}  // namespace traxel
