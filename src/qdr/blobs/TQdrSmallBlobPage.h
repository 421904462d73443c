#pragma once
// A shared BLOB page: uint16 entry count, then the entries packed one after
// the other, each a 22-byte BLOB descriptor followed by the stored bytes.
// The same descriptor opens a large BLOB's first page.
#include <cstdint>

#include "platform/ByteIO.h"

namespace traxel {

// int16 BLOB number (in a shared page), int32 block count, int64 stored
// size, int64 uncompressed size.
struct TQdrBlobDescriptor {
    int16_t BlobNo = 0;
    int32_t BlockCount = 0;
    int64_t StoredSize = 0;
    int64_t UncompressedSize = 0;
    static constexpr int kSize = 22;
    static TQdrBlobDescriptor Read(const uint8_t* p);
    void Write(uint8_t* p) const;
};

class TQdrSmallBlobPage {
public:
    static constexpr int kCountSize = 2;

    // Walks the entries once: an entry reaching past the data area fails
    // with "Invalid blob field size" instead of being read.
    TQdrSmallBlobPage(uint8_t* data, int dataSize, int32_t pageNo);

    int Count() const;
    int UsedBytes() const;  // sum of (22 + stored size) over the entries
    // Whether an entry of s stored bytes still fits.
    bool HasRoom(int64_t storedSize) const;

    struct Entry {
        TQdrBlobDescriptor Descriptor;
        int Offset;  // of the descriptor in the data area
    };
    Entry EntryAt(int i) const;
    int IndexOf(int16_t blobNo) const;  // -1 when absent

    // The lowest unused number from Count() upwards (after -2 comes 0, -1 is
    // never given): "Invalid blob field ID" when every number is taken.
    int16_t NewBlobNumber() const;
    int16_t AddEntry(TQdrBlobDescriptor descriptor, const uint8_t* stored);
    // Copies the stored bytes of the entry; false when absent.
    bool ReadEntry(int16_t blobNo, TQdrBlobDescriptor& descriptor, Bytes& stored) const;
    // Removes the entry and moves later ones down: "Cannot find blob field".
    TQdrBlobDescriptor RemoveEntry(int16_t blobNo);

private:
    void Scan();
    uint8_t* d_;
    int dataSize_;
    int32_t pageNo_;
    std::vector<Entry> entries_;
    int used_ = 0;
};

}  // namespace traxel
