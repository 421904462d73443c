/*
 * Maps positions of a fixed-size internal file onto bytes of its chained pages, and reads, writes
 * and locks those bytes through the disk page manager. Create or Open has to run first: they fill
 * startPageNo_, size_ and pageNos_, and later calls find their page in that list instead of
 * following the links again. Single positions pass through CheckedPageByte and runs of bytes
 * through ForEachSegment, which cuts them at page ends; both use Locate for the arithmetic. Close
 * empties the shared state, after which CheckOpen raises an error naming the operation.
 */
#include "qdr/multiuser/TQdrInternalDBDirectAccessFile.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/ByteIO.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/TQdrDiskPageManager.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/multiuser/QdrInternalFileFormat.h"

namespace traxel {

using namespace qdrerr;

TQdrInternalDBDirectAccessFile::TQdrInternalDBDirectAccessFile(TQdrDiskPageManager& pages, int16_t pageType)
    : pages_(pages), pageType_(pageType) {}

void TQdrInternalDBDirectAccessFile::CheckOpen(const char* operation) const {
    if (startPageNo_ < 0) throw EQdrException(qdrerr::kClosedInternalFileDirect, {operation});
}

// The members are set only after the last page is linked, so an error part way leaves the handle
// closed.
int32_t TQdrInternalDBDirectAccessFile::Create(int32_t size) {
    if (startPageNo_ >= 0) throw EQdrException(qdrerr::kInternalFileExistsDirect, {startPageNo_});
    if (size < 0) throw EQdrException(qdrerr::kWriteAfterEnd, {0, 0, size});
    const int64_t count = qdrifile::PagesNeeded(size, pages_.PageDataSize());
    std::vector<int32_t> made;
    TQdrPageHolder previous;
    for (int64_t i = 0; i < count; ++i) {
        TQdrPageHolder page(pages_.NewPage(kSystemSession, pageType_));
        page->MayBeEncrypted = false;
        if (i == 0) {
            uint8_t* d = page->Data();
            d[qdrifile::kOffHeaderSize] = uint8_t(qdrifile::kHeaderSize);
            le::put32(d + qdrifile::kOffStoredSize, uint32_t(size));
        }
        // The number of the next page is known only once it exists, so the previous page is kept
        // in its holder until it can be linked.
        if (previous) previous->SetNextPageNo(page->PageNo());
        made.push_back(page->PageNo());
        previous = std::move(page);
    }
    previous.Reset();
    pageNos_ = std::move(made);
    size_ = size;
    // Relies on PagesNeeded giving at least 1, also for size 0; with an empty list front() would
    // be undefined.
    startPageNo_ = pageNos_.front();
    return startPageNo_;
}

// The new chain is built in locals and stored at the end, so a failed Open leaves the handle as it
// was.
void TQdrInternalDBDirectAccessFile::Open(int32_t startPageNo) {
    if (startPageNo < 0) throw EQdrException(qdrerr::kInvalidPageNo, {startPageNo});
    const uint32_t headerBytes = qdrpage::kHeaderSize + qdrifile::kHeaderSize;
    const int64_t total = pages_.GetTotalPageCount();
    // Checks the page number before reading and the page type after it, so a stray link cannot
    // bring a system page or a page of another kind into the list.
    auto readHeader = [&](int32_t no, uint8_t* buf) {
        if (no < 0 || no >= total || pages_.FreeSpaceManager()->IsSystemPage(no))
            throw EQdrException(qdrerr::kInvalidPageNumber);
        pages_.DirectReadPageData(buf, no, headerBytes, 0);
        int16_t type = le::getI16(buf + qdrpage::kOffPageType);
        if (type != pageType_) throw EQdrException(qdrerr::kInvalidInternalPageType, {type, pageType_});
    };
    uint8_t buf[qdrpage::kHeaderSize + qdrifile::kHeaderSize];
    readHeader(startPageNo, buf);
    const uint8_t* d = buf + qdrpage::kHeaderSize;
    int32_t size = le::getI32(d + qdrifile::kOffStoredSize);
    int64_t count = qdrifile::PagesNeeded(size, pages_.PageDataSize());
    // This must come before the walk: the walk reuses buf, which d points into, and takes its
    // length from count. A count above the database's total pages can only come from a damaged
    // size.
    if (d[qdrifile::kOffHeaderSize] != qdrifile::kHeaderSize || size < 0 || count > total)
        throw EQdrException(qdrerr::kInvalidDatabaseFormat);
    std::vector<int32_t> chain{startPageNo};
    std::set<int32_t> seen{startPageNo};
    int32_t next = le::getI32(buf + qdrpage::kOffNextPageNo);
    // The stored size decides where the walk ends, not the last link. A chain that stops early or
    // returns to a page already in seen raises the broken chain error.
    while (int64_t(chain.size()) < count) {
        if (next < 0 || !seen.insert(next).second)
            throw EQdrException(qdrerr::kBrokenPageChain, {chain.back(), next});
        readHeader(next, buf);
        chain.push_back(next);
        next = le::getI32(buf + qdrpage::kOffNextPageNo);
    }
    pageNos_ = std::move(chain);
    size_ = size;
    startPageNo_ = startPageNo;
}

void TQdrInternalDBDirectAccessFile::Close() {
    startPageNo_ = -1;
    size_ = 0;
    pageNos_.clear();
}

void TQdrInternalDBDirectAccessFile::Delete() {
    CheckOpen("Delete");
    // Uses the page list gathered by Create or Open. Close follows the loop, so an error while
    // deleting leaves the handle open.
    for (int32_t no : pageNos_) pages_.DeletePage(kSystemSession, no);
    Close();
}

// The file header occupies the start of the first page's data, so positions are shifted by its
// size. If D were 4000 and that header 10 bytes, position 3995 would give p = 4005: the second
// page, 5 bytes after its page header. There is no range check here; callers check first.
void TQdrInternalDBDirectAccessFile::Locate(int32_t position, int32_t& pageNo, uint32_t& offsetInPage) const {
    const uint32_t D = pages_.PageDataSize();
    int64_t p = int64_t(position) + qdrifile::kHeaderSize;
    pageNo = pageNos_[size_t(p / D)];
    offsetInPage = qdrpage::kHeaderSize + uint32_t(p % D);
}

// Valid positions run from 0 to size_ - 1, so a file of size 0 has no byte to lock.
TQdrInternalDBDirectAccessFile::PageByte TQdrInternalDBDirectAccessFile::CheckedPageByte(int32_t position) const {
    if (position < 0 || position >= size_) throw EQdrException(qdrerr::kSeekBeyondEnd, {size_, position});
    PageByte at;
    Locate(position, at.PageNo, at.Offset);
    return at;
}

// A range reaching outside the file is refused by ForEachSegment before the first byte is read.
void TQdrInternalDBDirectAccessFile::DirectReadBuffer(void* buffer, int32_t count, int32_t position) {
    CheckOpen("DirectReadBuffer");
    auto* dst = static_cast<uint8_t*>(buffer);
    ForEachSegment(position, count, [&](int32_t pageNo, uint32_t offset, uint32_t n) {
        pages_.DirectReadPageData(dst, pageNo, n, offset);
        dst += n;
        return false;
    });
}

void TQdrInternalDBDirectAccessFile::DirectWriteBuffer(const void* buffer, int32_t count, int32_t position) {
    // The sum is formed in 64 bits, so a large position plus count cannot wrap round and pass the
    // test. A count of 0 or less writes nothing, whatever the position.
    CheckOpen("DirectWriteBuffer");
    // Writing past the end has an error of its own; the file never grows.
    if (count > 0 && (position < 0 || int64_t(position) + count > size_))
        throw EQdrException(qdrerr::kWriteAfterEnd, {size_, position, count});
    const auto* src = static_cast<const uint8_t*>(buffer);
    ForEachSegment(position, count, [&](int32_t pageNo, uint32_t offset, uint32_t n) {
        pages_.DirectWritePageData(src, pageNo, n, offset);
        src += n;
        return false;
    });
}

bool TQdrInternalDBDirectAccessFile::LockFile() {
    CheckOpen("LockFile");
    // Offset 0 lies in the page header, while Locate starts after it, so the mutex cannot collide
    // with LockByte or a region lock.
    return pages_.LockPageByte(startPageNo_, 0);
}

bool TQdrInternalDBDirectAccessFile::UnlockFile() {
    CheckOpen("UnlockFile");
    return pages_.UnlockPageByte(startPageNo_, 0);
}

bool TQdrInternalDBDirectAccessFile::LockByte(int32_t position) {
    CheckOpen("LockByte");
    PageByte at = CheckedPageByte(position);
    return pages_.LockPageByte(at.PageNo, at.Offset);
}

bool TQdrInternalDBDirectAccessFile::UnlockByte(int32_t position) {
    CheckOpen("UnlockByte");
    PageByte at = CheckedPageByte(position);
    return pages_.UnlockPageByte(at.PageNo, at.Offset);
}

bool TQdrInternalDBDirectAccessFile::IsByteLocked(int32_t position) {
    CheckOpen("IsByteLocked");
    PageByte at = CheckedPageByte(position);
    return pages_.IsPageByteLocked(at.PageNo, at.Offset);
}

// An empty region returns false before its position is looked at. For callers, false means that
// the whole region was visited.
bool TQdrInternalDBDirectAccessFile::ForEachSegment(int32_t position, int32_t count,
                                                    const std::function<bool(int32_t, uint32_t, uint32_t)>& f) {
    if (count <= 0) return false;
    if (position < 0 || int64_t(position) + count > size_)
        throw EQdrException(qdrerr::kSeekBeyondEnd, {size_, position});
    while (count > 0) {
        int32_t pageNo;
        uint32_t offset;
        Locate(position, pageNo, offset);
        // The offset already includes the page header, so the room left is measured against the
        // full page size. With 100 bytes left in the page and a count of 250, n is 100 and the
        // other 150 start on the next page.
        uint32_t n = std::min<uint32_t>(uint32_t(count), pages_.PageSize() - offset);
        if (f(pageNo, offset, n)) return true;
        position += int32_t(n);
        count -= int32_t(n);
    }
    return false;
}

bool TQdrInternalDBDirectAccessFile::IsRegionLocked(int32_t position, int32_t count) {
    CheckOpen("IsRegionLocked");
    return ForEachSegment(position, count, [&](int32_t pageNo, uint32_t offset, uint32_t n) {
        return pages_.IsPageRegionLocked(pageNo, offset, n);
    });
}

bool TQdrInternalDBDirectAccessFile::IsRegionLockedExcept(int32_t position, int32_t count,
                                                          const std::vector<int32_t>& ownPositions) {
    CheckOpen("IsRegionLocked");
    std::vector<uint64_t> ownBytes;
    ownBytes.reserve(ownPositions.size());
    for (int32_t p : ownPositions) {
        PageByte at = CheckedPageByte(p);
        // Positions become absolute database file offsets here, so the same sorted list can serve
        // each page's test.
        ownBytes.push_back(pages_.PageOffset(at.PageNo) + at.Offset);
    }
    std::sort(ownBytes.begin(), ownBytes.end());
    return ForEachSegment(position, count, [&](int32_t pageNo, uint32_t offset, uint32_t n) {
        return pages_.IsPageRegionLockedExcept(pageNo, offset, n, ownBytes);
    });
}

// The callback returns true to stop at the first page that cannot be locked; the ranges gathered
// in taken are then released. An empty region counts as locked.
bool TQdrInternalDBDirectAccessFile::LockRegion(int32_t position, int32_t count) {
    CheckOpen("LockRegion");
    std::vector<std::pair<int32_t, std::pair<uint32_t, uint32_t>>> taken;
    bool failed = ForEachSegment(position, count, [&](int32_t pageNo, uint32_t offset, uint32_t n) {
        if (!pages_.LockPageRegion(pageNo, offset, n)) return true;
        taken.push_back({pageNo, {offset, n}});
        return false;
    });
    if (failed)
        for (auto& t : taken) pages_.UnlockPageRegion(t.first, t.second.first, t.second.second);
    return !failed;
}

bool TQdrInternalDBDirectAccessFile::UnlockRegion(int32_t position, int32_t count) {
    CheckOpen("UnlockRegion");
    bool ok = true;
    ForEachSegment(position, count, [&](int32_t pageNo, uint32_t offset, uint32_t n) {
        // The unlock call stands before ok in the expression, so a failure on one page does not
        // keep the following pages from being unlocked.
        ok = pages_.UnlockPageRegion(pageNo, offset, n) && ok;
        return false;
    });
    return ok;
}

}  // namespace traxel
