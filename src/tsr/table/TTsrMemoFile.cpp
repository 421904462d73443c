/*
 * Turns memo text into chains of fixed-size blocks and back. Reading and measuring share one walk
 * that hands over stored bytes up to the end mark, so both treat line breaks and damaged chains
 * alike. Writing frees the old chain, converts the text to its stored form, then allocates and
 * fills blocks in order.
 */
#include "tsr/table/TTsrMemoFile.h"

#include <cstring>
#include <vector>

#include "platform/CodePage.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"

namespace traxel {

namespace {

constexpr uint8_t kEndOfText = 0;
constexpr uint8_t kEofMark = 26;
constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;

}  // namespace

TTsrMemoFile::TTsrMemoFile(TfsFileSystem* fileSystem, std::string fileName, const TTsrEncryption* cipher, int level)
    : TTsrBlockedBinaryFile(fileSystem, std::move(fileName), cipher, tsr_reason::CannotOpenMemoFile), level_(level) {}

template <typename F>
void TTsrMemoFile::WalkText(int32_t first, F take) {
    if (!ValidBlock(first)) throw ETsrEngine(tsr_reason::MemoFileDamaged, fileName_);
    std::vector<uint8_t> block(kTsrMemoBlockSize);
    int32_t b = first;
    for (int32_t steps = 0;; ++steps) {
        // A chain cannot have more blocks than the file, so this bound ends a chain that loops:
        // with lastBlock_ 5, a sixth read is refused.
        if (steps >= lastBlock_) throw ETsrEngine(tsr_reason::MemoFileDamaged, fileName_);
        if (ReadBlock(b, block.data()) != 0) throw ETsrEngine(tsr_reason::ReadFileError, fileName_);
        for (int32_t i = 4; i < kTsrMemoBlockSize; ++i) {
            uint8_t c = block[size_t(i)];
            if (c == kEndOfText || c == kEofMark) return;
            take(c);
        }
        b = ChainNext(block.data());
        // Only an end mark finishes a text; a link of 0 before one means the chain was cut short.
        if (b == 0) throw ETsrEngine(tsr_reason::MemoFileDamaged, fileName_);
    }
}

std::string TTsrMemoFile::ReadMemo(int32_t first) {
    std::string stored;
    WalkText(first, [&](uint8_t c) {
        if (c == kCR) {
            stored += "\r\n";
        } else if (c == kLF) {
            stored += ' ';
        } else {
            stored += char(c);
        }
    });
    // Levels 1 and 2 store the DOS code page.
    if (level_ <= 2) stored = OemToAnsi(stored);
    return Cp1252ToUtf8(stored);
}

int64_t TTsrMemoFile::MemoLength(int32_t first) {
    int64_t n = 0;
    // Counts before the UTF-8 conversion, so a character that takes several bytes in ReadMemo's
    // result still counts as 1.
    WalkText(first, [&](uint8_t c) { n += c == kCR ? 2 : 1; });
    return n;
}

int32_t TTsrMemoFile::WriteMemo(int32_t oldFirst, const std::string& text) {
    if (damaged_) throw ETsrEngine(tsr_reason::BlobFileDamaged, fileName_);
    if (oldFirst != 0) {
        // The old chain is released even when the new text is empty, so the caller must replace
        // oldFirst with the returned number.
        if (int r = FreeChain(oldFirst); r != 0) throw ETsrEngine(int16_t(-r), fileName_);
    }
    std::string ansi = Utf8ToCp1252(text);
    std::string stored;
    for (size_t i = 0; i < ansi.size(); ++i) {
        char c = ansi[i];
        // c still holds the carriage return, so CR LF, a lone CR and a lone LF each store one CR.
        if (c == '\r' && i + 1 < ansi.size() && ansi[i + 1] == '\n') ++i;
        stored += (c == '\n') ? '\r' : c;
    }
    if (level_ <= 2) stored = AnsiToOem(stored);
    if (stored.empty()) return 0;
    // The end mark counts towards the block: 251 characters fit in one, 252 need a second.
    stored.push_back(char(kEndOfText));
    std::vector<uint8_t> block(kTsrMemoBlockSize);
    int32_t first = 0;
    for (size_t pos = 0; pos < stored.size(); pos += kTsrMemoTextBytes) {
        int32_t b = 0;
        if (int r = AllocateBlock(b); r != 0) throw ETsrEngine(int16_t(-r), fileName_);
        if (first == 0) first = b;
        // Clears what the previous piece left behind in the shared buffer.
        std::fill(block.begin(), block.end(), 0);
        size_t n = std::min<size_t>(kTsrMemoTextBytes, stored.size() - pos);
        std::memcpy(block.data() + 4, stored.data() + pos, n);
        bool last = pos + kTsrMemoTextBytes >= stored.size();
        if (WriteChainBlock(b, block.data(), last) != 0) throw ETsrEngine(tsr_reason::WriteFileError, fileName_);
    }
    return first;
}

}  // namespace traxel
