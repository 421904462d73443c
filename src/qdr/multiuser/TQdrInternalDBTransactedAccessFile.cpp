/*
 * Stores one block of content, optionally compressed with zlib, in a chain of pages reached
 * through a session. The first page's data begins with a header holding both sizes and the
 * algorithm; content follows it and runs on through the linked pages. The handle remembers only
 * the start page, so sizes and links are read afresh for the session given in each call. WriteFile
 * lengthens the chain as needed and rewrites the header, while ReadFile goes by the header's
 * stored size and so ignores surplus pages. Create or Open must come before the other page
 * operations.
 */
#include "qdr/multiuser/TQdrInternalDBTransactedAccessFile.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/multiuser/QdrInternalFileFormat.h"
#include "qdr/file/TQdrPageManager.h"

namespace traxel {

using namespace qdrerr;

namespace {

constexpr uint8_t kAlgorithmNone = 0;
// This is the only compression handled here; ReadFile and WriteFile both refuse other nonzero
// values with an error.
constexpr uint8_t kAlgorithmZlib = 1;

Bytes CompressZlib(const uint8_t* data, size_t size, int level) {
    // compressBound gives the worst-case size, so the buffer cannot be too small. compress2 then
    // replaces outSize with the real length, to which the result is cut.
    uLongf outSize = compressBound(uLong(size));
    Bytes out(outSize);
    // Levels outside 0 to 9 are replaced by zlib's default instead of being refused.
    if (level < 0 || level > 9) level = Z_DEFAULT_COMPRESSION;
    if (compress2(out.data(), &outSize, data, uLong(size), level) != Z_OK)
        throw EQdrException(qdrerr::kCompressionError);
    out.resize(outSize);
    return out;
}

// The caller must pass a size that is not negative, which GetSize has checked. Content that
// unpacks to fewer or more bytes than the header promised is treated as damaged.
Bytes DecompressZlib(const Bytes& stored, int32_t expectedSize) {
    Bytes out(static_cast<size_t>(expectedSize));
    uLongf outSize = uLongf(expectedSize);
    int rc = uncompress(out.data(), &outSize, stored.data(), uLong(stored.size()));
    if (rc != Z_OK || outSize != uLongf(expectedSize))
        throw EQdrException(qdrerr::kDecompressionError);
    return out;
}

}  // namespace

TQdrInternalDBTransactedAccessFile::TQdrInternalDBTransactedAccessFile(TQdrPageManager& pages, int16_t pageType)
    : pages_(pages), pageType_(pageType) {}

void TQdrInternalDBTransactedAccessFile::CheckOpen(const char* operation) const {
    if (startPageNo_ < 0) throw EQdrException(qdrerr::kClosedInternalFileTransacted, {operation});
}

// The header describes an empty uncompressed file, so GetSize and ReadAll work before the first
// WriteFile.
int32_t TQdrInternalDBTransactedAccessFile::Create(int32_t session) {
    if (startPageNo_ >= 0)
        throw EQdrException(qdrerr::kInternalFileExistsTransacted, {startPageNo_});
    TQdrPageHolder page(pages_.NewPage(session, pageType_));
    uint8_t* d = page->Data();
    d[qdrifile::kOffHeaderSize] = uint8_t(qdrifile::kHeaderSize);
    le::put32(d + qdrifile::kOffStoredSize, 0);
    le::put32(d + qdrifile::kOffUncompressedSize, 0);
    d[qdrifile::kOffAlgorithm] = kAlgorithmNone;
    page->MarkDirty();
    startPageNo_ = page->PageNo();
    return startPageNo_;
}

// Only the number is recorded; no page is read, so a wrong start page cannot show before a later
// call uses it.
void TQdrInternalDBTransactedAccessFile::Open(int32_t startPageNo) {
    if (startPageNo < 0) throw EQdrException(qdrerr::kInvalidPageNo, {startPageNo});
    startPageNo_ = startPageNo;
}

std::vector<int32_t> TQdrInternalDBTransactedAccessFile::ChainPages(int32_t session) {
    CheckOpen("ChainPages");
    // A chain can never be longer than the file has pages; a page met twice
    // means the links loop. Most chains are one page long, so the file's
    // size is asked for only once a chain grows beyond a few pages.
    constexpr size_t kChainLengthWithoutLimit = 16;
    int64_t limit = -1;
    std::vector<int32_t> chain;
    std::set<int32_t> seen;
    // A short chain is searched for the page itself; a longer one keeps a
    // set of what it met.
    auto metBefore = [&](int32_t no) {
        // With fewer than 16 pages a linear search is enough. When the chain holds 16, the set is
        // still empty and takes them over; from then on each new number is added by the insert
        // that also tests it.
        if (chain.size() < kChainLengthWithoutLimit) return std::find(chain.begin(), chain.end(), no) != chain.end();
        if (seen.empty()) seen.insert(chain.begin(), chain.end());
        return !seen.insert(no).second;
    };
    int32_t no = startPageNo_;
    while (no != kNoPage) {
        if (chain.size() >= kChainLengthWithoutLimit && limit < 0) limit = pages_.PageCountLimit();
        // A negative number other than kNoPage, a repeated page or a chain already at the limit
        // raises the error, which names the last good page and the bad link.
        if (no < 0 || metBefore(no) || (limit >= 0 && int64_t(chain.size()) >= limit)) {
            int32_t from = chain.empty() ? startPageNo_ : chain.back();
            throw EQdrException(qdrerr::kBrokenPageChain, {from, no});
        }
        chain.push_back(no);
        TQdrPageHolder page(pages_.GetPage(session, no, true, pageType_));
        no = page->NextPageNo();
    }
    return chain;
}

TQdrInternalFileSize TQdrInternalDBTransactedAccessFile::GetSize(int32_t session) {
    CheckOpen("GetSize");
    TQdrPageHolder page(pages_.GetPage(session, startPageNo_, true, pageType_));
    const uint8_t* d = page->Data();
    TQdrInternalFileSize size;
    size.StoredSize = le::getI32(d + qdrifile::kOffStoredSize);
    size.UncompressedSize = le::getI32(d + qdrifile::kOffUncompressedSize);
    size.Algorithm = d[qdrifile::kOffAlgorithm];
    if (d[qdrifile::kOffHeaderSize] != qdrifile::kHeaderSize || size.StoredSize < 0 || size.UncompressedSize < 0)
        throw EQdrException(qdrerr::kCannotReadInternalFile, {size.StoredSize, size.UncompressedSize});
    // Uncompressed files record the same number twice; older writers may
    // leave the second one at zero.
    if (size.Algorithm == kAlgorithmNone) size.UncompressedSize = size.StoredSize;
    // A damaged header must not make a reader allocate gigabytes: the stored
    // bytes fit in the file's pages, and deflate cannot expand more than
    // about a thousand times.
    if (qdrifile::PagesNeeded(size.StoredSize, pages_.PageDataSize()) > int64_t(pages_.PageCountLimit()))
        throw EQdrException(qdrerr::kShortInternalFile, {size.StoredSize, size.UncompressedSize, 0});
    // For 1000 stored bytes the limit is 1,101,024. The product is formed in 64 bits because it
    // would overflow 32 bits from about 1.95 million stored bytes; the added 1024 leaves room for
    // very small files.
    if (size.Algorithm != kAlgorithmNone && int64_t(size.UncompressedSize) > int64_t(size.StoredSize) * 1100 + 1024)
        throw EQdrException(qdrerr::kDecompressionError);
    return size;
}

Bytes TQdrInternalDBTransactedAccessFile::ReadAll(int32_t session) {
    TQdrInternalFileSize size = GetSize(session);
    Bytes out(size_t(size.UncompressedSize));
    ReadFile(session, out.data(), size.UncompressedSize);
    return out;
}

// A count below the full size returns the beginning of the content. The stored bytes are still
// gathered completely, since decompression needs the whole stream.
void TQdrInternalDBTransactedAccessFile::ReadFile(int32_t session, void* buffer, int32_t count) {
    TQdrInternalFileSize size = GetSize(session);
    if (count < 0 || count > size.UncompressedSize)
        throw EQdrException(qdrerr::kCannotReadInternalFile, {size.UncompressedSize, count});
    const uint32_t D = pages_.PageDataSize();
    Bytes stored(size_t(size.StoredSize));
    size_t done = 0;
    uint32_t offset = qdrifile::kHeaderSize;
    int64_t limit = pages_.PageCountLimit();
    std::set<int32_t> seen;
    int32_t no = startPageNo_;
    // The walk ends once StoredSize bytes are gathered, so links after that point are not
    // followed. An empty file reads no page in this loop.
    while (done < stored.size()) {
        if (no == kNoPage)
            throw EQdrException(qdrerr::kShortInternalFile, {size.StoredSize, int64_t(done), count});
        if (no < 0 || !seen.insert(no).second || int64_t(seen.size()) > limit)
            throw EQdrException(qdrerr::kBrokenPageChain, {startPageNo_, no});
        TQdrPageHolder page(pages_.GetPage(session, no, true, pageType_));
        size_t n = std::min<size_t>(D - offset, stored.size() - done);
        std::memcpy(stored.data() + done, page->Data() + offset, n);
        done += n;
        // Only the first page carries the file header; on later pages content starts at the
        // beginning of the data.
        offset = 0;
        no = page->NextPageNo();
    }
    if (size.Algorithm == kAlgorithmNone) {
        if (count > 0) std::memcpy(buffer, stored.data(), size_t(count));
        return;
    }
    if (size.Algorithm != kAlgorithmZlib) throw EQdrException(qdrerr::kDecompressionError);
    Bytes plain = DecompressZlib(stored, size.UncompressedSize);
    if (count > 0) std::memcpy(buffer, plain.data(), size_t(count));
}

void TQdrInternalDBTransactedAccessFile::WriteFile(int32_t session, const void* buffer, int32_t compressionLevel,
                                                   uint8_t compressionAlgorithm, int32_t count) {
    CheckOpen("WriteFile");
    if (count < 0) throw EQdrException(qdrerr::kCompressionError);
    const auto* src = static_cast<const uint8_t*>(buffer);
    Bytes compressed;
    if (compressionAlgorithm != kAlgorithmNone) {
        if (compressionAlgorithm != kAlgorithmZlib) throw EQdrException(qdrerr::kCompressionError);
        // Compression finishes before a page is touched, so an error in it leaves the old content
        // in place. The compressed buffer must live to the end of the method because src points
        // into it.
        compressed = CompressZlib(src, size_t(count), compressionLevel);
        src = compressed.data();
    }
    const int32_t stored = compressionAlgorithm != kAlgorithmNone ? int32_t(compressed.size()) : count;
    const uint32_t D = pages_.PageDataSize();
    const int64_t needed = qdrifile::PagesNeeded(stored, D);

    // Walk the existing chain and append pages while more are needed; a
    // longer chain keeps its surplus pages.
    std::vector<int32_t> chain = ChainPages(session);
    // Each round links one new page behind the last, so a chain of 1 with 3 needed takes two
    // rounds. The old last page is marked dirty because its link has changed.
    while (int64_t(chain.size()) < needed) {
        TQdrPageHolder fresh(pages_.NewPage(session, pageType_));
        TQdrPageHolder last(pages_.GetPage(session, chain.back(), true, pageType_));
        last->SetNextPageNo(fresh->PageNo());
        last->MarkDirty();
        chain.push_back(fresh->PageNo());
    }
    size_t done = 0;
    // The header is written only in the round for i = 0, so an empty file also needs one round to
    // record its new size.
    for (int64_t i = 0; i < needed; ++i) {
        TQdrPageHolder page(pages_.GetPage(session, chain[size_t(i)], true, pageType_));
        uint32_t offset = 0;
        if (i == 0) {
            uint8_t* d = page->Data();
            d[qdrifile::kOffHeaderSize] = uint8_t(qdrifile::kHeaderSize);
            le::put32(d + qdrifile::kOffStoredSize, uint32_t(stored));
            le::put32(d + qdrifile::kOffUncompressedSize, uint32_t(count));
            d[qdrifile::kOffAlgorithm] = compressionAlgorithm;
            offset = qdrifile::kHeaderSize;
        }
        size_t n = std::min<size_t>(D - offset, size_t(stored) - done);
        // The guard keeps memcpy from being called with a null source when there is no content.
        if (n > 0) std::memcpy(page->Data() + offset, src + done, n);
        done += n;
        page->MarkDirty();
    }
}

void TQdrInternalDBTransactedAccessFile::Delete(int32_t session) {
    CheckOpen("Delete");
    // The page numbers are collected completely before the first deletion, because the links are
    // stored in the pages being deleted. Surplus pages left by shorter rewrites are in the chain
    // and go too.
    for (int32_t no : ChainPages(session)) pages_.DeletePage(session, no);
    startPageNo_ = -1;
}

}  // namespace traxel
