/*
 * Stores and fetches whole values as chains of blocks, adding a length field to the chain handling
 * of the base class. Reading takes the length from the first block and follows links until that
 * many bytes are gathered. Writing gives the old chain back, then alternates between taking a
 * block and writing it, because each written block is linked to the one the next allocation hands
 * out.
 */
#include "tsr/table/TTsrBlobFile.h"

#include <cstring>
#include <vector>

#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"

namespace traxel {

namespace {
constexpr int32_t kLengthOffset = 4;
constexpr int32_t kFirstDataOffset = 8;
constexpr int32_t kDataOffset = 4;
}  // namespace

TTsrBlobFile::TTsrBlobFile(TfsFileSystem* fileSystem, std::string fileName, const TTsrEncryption* cipher)
    : TTsrBlockedBinaryFile(fileSystem, std::move(fileName), cipher, tsr_reason::CannotOpenBlobFile) {}

int32_t TTsrBlobFile::EffectiveBlockSize(int32_t stored) {
    // A stored 0 is valid and stays 0 in the header; only the size in use becomes the default.
    if (stored == 0) return kTsrDefaultBlobBlockSize;
    if (stored < kTsrMinBlobBlockSize || stored > kTsrMaxBlobBlockSize) {
        // Damaged: reads go on with the default size (every chain is still
        // bounded); writes are refused.
        MarkDamaged();
        return kTsrDefaultBlobBlockSize;
    }
    return stored;
}

// The first block gives up 8 bytes to link and length, later ones 4, and the division rounds up.
// With 4096-byte blocks, 4088 bytes fit in one block and 4089 need 1 + (1 + 4091) / 4092 = 2.
int32_t TTsrBlobFile::BlocksForLength(int64_t length) const {
    int64_t rest = length - (blockSize_ - kFirstDataOffset);
    if (rest <= 0) return 1;
    return int32_t(1 + (rest + (blockSize_ - kDataOffset) - 1) / (blockSize_ - kDataOffset));
}

int32_t TTsrBlobFile::ChainBlocks(const uint8_t* firstBlock) const {
    int64_t length = le::getI32(firstBlock + kLengthOffset);
    if (length < 0) return 1;
    int64_t blocks = BlocksForLength(length);
    // A damaged length may ask for more blocks than the file has, so the count that FreeChain
    // walks is capped.
    return blocks > lastBlock_ ? lastBlock_ + 1 : int32_t(blocks);
}

Bytes TTsrBlobFile::ReadBlob(int32_t first) {
    if (!ValidBlock(first)) throw ETsrEngine(tsr_reason::MemoFileDamaged, fileName_);
    std::vector<uint8_t> block(static_cast<size_t>(blockSize_));
    if (ReadBlock(first, block.data()) != 0) throw ETsrEngine(tsr_reason::ReadFileError, fileName_);
    int64_t length = le::getI32(block.data() + kLengthOffset);
    // A length that more blocks than the file has could not hold is damage.
    if (length < 0 || BlocksForLength(length) > int64_t(lastBlock_))
        throw ETsrEngine(tsr_reason::MemoFileDamaged, fileName_);
    Bytes out;
    // Reserving only after the length check keeps a damaged length from asking for more memory
    // than the file could fill.
    out.reserve(size_t(length));
    size_t take = std::min<size_t>(size_t(length), size_t(blockSize_ - kFirstDataOffset));
    out.insert(out.end(), block.begin() + kFirstDataOffset, block.begin() + kFirstDataOffset + long(take));
    while (out.size() < size_t(length)) {
        // The link must be taken before the next block overwrites the buffer.
        int32_t next = ChainNext(block.data());
        if (next == 0) throw ETsrEngine(tsr_reason::MemoFileDamaged, fileName_);
        if (ReadBlock(next, block.data()) != 0) throw ETsrEngine(tsr_reason::ReadFileError, fileName_);
        take = std::min<size_t>(size_t(length) - out.size(), size_t(blockSize_ - kDataOffset));
        out.insert(out.end(), block.begin() + kDataOffset, block.begin() + kDataOffset + long(take));
    }
    return out;
}

int32_t TTsrBlobFile::WriteBlob(int32_t oldFirst, const Bytes& data) {
    if (damaged_) throw ETsrEngine(tsr_reason::BlobFileDamaged, fileName_);
    if (oldFirst != 0) {
        // Freeing comes first so that the new value can reuse these blocks.
        if (int r = FreeChain(oldFirst); r != 0) throw ETsrEngine(int16_t(-r), fileName_);
    }
    if (data.empty()) return 0;
    if (data.size() > size_t(INT32_MAX)) throw ETsrEngine(tsr_reason::MemoBlobTooLarge, fileName_);
    std::vector<uint8_t> block(static_cast<size_t>(blockSize_));
    int32_t first = 0;
    size_t pos = 0;
    while (pos < data.size() || first == 0) {
        int32_t b = 0;
        if (int r = AllocateBlock(b); r != 0) throw ETsrEngine(int16_t(-r), fileName_);
        // The buffer still holds the previous block in enciphered form, so it is cleared before
        // each use.
        std::fill(block.begin(), block.end(), 0);
        int32_t offset = kDataOffset;
        if (first == 0) {
            first = b;
            le::put32(block.data() + kLengthOffset, uint32_t(data.size()));
            offset = kFirstDataOffset;
        }
        // With 4096-byte blocks, 10000 bytes are split into 4088, 4092 and 1820.
        size_t n = std::min<size_t>(size_t(blockSize_ - offset), data.size() - pos);
        std::memcpy(block.data() + offset, data.data() + pos, n);
        pos += n;
        if (WriteChainBlock(b, block.data(), pos >= data.size()) != 0)
            throw ETsrEngine(tsr_reason::WriteFileError, fileName_);
    }
    return first;
}

}  // namespace traxel
