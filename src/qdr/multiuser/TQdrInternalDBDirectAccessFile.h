#pragma once
// An internal file of fixed size that is read and written in place on disk,
// bypassing the cache and never encrypted. Its main use is as a set of lock
// targets: locking position p locks the one file byte that holds p, and the
// first byte of its first page is the file's mutex.
#include <cstdint>
#include <functional>
#include <vector>

namespace traxel {

class TQdrDiskPageManager;

class TQdrInternalDBDirectAccessFile {
public:
    TQdrInternalDBDirectAccessFile(TQdrDiskPageManager& pages, int16_t pageType);
    virtual ~TQdrInternalDBDirectAccessFile() = default;

    // Allocates every page of a file of `size` bytes in the system session
    // (written at its commit); returns the start page.
    int32_t Create(int32_t size);
    // Reads the size from the first page and walks the chain once.
    void Open(int32_t startPageNo);
    void Close();
    bool IsOpen() const { return startPageNo_ >= 0; }
    // Deletes the pages in the system session.
    void Delete();

    int32_t StartPageNo() const { return startPageNo_; }
    int32_t GetSize() const { return size_; }
    const std::vector<int32_t>& PageNos() const { return pageNos_; }

    void DirectReadBuffer(void* buffer, int32_t count, int32_t position);
    void DirectWriteBuffer(const void* buffer, int32_t count, int32_t position);

    // The file's mutex: the first byte of the first page. One attempt.
    bool LockFile();
    bool UnlockFile();
    bool LockByte(int32_t position);
    bool UnlockByte(int32_t position);
    bool IsByteLocked(int32_t position);
    // Tested page by page when the region spans several pages.
    bool IsRegionLocked(int32_t position, int32_t count);
    // The same test, except that locks this handle holds on the single bytes
    // at `ownPositions` do not count.
    bool IsRegionLockedExcept(int32_t position, int32_t count, const std::vector<int32_t>& ownPositions);
    // A run of bytes locked page by page as one range per page; all or none.
    bool LockRegion(int32_t position, int32_t count);
    bool UnlockRegion(int32_t position, int32_t count);

protected:
    void CheckOpen(const char* operation) const;
    // Page number and offset within that page (header included) of a byte.
    void Locate(int32_t position, int32_t& pageNo, uint32_t& offsetInPage) const;
    struct PageByte {
        int32_t PageNo;
        uint32_t Offset;
    };
    // Where the byte at a position inside the file lies; a position outside
    // the file raises a native error.
    PageByte CheckedPageByte(int32_t position) const;
    // Calls f(page, offset in page, count) for each page's part of the
    // region; stops and returns true when f does.
    bool ForEachSegment(int32_t position, int32_t count, const std::function<bool(int32_t, uint32_t, uint32_t)>& f);

    TQdrDiskPageManager& pages_;
    int16_t pageType_;
    int32_t startPageNo_ = -1;
    int32_t size_ = 0;
    std::vector<int32_t> pageNos_;
};

}  // namespace traxel
