/*
 * Keeps a file of equal-sized blocks: opens and checks the header, hands out blocks, links them
 * into chains and takes chains back. freeHead_ and lastBlock_ live in memory and reach block 0
 * through WriteHeader, on a flush or when a chain is freed. Once damage is marked, blocks can
 * still be read, but allocating, freeing and header writes stop. A chain is written by calling
 * AllocateBlock and WriteChainBlock in strict turn.
 */
#include "tsr/table/TTsrBlockedBinaryFile.h"

#include <vector>

#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"

namespace traxel {

TTsrBlockedBinaryFile::TTsrBlockedBinaryFile(TfsFileSystem* fileSystem, std::string fileName,
                                             const TTsrEncryption* cipher, int16_t openReason)
    : TTsrTableFile(fileSystem, std::move(fileName)), cipher_(cipher), openReason_(openReason) {}

TTsrBlockedBinaryFile::~TTsrBlockedBinaryFile() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; explicit Close() reports failures.
    }
}

int64_t TTsrBlockedBinaryFile::BlocksInFile() { return storage_.Size() / blockSize_; }

void TTsrBlockedBinaryFile::OpenBlocked(bool readOnly, bool exclusive) {
    try {
        OpenStorage(readOnly, exclusive);
    } catch (const ETsrEngine&) {
        throw ETsrEngine(openReason_, fileName_);
    }
    uint8_t header[tsrblk::HeaderBytes] = {};
    try {
        if (bytes_.ReadAt(0, header, sizeof header) != sizeof header) throw ETsrEngine(openReason_, fileName_);
    } catch (const ETsrPageManager&) {
        CloseStorage();
        throw ETsrEngine(openReason_, fileName_);
    } catch (const ETsrEngine&) {
        CloseStorage();
        throw;
    }
    damaged_ = false;
    freeHead_ = le::getI32(header + tsrblk::FreeHeadOffset);
    lastBlock_ = le::getI32(header + tsrblk::LastBlockOffset);
    storedBlockSize_ = le::getI32(header + tsrblk::BlockSizeOffset);
    // The block size has to be settled here, since BlocksInFile below divides by it.
    blockSize_ = EffectiveBlockSize(storedBlockSize_);
    if (lastBlock_ < 0 || lastBlock_ > tsrblk::MaxBlock) {
        lastBlock_ = 0;
        MarkDamaged();
    }
    // Blocks past the end of the file cannot be read: chains are followed
    // only through blocks the file holds.
    int64_t inFile = BlocksInFile();
    // The block count includes block 0: 40960 bytes in 4096-byte blocks make 10 blocks, so 9 is
    // the highest number. The lowered value stays in memory, as Flush writes no header after
    // damage is marked.
    if (int64_t(lastBlock_) >= inFile) {
        lastBlock_ = int32_t(std::max<int64_t>(inFile - 1, 0));
        MarkDamaged();
    }
    // A free head equal to the block count is normal, being the block that appending would create
    // next. With 10 blocks, 10 passes and 11 is damage.
    if (BlocksInFile() < int64_t(freeHead_) || freeHead_ < 1) MarkDamaged();
}

void TTsrBlockedBinaryFile::CreateBlocked(int32_t blockSize) {
    CreateStorage();
    damaged_ = false;
    storedBlockSize_ = blockSize;
    // This applies the same size check as opening. A refused size shows up as the damage mark,
    // which is why the mark is cleared first.
    blockSize_ = EffectiveBlockSize(blockSize);
    if (damaged_) {
        CloseStorage();
        throw EDatabaseError("Invalid block size " + std::to_string(blockSize));
    }
    freeHead_ = 1;
    lastBlock_ = 0;
    // All of block 0 is written, not just the 12 header bytes, so that the file spans one whole
    // block.
    std::vector<uint8_t> block0(size_t(blockSize_), 0);
    try {
        bytes_.WriteAt(0, block0.data(), block0.size());
        WriteHeader();
    } catch (const ETsrPageManager&) {
        CloseStorage();
        throw ETsrEngine(tsr_reason::WriteFileError, fileName_);
    }
}

void TTsrBlockedBinaryFile::WriteHeader() {
    uint8_t header[tsrblk::HeaderBytes];
    le::put32(header + tsrblk::FreeHeadOffset, uint32_t(freeHead_));
    le::put32(header + tsrblk::LastBlockOffset, uint32_t(lastBlock_));
    le::put32(header + tsrblk::BlockSizeOffset, uint32_t(storedBlockSize_));
    bytes_.WriteAt(0, header, sizeof header);
}

void TTsrBlockedBinaryFile::Flush() {
    if (!storage_.IsOpen() || readOnly_) return;
    try {
        if (!damaged_) WriteHeader();
        storage_.Flush();
    } catch (const Exception&) {
        throw ETsrEngine(tsr_reason::WriteFileError, fileName_);
    }
}

void TTsrBlockedBinaryFile::Close() {
    if (!storage_.IsOpen()) return;
    std::exception_ptr failure;
    try {
        Flush();
    } catch (...) {
        // The failure is held back so that the storage is closed in any case, and raised
        // afterwards.
        failure = std::current_exception();
    }
    CloseStorage();
    if (failure) std::rethrow_exception(failure);
}

int TTsrBlockedBinaryFile::ReadBlock(int32_t b, uint8_t* buffer) {
    if (b < 1) return -2;
    size_t size = size_t(blockSize_);
    try {
        // The product is formed in 64 bits because a block number times the block size can exceed
        // 32. A short read is an error, since a block can only be deciphered whole.
        if (bytes_.ReadAt(uint64_t(b) * uint64_t(blockSize_), buffer, size) != size) return -2;
    } catch (const Exception&) {
        return -2;
    }
    cipher_->Decrypt(buffer, size);
    return 0;
}

int32_t TTsrBlockedBinaryFile::ChainNext(const uint8_t* block) const {
    // The end marker -1 is masked to 0x0FFFFFFF, which normally lies past lastBlock_ and so gives
    // 0, just as a broken link does. Callers that must tell the two apart look at the raw value.
    int32_t next = int32_t(le::get32(block + tsrblk::NextOffset) & tsrblk::BlockNumberMask);
    return ValidBlock(next) ? next : 0;
}

int TTsrBlockedBinaryFile::AllocateBlock(int32_t& block) {
    if (damaged_) return -tsr_reason::BlobFileDamaged;
    if (freeHead_ >= 1 && freeHead_ <= lastBlock_) {
        std::vector<uint8_t> buf(static_cast<size_t>(blockSize_));
        if (ReadBlock(freeHead_, buf.data()) != 0) return -2;
        int32_t next = le::getI32(buf.data() + tsrblk::NextOffset);
        // FreeChain ends the free list with the old free head, not with -1, so a negative link
        // here means the block does not belong to the list.
        if (next < 0) {
            MarkDamaged();
            return -tsr_reason::BlobFileDamaged;
        }
        block = freeHead_;
        freeHead_ = int32_t(uint32_t(next) & tsrblk::BlockNumberMask);
        return 0;
    }
    if (lastBlock_ >= tsrblk::MaxBlock) return -tsr_reason::MemoBlobTooLarge;
    // The file grows only when the free list is used up. With lastBlock_ 7 and freeHead_ 8, block
    // 8 is returned and freeHead_ becomes 9.
    block = ++lastBlock_;
    freeHead_ = lastBlock_ + 1;
    return 0;
}

// The buffer is enciphered in place, so the caller must fill it afresh for the next block.
int TTsrBlockedBinaryFile::WriteChainBlock(int32_t block, uint8_t* buffer, bool last) {
    // The chain's next block is the one the next allocation hands out.
    le::put32(buffer + tsrblk::NextOffset, uint32_t(last ? tsrblk::EndOfChain : freeHead_));
    cipher_->Encrypt(buffer, size_t(blockSize_));
    try {
        bytes_.WriteAt(uint64_t(block) * uint64_t(blockSize_), buffer, size_t(blockSize_));
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

// Walks to the chain's last block and links that one to the current free head; the links in
// between already serve as list links. With freeHead_ 9, the chain 3, 5, 6 becomes the list 3, 5,
// 6, 9. Nothing is written until the walk has succeeded.
int TTsrBlockedBinaryFile::FreeChain(int32_t first) {
    if (damaged_) return -tsr_reason::BlobFileDamaged;
    if (!ValidBlock(first)) return -tsr_reason::MemoFileDamaged;
    std::vector<uint8_t> buf(static_cast<size_t>(blockSize_));
    if (ReadBlock(first, buf.data()) != 0) return -2;
    int32_t blocks = ChainBlocks(buf.data());
    int32_t last = first;
    for (int32_t step = 1;; ++step) {
        // A known count stops the walk on the last block: for 3 blocks, steps 1 and 2 follow a
        // link and step 3 ends the loop.
        if (blocks > 0 && step >= blocks) break;
        int32_t raw = le::getI32(buf.data() + tsrblk::NextOffset);
        if (blocks < 0 && raw == tsrblk::EndOfChain) break;
        int32_t next = ChainNext(buf.data());
        if (next == 0 || step > lastBlock_) return -tsr_reason::MemoFileDamaged;
        last = next;
        if (ReadBlock(last, buf.data()) != 0) return -2;
    }
    le::put32(buf.data() + tsrblk::NextOffset, uint32_t(freeHead_));
    cipher_->Encrypt(buf.data(), buf.size());
    try {
        // The last block is written before the head moves, so a failed write leaves the free list
        // as it was.
        bytes_.WriteAt(uint64_t(last) * uint64_t(blockSize_), buf.data(), buf.size());
        freeHead_ = first;
        WriteHeader();
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

}  // namespace traxel
