#pragma once
// Byte-addressed access to a storage of the page cache. Records and blocks
// may straddle logical pages, so every read and write is split at page
// boundaries here, and the callers think in file offsets only.
#include "tsr/pages/TTsrClientStorage.h"
#include "tsr/pages/TTsrStoragePageSite.h"
#include "tsr/table/TsrByteSource.h"

namespace traxel {

class TTsrStorageBytes : public TTsrByteSource {
public:
    explicit TTsrStorageBytes(TTsrClientStorage& client) : FClient(client) {}
    // Reads up to n bytes; stops at the end of the storage's last page
    // (bytes of that page past the file's end read as zero).
    size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) override;
    // The n bytes at offset in place in the page cache, when they lie on one
    // logical page of the storage; nullptr when they cross a page boundary
    // or lie beyond the last page (ReadAt then copies them). The pointer
    // stays valid until the storage's default site moves.
    const uint8_t* PeekAt(uint64_t offset, size_t n);
    // Writes n bytes, creating pages past the end of the file.
    void WriteAt(uint64_t offset, const uint8_t* src, size_t n);

private:
    TTsrClientStorage& FClient;
};

}  // namespace traxel
