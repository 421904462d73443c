#pragma once
// The BLOB file (".blb") of a table, for BLOB and wide memo columns. A
// value's first block holds NextBlock, the value's length and the first
// (block size - 8) bytes; every further block NextBlock and the next (block
// size - 4) bytes. The block size is stored in block 0 (0 means 4096).
#include <string>

#include "platform/ByteIO.h"
#include "tsr/table/TTsrBlockedBinaryFile.h"

namespace traxel {

inline constexpr int32_t kTsrDefaultBlobBlockSize = 4096;
inline constexpr int32_t kTsrMaxBlobBlockSize = 65768;
// The smallest block that holds a chain link, a length and one byte.
inline constexpr int32_t kTsrMinBlobBlockSize = 9;

class TTsrBlobFile : public TTsrBlockedBinaryFile {
public:
    TTsrBlobFile(TfsFileSystem* fileSystem, std::string fileName, const TTsrEncryption* cipher);

    // The value's bytes as stored. Raises ETsrEngine 112 for a broken chain
    // or a length the file cannot hold, 2 for a read error.
    Bytes ReadBlob(int32_t first);
    // Frees the old chain (when not 0) and writes the bytes; returns the new
    // first block (0 for no bytes).
    int32_t WriteBlob(int32_t oldFirst, const Bytes& data);

protected:
    int32_t EffectiveBlockSize(int32_t stored) override;
    int32_t ChainBlocks(const uint8_t* firstBlock) const override;

private:
    int32_t BlocksForLength(int64_t length) const;
};

}  // namespace traxel
