#pragma once
// The memo file (".mmo") of a table: 256-byte blocks, each holding NextBlock
// and 252 bytes of 8-bit text (DOS code page in levels 1 and 2). A text ends
// at the first byte 0 or 26 and uses a single carriage return as line break;
// a text that fills its last block exactly continues into a block holding
// only the terminating 0.
#include <string>

#include "tsr/table/TTsrBlockedBinaryFile.h"

namespace traxel {

inline constexpr int32_t kTsrMemoBlockSize = 256;
inline constexpr int32_t kTsrMemoTextBytes = kTsrMemoBlockSize - 4;

class TTsrMemoFile : public TTsrBlockedBinaryFile {
public:
    TTsrMemoFile(TfsFileSystem* fileSystem, std::string fileName, const TTsrEncryption* cipher, int level);

    // The text (UTF-8) with carriage returns as CR LF and line feeds as
    // blanks. Raises ETsrEngine 112 for a broken chain, 2 for a read error.
    std::string ReadMemo(int32_t first);
    // Length of the converted text in 8-bit characters.
    int64_t MemoLength(int32_t first);
    // Frees the old chain (when not 0) and writes the text; returns the new
    // first block (0 for an empty text). Raises ETsrEngine on failure
    // (113 damaged, 156 too large, 3 write error).
    int32_t WriteMemo(int32_t oldFirst, const std::string& text);

protected:
    int32_t EffectiveBlockSize(int32_t) override { return kTsrMemoBlockSize; }

private:
    // Walks the chain; calls take(byte) for each text byte up to the end.
    template <typename F>
    void WalkText(int32_t first, F take);
    int level_;
};

}  // namespace traxel
