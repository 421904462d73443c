#pragma once
// Blocked files: an array of equal-sized blocks with a header block, a free
// list and one block chain per value. Block 0 holds FreeHead, LastBlock and
// the block size and is not enciphered (a reader needs the block size before
// it can decipher anything); every other block is enciphered as one unit and
// begins with NextBlock, the following block of its chain (28 bits; -1 ends
// a chain). Every chain and the free list are followed at most LastBlock
// steps, so a cycle ends in a damage error, never in a hang.
#include <string>

#include "tsr/table/TTsrDataFile.h"

namespace traxel {

namespace tsrblk {
inline constexpr int32_t FreeHeadOffset = 0;
inline constexpr int32_t LastBlockOffset = 4;
inline constexpr int32_t BlockSizeOffset = 8;
inline constexpr int32_t HeaderBytes = 12;
inline constexpr int32_t NextOffset = 0;
inline constexpr int32_t EndOfChain = -1;
inline constexpr uint32_t BlockNumberMask = 0x0FFFFFFF;  // block numbers fit in 28 bits
inline constexpr int32_t MaxBlock = 0x0FFFFFFF;
}  // namespace tsrblk

class TTsrBlockedBinaryFile : public TTsrTableFile {
public:
    // cipher: the table's; openReason: the reason a failed open raises
    // (31 for memo files, 111 for BLOB files).
    TTsrBlockedBinaryFile(TfsFileSystem* fileSystem, std::string fileName, const TTsrEncryption* cipher,
                          int16_t openReason);
    ~TTsrBlockedBinaryFile() override;

    // Opens the storage and reads the header; checks for damage.
    void OpenBlocked(bool readOnly, bool exclusive);
    // Creates a new file: FreeHead 1, LastBlock 0 and the block size.
    void CreateBlocked(int32_t blockSize);
    void Close();
    // Writes the header block and the cached pages back (reason 3 on failure).
    void Flush();

    int32_t BlockSize() const { return blockSize_; }
    int32_t FreeHead() const { return freeHead_; }
    int32_t LastBlock() const { return lastBlock_; }
    bool Damaged() const { return damaged_; }

    // Reads and deciphers block b (1 .. LastBlock): 0, or -2 on a read error.
    int ReadBlock(int32_t b, uint8_t* buffer);
    // Returns a value's blocks to the free list: 0, -112 for a broken chain,
    // -113 when the file is damaged.
    int FreeChain(int32_t first);

protected:
    // The block size in use for the stored one; marks damage when unusable.
    virtual int32_t EffectiveBlockSize(int32_t stored) = 0;
    // How many blocks the chain starting with this (deciphered) block has;
    // -1 when the chain runs to its end marker.
    virtual int32_t ChainBlocks(const uint8_t* firstBlock) const { (void)firstBlock; return -1; }

    // Takes the next block for a chain being written: 0, -113 (damaged) or
    // -156 (the file would exceed 2^28 blocks). The block is written with
    // WriteChainBlock, which links it to the block that the next allocation
    // returns.
    int AllocateBlock(int32_t& block);
    int WriteChainBlock(int32_t block, uint8_t* buffer, bool last);
    // The next block of a chain, or 0 when it lies outside 1 .. LastBlock.
    int32_t ChainNext(const uint8_t* block) const;
    bool ValidBlock(int32_t b) const { return b >= 1 && b <= lastBlock_; }
    void MarkDamaged() { damaged_ = true; }

    const TTsrEncryption* cipher_;
    int16_t openReason_;
    int32_t blockSize_ = 0;
    int32_t storedBlockSize_ = 0;  // as block 0 holds it (0 for a BLOB file's default)
    int32_t freeHead_ = 1;
    int32_t lastBlock_ = 0;
    bool damaged_ = false;

private:
    int64_t BlocksInFile();
    void WriteHeader();
};

}  // namespace traxel
