#pragma once
// A BLOB value and its stored byte string. With algorithm 0 the stored bytes
// are the value itself; with algorithms 1..3 the value is cut into blocks of
// BlockSize bytes and each block is stored as a 20-byte header {int32
// compressed size, int32 uncompressed size, uint32 checksum of the plain
// block, int64 position of the next header} followed by its compressed
// bytes. Reading decompresses only the blocks it touches; writing keeps the
// plain value and compresses it again when the stored bytes are asked for.
#include <cstdint>
#include <vector>

#include "platform/ByteIO.h"

namespace traxel {

// The stream's own descriptor of the value it holds.
struct TQdrBlobStreamDescriptor {
    int32_t BlockSize = 0;
    int64_t BlockCount = 0;
    int64_t UncompressedSize = 0;
    int64_t StartPosition = 0;
    uint8_t Algorithm = 0;
    uint8_t Mode = 0;
};

class TQdrCompressedBLOBStream {
public:
    static constexpr int kBlockHeaderSize = 20;
    static constexpr int32_t kDefaultBlockSize = 102400;

    // An empty value; a block size of 0 takes the default for the mode.
    TQdrCompressedBLOBStream(uint8_t algorithm, uint8_t mode, int32_t blockSize = 0);
    // An existing value given by its stored bytes, block count and size; the
    // block headers are read and checked at once.
    static TQdrCompressedBLOBStream Open(Bytes stored, int64_t blockCount, int64_t uncompressedSize,
                                         uint8_t algorithm, uint8_t mode, int32_t blockSize = 0);

    static int32_t DefaultBlockSize(uint8_t mode);

    int64_t Size() const;
    int64_t Position() const { return position_; }
    void Seek(int64_t position);
    size_t Read(void* buffer, size_t count);
    void Write(const void* buffer, size_t count);
    void SetSize(int64_t size);
    Bytes ReadAll();

    // The stored byte string (compressed again after a change).
    const Bytes& StoredBytes();
    int64_t StoredSize() { return int64_t(StoredBytes().size()); }
    int64_t BlockCount();
    // (1 - stored / uncompressed) x 100; 0 for an empty value.
    double CompressionRate();
    TQdrBlobStreamDescriptor Descriptor();
    bool Modified() const { return changed_; }

private:
    struct Block {
        int64_t Position;  // of its header in the stored bytes
        int32_t CompressedSize;
        int32_t UncompressedSize;
        uint32_t Crc;
        int64_t ValueOffset;  // where its bytes start in the value
    };
    void ReadBlockHeaders(int64_t blockCount);
    const Bytes& DecodedBlock(size_t index);
    void Materialise();  // turns the stored form into a plain, writable value
    void Encode();

    TQdrBlobStreamDescriptor desc_;
    Bytes stored_;
    std::vector<Block> blocks_;
    bool plain_ = true;     // value_ holds the whole value
    bool modified_ = false; // stored_ is out of date
    bool changed_ = false;  // the value was written since it was opened
    Bytes value_;
    int64_t position_ = 0;
    size_t cachedBlock_ = SIZE_MAX;
    Bytes cache_;
};

}  // namespace traxel
