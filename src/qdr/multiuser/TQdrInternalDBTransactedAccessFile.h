#pragma once
// An internal file read and written as a whole through a session's pages, so
// its changes become visible to others only at the session's commit. Used
// for the system directory, the table list, table definitions and table
// counters. A shorter rewrite keeps the chain's surplus pages; they are
// freed only when the file is deleted.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ByteIO.h"

namespace traxel {

class TQdrPageManager;

struct TQdrInternalFileSize {
    int32_t StoredSize = 0;
    int32_t UncompressedSize = 0;
    uint8_t Algorithm = 0;  // 0 none, 1 ZLIB, 2 BZIP (BLOB numbering)
};

class TQdrInternalDBTransactedAccessFile {
public:
    TQdrInternalDBTransactedAccessFile(TQdrPageManager& pages, int16_t pageType);

    // A new one-page file of size 0 made in the session; returns its start page.
    int32_t Create(int32_t session);
    void Open(int32_t startPageNo);
    void Close() { startPageNo_ = -1; }
    bool IsOpen() const { return startPageNo_ >= 0; }
    int32_t StartPageNo() const { return startPageNo_; }
    // Deletes every page of the chain in the session.
    void Delete(int32_t session);

    TQdrInternalFileSize GetSize(int32_t session);
    // Reads `count` bytes of the (decompressed) content.
    void ReadFile(int32_t session, void* buffer, int32_t count);
    // Reads the whole (decompressed) content.
    Bytes ReadAll(int32_t session);
    // Writes the content, compressed first when algorithm is not 0
    // (1 = ZLIB at the given level).
    void WriteFile(int32_t session, const void* buffer, int32_t compressionLevel, uint8_t compressionAlgorithm,
                   int32_t count);
    // The page numbers of the chain, in order (bounded by the file's size).
    std::vector<int32_t> ChainPages(int32_t session);

private:
    void CheckOpen(const char* operation) const;

    TQdrPageManager& pages_;
    int16_t pageType_;
    int32_t startPageNo_ = -1;
};

}  // namespace traxel
