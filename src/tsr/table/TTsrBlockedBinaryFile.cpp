#include "tsr/table/TTsrBlockedBinaryFile.h"

#include <vector>

#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/pages/PageManagerErrors.h"

namespace traxel {

TTsrBlockedBinaryFile::TTsrBlockedBinaryFile(TfsFileSystem* fileSystem, std::string fileName,
                                             const TTsrEncryption* cipher, int16_t openReason)
    : TTsrTableFile(fileSystem, std::move(fileName)), FCipher(cipher), FOpenReason(openReason) {}

TTsrBlockedBinaryFile::~TTsrBlockedBinaryFile() {
    try {
        Close();
    } catch (...) {
        // A destructor must not throw; explicit Close() reports failures.
    }
}

int64_t TTsrBlockedBinaryFile::BlocksInFile() { return FStorage.Size() / FBlockSize; }

void TTsrBlockedBinaryFile::OpenBlocked(bool readOnly, bool exclusive) {
    try {
        OpenStorage(readOnly, exclusive);
    } catch (const ETsrEngine&) {
        throw ETsrEngine(FOpenReason, FFileName);
    }
    uint8_t header[tsrblk::HeaderBytes] = {};
    try {
        if (FBytes.ReadAt(0, header, sizeof header) != sizeof header) throw ETsrEngine(FOpenReason, FFileName);
    } catch (const ETsrPageManager&) {
        CloseStorage();
        throw ETsrEngine(FOpenReason, FFileName);
    } catch (const ETsrEngine&) {
        CloseStorage();
        throw;
    }
    FDamaged = false;
    FFreeHead = le::getI32(header + tsrblk::FreeHeadOffset);
    FLastBlock = le::getI32(header + tsrblk::LastBlockOffset);
    FStoredBlockSize = le::getI32(header + tsrblk::BlockSizeOffset);
    FBlockSize = EffectiveBlockSize(FStoredBlockSize);
    if (FLastBlock < 0 || FLastBlock > tsrblk::MaxBlock) {
        FLastBlock = 0;
        MarkDamaged();
    }
    // Blocks past the end of the file cannot be read: chains are followed
    // only through blocks the file holds.
    int64_t inFile = BlocksInFile();
    if (int64_t(FLastBlock) >= inFile) {
        FLastBlock = int32_t(std::max<int64_t>(inFile - 1, 0));
        MarkDamaged();
    }
    if (BlocksInFile() < int64_t(FFreeHead) || FFreeHead < 1) MarkDamaged();
}

void TTsrBlockedBinaryFile::CreateBlocked(int32_t blockSize) {
    CreateStorage();
    FDamaged = false;
    FStoredBlockSize = blockSize;
    FBlockSize = EffectiveBlockSize(blockSize);
    if (FDamaged) {
        CloseStorage();
        throw EDatabaseError("Invalid block size " + std::to_string(blockSize));
    }
    FFreeHead = 1;
    FLastBlock = 0;
    std::vector<uint8_t> block0(size_t(FBlockSize), 0);
    try {
        FBytes.WriteAt(0, block0.data(), block0.size());
        WriteHeader();
    } catch (const ETsrPageManager&) {
        CloseStorage();
        throw ETsrEngine(tsr_reason::WriteFileError, FFileName);
    }
}

void TTsrBlockedBinaryFile::WriteHeader() {
    uint8_t header[tsrblk::HeaderBytes];
    le::put32(header + tsrblk::FreeHeadOffset, uint32_t(FFreeHead));
    le::put32(header + tsrblk::LastBlockOffset, uint32_t(FLastBlock));
    le::put32(header + tsrblk::BlockSizeOffset, uint32_t(FStoredBlockSize));
    FBytes.WriteAt(0, header, sizeof header);
}

void TTsrBlockedBinaryFile::Flush() {
    if (!FStorage.IsOpen() || FReadOnly) return;
    try {
        if (!FDamaged) WriteHeader();
        FStorage.Flush();
    } catch (const Exception&) {
        throw ETsrEngine(tsr_reason::WriteFileError, FFileName);
    }
}

void TTsrBlockedBinaryFile::Close() {
    if (!FStorage.IsOpen()) return;
    std::exception_ptr failure;
    try {
        Flush();
    } catch (...) {
        failure = std::current_exception();
    }
    CloseStorage();
    if (failure) std::rethrow_exception(failure);
}

int TTsrBlockedBinaryFile::ReadBlock(int32_t b, uint8_t* buffer) {
    if (b < 1) return -2;
    size_t size = size_t(FBlockSize);
    try {
        if (FBytes.ReadAt(uint64_t(b) * uint64_t(FBlockSize), buffer, size) != size) return -2;
    } catch (const Exception&) {
        return -2;
    }
    FCipher->Decrypt(buffer, size);
    return 0;
}

int32_t TTsrBlockedBinaryFile::ChainNext(const uint8_t* block) const {
    int32_t next = int32_t(le::get32(block + tsrblk::NextOffset) & tsrblk::BlockNumberMask);
    return ValidBlock(next) ? next : 0;
}

int TTsrBlockedBinaryFile::AllocateBlock(int32_t& block) {
    if (FDamaged) return -tsr_reason::BlobFileDamaged;
    if (FFreeHead >= 1 && FFreeHead <= FLastBlock) {
        std::vector<uint8_t> buf(static_cast<size_t>(FBlockSize));
        if (ReadBlock(FFreeHead, buf.data()) != 0) return -2;
        int32_t next = le::getI32(buf.data() + tsrblk::NextOffset);
        if (next < 0) {
            MarkDamaged();
            return -tsr_reason::BlobFileDamaged;
        }
        block = FFreeHead;
        FFreeHead = int32_t(uint32_t(next) & tsrblk::BlockNumberMask);
        return 0;
    }
    if (FLastBlock >= tsrblk::MaxBlock) return -tsr_reason::MemoBlobTooLarge;
    block = ++FLastBlock;
    FFreeHead = FLastBlock + 1;
    return 0;
}

int TTsrBlockedBinaryFile::WriteChainBlock(int32_t block, uint8_t* buffer, bool last) {
    // The chain's next block is the one the next allocation hands out.
    le::put32(buffer + tsrblk::NextOffset, uint32_t(last ? tsrblk::EndOfChain : FFreeHead));
    FCipher->Encrypt(buffer, size_t(FBlockSize));
    try {
        FBytes.WriteAt(uint64_t(block) * uint64_t(FBlockSize), buffer, size_t(FBlockSize));
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

int TTsrBlockedBinaryFile::FreeChain(int32_t first) {
    if (FDamaged) return -tsr_reason::BlobFileDamaged;
    if (!ValidBlock(first)) return -tsr_reason::MemoFileDamaged;
    std::vector<uint8_t> buf(static_cast<size_t>(FBlockSize));
    if (ReadBlock(first, buf.data()) != 0) return -2;
    int32_t blocks = ChainBlocks(buf.data());
    int32_t last = first;
    for (int32_t step = 1;; ++step) {
        if (blocks > 0 && step >= blocks) break;
        int32_t raw = le::getI32(buf.data() + tsrblk::NextOffset);
        if (blocks < 0 && raw == tsrblk::EndOfChain) break;
        int32_t next = ChainNext(buf.data());
        if (next == 0 || step > FLastBlock) return -tsr_reason::MemoFileDamaged;
        last = next;
        if (ReadBlock(last, buf.data()) != 0) return -2;
    }
    le::put32(buf.data() + tsrblk::NextOffset, uint32_t(FFreeHead));
    FCipher->Encrypt(buf.data(), buf.size());
    try {
        FBytes.WriteAt(uint64_t(last) * uint64_t(FBlockSize), buf.data(), buf.size());
        FFreeHead = first;
        WriteHeader();
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

}  // namespace traxel
