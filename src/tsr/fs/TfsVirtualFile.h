#pragma once
// One file inside a compound container: a chain of pages with a cache of
// page buffers. Directories are virtual files whose content is an array of
// 109-byte entries (TfsDirEntry). All operations run while the owning
// container's critical section is held (inside BeginRead/BeginWrite).
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/DateTime.h"
#include "platform/OsFile.h"
#include "tsr/fs/TsrCompoundLayout.h"

namespace traxel {

class TfsCompoundFileImpl;

// One directory entry as it is in memory (name in UTF-8).
struct TfsDirEntry {
    std::string Name;
    uint8_t Attr = 0;
    int64_t Size = 0;
    TDateTime Created = 0;
    TDateTime Modified = 0;
    int32_t FirstPage = compound::kNoPage;

    bool IsUsed() const { return !Name.empty(); }
    bool IsDirectory() const { return (Attr & compound::kEntryAttrDirectory) != 0; }
};

class TfsVirtualFile {
public:
    // A cached page of the file.
    struct PageBuffer {
        static constexpr uint8_t kFree = 1;
        static constexpr uint8_t kNew = 2;
        static constexpr uint8_t kDirty = 4;
        static constexpr uint8_t kPinned = 8;
        int32_t Page = compound::kFatUnlinked;
        int64_t Position = 0;
        uint8_t Flags = kFree;
        uint8_t Data[compound::kPageSize];
    };

    // parent == nullptr: the root directory (its size lives in the header).
    TfsVirtualFile(TfsCompoundFileImpl& impl, TfsVirtualFile* parent, int entryIndex, int32_t firstPage,
                   int64_t size, bool isDirectory);
    ~TfsVirtualFile();
    TfsVirtualFile(const TfsVirtualFile&) = delete;
    TfsVirtualFile& operator=(const TfsVirtualFile&) = delete;

    int64_t Size() const { return size_; }
    int32_t FirstPage() const { return firstPage_; }
    TfsVirtualFile* Parent() const { return parent_; }
    int EntryIndex() const { return entryIndex_; }
    bool IsDirectory() const { return isDirectory_; }
    bool IsRoot() const { return parent_ == nullptr; }
    const std::string& Name() const { return name_; }
    void SetName(const std::string& name) { name_ = name; }

    // Reads up to count bytes at position; stops at the size. 0 at or beyond
    // the end.
    int32_t Read(int64_t position, void* buffer, int32_t count);
    // Reads from position on into the slices, one after the other (same
    // result as Read into one buffer). When the read starts on a page and
    // every slice holds whole pages, as the page cache's buffers do, pages
    // that are not cached go from disk straight into the slices.
    int32_t ReadScatter(int64_t position, const IoSlice* slices, int count);
    // Writes count bytes at position, extending the file when it passes the
    // end (pages are linked in file order).
    int32_t Write(int64_t position, const void* buffer, int32_t count);
    // Makes the chain ceil(size / 8192) pages long; freed pages go to the
    // front of the free list.
    void Resize(int64_t size);
    // Writes new and dirty buffers, then the directory entry when the first
    // page or the size changed. With invalidate, unpinned buffers become free.
    void Flush(bool invalidate);
    // Drops every buffer without writing (another process changed the file).
    void DropBuffers();
    // Re-reads first page and size from the directory entry after another
    // process changed the container. False when the entry no longer names
    // this file (deleted or renamed elsewhere).
    bool Reload();
    bool HasDirtyBuffers() const;
    // Forgets the cached chain (the FAT was reloaded).
    void ForgetChain() {
        chain_.clear();
        chainPages_.clear();
    }

    // Directory operations (this file must be a directory).
    int EntryCount() const { return int(size_ / compound::kDirEntrySize); }
    TfsDirEntry ReadEntry(int index);
    void WriteEntry(int index, const TfsDirEntry& entry);
    // First entry at or after start whose name matches: a pattern starting
    // with "*" matches every used entry, any other pattern a name equal to it
    // without regard to case (so "" finds the first unused entry). -1: none.
    int FindEntry(const std::string& pattern, int start);

    // Reference counts: handles of clients and open children.
    int RefCount = 0;
    int ChildCount = 0;

private:
    PageBuffer* Locate(int64_t position, bool forWrite, bool wholePage);
    void CheckNotLost() const;
    int64_t ChainLength();
    // Number of pages from pageIndex on (at most maxPages) that have no
    // buffer and lie one after the other on disk.
    int32_t DirectRun(int64_t pageIndex, int32_t maxPages);
    PageBuffer* TakeBuffer(int64_t pageIndex);
    int32_t PageOfIndex(int64_t pageIndex);
    void ExtendChainTo(int64_t pages, int64_t bufferedIndex);
    void WriteBack(PageBuffer& buffer);
    void UpdateEntry();
    void TrimCleanBuffers();

    TfsCompoundFileImpl& impl_;
    TfsVirtualFile* parent_;
    int entryIndex_;
    bool isDirectory_;
    std::string name_;
    int32_t firstPage_;
    int64_t size_;
    // What the directory entry holds, to rewrite it only on change.
    int32_t entryFirstPage_;
    int64_t entrySize_;
    bool inFlush_ = false;
    bool lost_ = false;  // deleted or renamed by another process

    // Physical pages of the file in chain order, as far as walked so far.
    std::vector<int32_t> chain_;
    std::unordered_set<int32_t> chainPages_;  // the same pages, to see a chain that loops
    // Buffers by page index (position div 8192); free buffers for reuse.
    std::map<int64_t, std::unique_ptr<PageBuffer>> buffers_;
    std::vector<std::unique_ptr<PageBuffer>> free_;
};

}  // namespace traxel
