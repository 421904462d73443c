/*
 * Gives seekable reading and writing over a BLOB value kept as a chain of separately compressed
 * blocks. Open indexes the block headers, and Read then decodes the blocks it needs, holding the
 * last one in a cache. The first Write or SetSize unpacks the whole value into value_ and drops
 * the blocks; from then on plain_ is true and edits work on plain bytes. StoredBytes packs the
 * value again when modified_ is set, and BlockCount and Descriptor go through it, so they can
 * trigger compression too.
 */
#include "qdr/blobs/TQdrCompressedBLOBStream.h"

#include <algorithm>
#include <cstring>

#include "qdr/errors/EQdrException.h"
#include "qdr/blobs/QdrBlobCompression.h"
#include "qdr/file/QdrEngineCRC32.h"

namespace traxel {

namespace {

// Block header fields.
constexpr int kOffCompressed = 0;
// These offsets must match the order in which Encode writes the fields. The link at offset 12 is 8
// bytes wide, so the fields end at byte 20.
constexpr int kOffUncompressed = 4;
constexpr int kOffCrc = 8;
constexpr int kOffNext = 12;

}  // namespace

int32_t TQdrCompressedBLOBStream::DefaultBlockSize(uint8_t mode) {
    if (mode == 0) return kDefaultBlockSize;
    if (mode <= 3) return 524288;
    if (mode <= 6) return 1048576;
    return 1572864;
}

TQdrCompressedBLOBStream::TQdrCompressedBLOBStream(uint8_t algorithm, uint8_t mode, int32_t blockSize) {
    desc_.Algorithm = algorithm;
    desc_.Mode = mode;
    desc_.BlockSize = blockSize > 0 ? blockSize : DefaultBlockSize(mode);
}

TQdrCompressedBLOBStream TQdrCompressedBLOBStream::Open(Bytes stored, int64_t blockCount, int64_t uncompressedSize,
                                                        uint8_t algorithm, uint8_t mode, int32_t blockSize) {
    TQdrCompressedBLOBStream s(algorithm, mode, blockSize);
    if (uncompressedSize < 0 || blockCount < 0) throw EQdrException(qdrerr::kInvalidBlobFieldSize);
    if (algorithm == 0) {
        s.value_ = std::move(stored);
        return s;
    }
    s.stored_ = std::move(stored);
    s.desc_.UncompressedSize = uncompressedSize;
    s.plain_ = false;
    // Needs stored_ and desc_.UncompressedSize set first, as the headers are checked against both.
    s.ReadBlockHeaders(blockCount);
    return s;
}

// Walks the headers from the start of the stored bytes along their links.
// Each link must point forward and every block must lie inside the stored
// bytes, so a damaged chain ends in an error, never in a loop.
void TQdrCompressedBLOBStream::ReadBlockHeaders(int64_t blockCount) {
    const int64_t size = int64_t(stored_.size());
    int64_t pos = 0, valueOffset = 0;
    for (int64_t i = 0; i < blockCount; ++i) {
        if (pos + kBlockHeaderSize > size) throw EQdrException(qdrerr::kBlobStreamTooSmallForHeader, {(long long)size, (long long)(pos + kBlockHeaderSize)});
        const uint8_t* h = stored_.data() + pos;
        Block b{pos, le::getI32(h + kOffCompressed), le::getI32(h + kOffUncompressed), le::get32(h + kOffCrc),
                valueOffset};
        // Bounds the lengths read from the file before DecodedBlock uses them to address input and
        // reserve output.
        if (b.CompressedSize < 0 || b.UncompressedSize < 0 || b.UncompressedSize > desc_.UncompressedSize ||
            pos + kBlockHeaderSize + b.CompressedSize > size)
            throw EQdrException(qdrerr::kBlobStreamTooSmallForBlock, {(long long)size, (long long)(pos + kBlockHeaderSize + std::max(0, b.CompressedSize))});
        int64_t next = le::getI64(h + kOffNext);
        // The last block's link is not checked because it is not followed. A link equal to size
        // passes here, but the header check of the next round refuses it.
        if (i + 1 < blockCount && (next <= pos || next > size))
            throw EQdrException(qdrerr::kBlobStreamBlockLink, {(long long)next, (long long)pos, (long long)size});
        blocks_.push_back(b);
        valueOffset += b.UncompressedSize;
        pos = next;
    }
    // The block lengths must add up to the declared size, since Size() reports that number without
    // decoding anything.
    if (valueOffset != desc_.UncompressedSize) throw EQdrException(qdrerr::kInvalidBlobFieldSize);
}

// Returns a reference to the single cached block, valid until another block is decoded or the
// stream is materialised. Sequential small reads within one block thus inflate it once.
const Bytes& TQdrCompressedBLOBStream::DecodedBlock(size_t index) {
    if (cachedBlock_ == index) return cache_;
    const Block& b = blocks_[index];
    const uint8_t* data = stored_.data() + b.Position + kBlockHeaderSize;
    Bytes plain = DecompressBuffer(desc_.Algorithm, data, size_t(b.CompressedSize), size_t(b.UncompressedSize));
    if (plain.size() != size_t(b.UncompressedSize))
        throw EQdrException(qdrerr::kBlobBlockSizeMismatch, {(long long)plain.size(), b.UncompressedSize});
    // The checksum covers the uncompressed bytes, so it can be tested only after inflating.
    uint32_t crc = EngineCRC32(plain.data(), plain.size());
    if (crc != b.Crc)
        throw EQdrException(qdrerr::kBlobBlockChecksum, {(long long)int32_t(crc), (long long)int32_t(b.Crc)});
    // The cache is replaced after both checks have passed; a damaged block is never kept, and the
    // earlier one stays usable.
    cache_ = std::move(plain);
    cachedBlock_ = index;
    return cache_;
}

int64_t TQdrCompressedBLOBStream::Size() const { return plain_ ? int64_t(value_.size()) : desc_.UncompressedSize; }

void TQdrCompressedBLOBStream::Seek(int64_t position) {
    // A position equal to Size() is allowed: reads there return 0 bytes and writes append.
    if (position < 0 || position > Size())
        throw EQdrException(qdrerr::kBlobStreamSeek, {(long long)position, (long long)position_, (long long)Size()});
    position_ = position;
}

size_t TQdrCompressedBLOBStream::Read(void* buffer, size_t count) {
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    int64_t size = Size();
    if (plain_) {
        done = size_t(std::clamp<int64_t>(size - position_, 0, int64_t(count)));
        if (done) std::memcpy(out, value_.data() + position_, done);
        position_ += int64_t(done);
        return done;
    }
    // Blocks are in value order; find the first that reaches past position_.
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), position_,
                               [](int64_t pos, const Block& b) { return pos < b.ValueOffset + b.UncompressedSize; });
    for (; it != blocks_.end() && done < count; ++it) {
        const Bytes& plain = DecodedBlock(size_t(it - blocks_.begin()));
        // Just the first block can start in the middle. With blocks of 100 bytes and position 150,
        // the second block is entered at 50; after that position_ equals the next block's
        // ValueOffset and the offset is 0.
        size_t from = size_t(position_ - it->ValueOffset);
        size_t n = std::min(plain.size() - from, count - done);
        std::memcpy(out + done, plain.data() + from, n);
        done += n;
        // Advanced per block, so if a later block throws, the position stands behind the bytes
        // already copied.
        position_ += int64_t(n);
    }
    return done;
}

Bytes TQdrCompressedBLOBStream::ReadAll() {
    Bytes all(static_cast<size_t>(Size()));
    Seek(0);
    if (Read(all.data(), all.size()) != all.size()) throw EQdrException(qdrerr::kCannotReadBlobValue);
    return all;
}

void TQdrCompressedBLOBStream::Materialise() {
    if (plain_) return;
    // ReadAll moves the position to the end, so it is saved here for the write that follows.
    int64_t keep = position_;
    value_ = ReadAll();
    position_ = keep;
    // Set after ReadAll has succeeded, so a damaged value keeps its stored blocks. Since those are
    // cleared next, callers must set modified_, or StoredBytes would return the emptied buffer.
    plain_ = true;
    stored_.clear();
    blocks_.clear();
    cachedBlock_ = SIZE_MAX;
    cache_.clear();
}

void TQdrCompressedBLOBStream::Write(const void* buffer, size_t count) {
    Materialise();
    // Writing overwrites in place and extends at the end: with 10 bytes, position 8 and count 5,
    // the value grows to 13.
    if (size_t(position_) + count > value_.size()) value_.resize(size_t(position_) + count);
    if (count) std::memcpy(value_.data() + position_, buffer, count);
    position_ += int64_t(count);
    // Encode clears modified_ once the blocks are rebuilt but leaves changed_ set.
    modified_ = changed_ = true;
}

void TQdrCompressedBLOBStream::SetSize(int64_t size) {
    if (size < 0) throw EQdrException(qdrerr::kBlobStreamSetSize, {(long long)size, (long long)position_, (long long)Size()});
    Materialise();
    value_.resize(size_t(size));
    // Shrinking pulls the position back to the new end, keeping it within the value as Write
    // expects.
    position_ = std::min(position_, size);
    modified_ = changed_ = true;
}

void TQdrCompressedBLOBStream::Encode() {
    // With a block size of 0 the loop below would never advance.
    if (desc_.BlockSize <= 0) throw EQdrException(qdrerr::kBlobStreamBlockSizeZero);
    ByteWriter w(value_.size() / 2 + 64);
    blocks_.clear();
    // A value of 1200000 bytes with block size 524288 gives blocks of 524288, 524288 and 151424.
    // An empty value gives none, so CompressBuffer never gets the empty input it refuses.
    for (size_t off = 0; off < value_.size(); off += size_t(desc_.BlockSize)) {
        size_t n = std::min(value_.size() - off, size_t(desc_.BlockSize));
        uint32_t crc = EngineCRC32(value_.data() + off, n);
        Bytes packed = CompressBuffer(desc_.Algorithm, desc_.Mode, value_.data() + off, n);
        int64_t pos = int64_t(w.Size());
        w.I32(int32_t(packed.size()));
        w.I32(int32_t(n));
        w.U32(crc);
        // The link is the offset just past this block, where the next header starts; in the last
        // block it equals the length of the stored bytes.
        w.I64(pos + kBlockHeaderSize + int64_t(packed.size()));
        w.Write(packed);
        blocks_.push_back({pos, int32_t(packed.size()), int32_t(n), crc, int64_t(off)});
    }
    stored_ = w.Take();
    // Cleared last, so if compression throws, the next StoredBytes call packs the value again.
    modified_ = false;
}

const Bytes& TQdrCompressedBLOBStream::StoredBytes() {
    if (desc_.Algorithm == 0) return value_;
    if (modified_) Encode();
    return stored_;
}

int64_t TQdrCompressedBLOBStream::BlockCount() {
    if (desc_.Algorithm == 0) return 0;
    // Called for its effect: pending edits are packed first, so blocks_ matches the current value.
    StoredBytes();
    return int64_t(blocks_.size());
}

double TQdrCompressedBLOBStream::CompressionRate() {
    int64_t size = Size();
    if (size == 0) return 0;
    // The share saved in percent: 250 stored bytes for a value of 1000 give 75. The result is
    // negative when the stored form is larger than the value.
    return (1.0 - double(StoredSize()) / double(size)) * 100.0;
}

TQdrBlobStreamDescriptor TQdrCompressedBLOBStream::Descriptor() {
    TQdrBlobStreamDescriptor d = desc_;
    d.BlockCount = BlockCount();
    // desc_ keeps the size given to Open and is not updated by writes, so the copy takes the
    // current one.
    d.UncompressedSize = Size();
    return d;
}

}  // namespace traxel
