/*
 * Gives one file or directory inside the container a byte-addressed view of its data, which lies
 * in a chain of pages linked through the FAT. PageOfIndex follows that chain and remembers it,
 * Locate brings a page into a buffer, and Read and Write copy between buffers and caller. Written
 * data waits in dirty buffers until Flush stores the pages and then brings the directory entry up
 * to date. Directories are read and written the same way, so a file changes its own entry through
 * its parent. Reload fetches the entry again and marks the file lost when it no longer matches,
 * after which reading, writing and resizing throw.
 */
#include "tsr/fs/TfsVirtualFile.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/fs/TfsCompoundFileImpl.h"
#include "tsr/fs/TsrSliceBySlice.h"

namespace traxel {

using namespace compound;

namespace {
// Clean buffers kept per file before they are recycled. The page cache above
// holds the working set; this cache only has to carry the current pages.
constexpr size_t kMaxBuffers = 256;
// Extending a file by more pages than this writes the zero pages straight
// to disk instead of keeping zeroed buffers.
constexpr int64_t kMaxBufferedExtension = 256;

// Rounds up: 0 bytes need no page, 1 byte needs one and kPageSize + 1 bytes need two.
int64_t PagesFor(int64_t size) { return (size + kPageSize - 1) / kPageSize; }
}  // namespace

TfsVirtualFile::TfsVirtualFile(TfsCompoundFileImpl& impl, TfsVirtualFile* parent, int entryIndex,
                               int32_t firstPage, int64_t size, bool isDirectory)
    : impl_(impl),
      parent_(parent),
      entryIndex_(entryIndex),
      isDirectory_(isDirectory),
      firstPage_(firstPage),
      size_(size),
      entryFirstPage_(firstPage),
      entrySize_(size) {
    // A file cannot be larger than the container that holds it. The page count is widened first so
    // that the product does not overflow 32 bits.
    if (size < 0 || size > int64_t(impl.PageCount()) * kPageSize)
        RaiseCompoundDamage(impl.FileName(), "a file size beyond the end of the container");
    if (firstPage != kNoPage && size > 0) impl.ValidatePage(firstPage, "a directory entry");
}

TfsVirtualFile::~TfsVirtualFile() = default;

void TfsVirtualFile::CheckNotLost() const {
    if (lost_) throw EInOutError("File " + name_ + " not found.", ENOENT);
}

// ---- the chain -----------------------------------------------------------

int32_t TfsVirtualFile::PageOfIndex(int64_t pageIndex) {
    // The chain is read from the FAT only as far as needed. With links 5, 9, 7, end, index 1
    // stores 5 and 9 and returns 9; index 3 then adds 7, meets the end and returns kNoPage.
    if (chain_.empty()) {
        if (firstPage_ == kNoPage) return kNoPage;
        impl_.ValidatePage(firstPage_, "a first page");
        chain_.push_back(firstPage_);
        chainPages_.insert(firstPage_);
    }
    while (int64_t(chain_.size()) <= pageIndex) {
        int32_t next = impl_.FatGet(chain_.back());
        if (next == kFatEndOfChain) return kNoPage;
        // Pages 0 and 1 start the FAT and the root: no chain leads there.
        if (next <= kRootDirPage) impl_.ValidatePage(-1, "a chain");
        impl_.ValidatePage(next, "a chain");
        // Without this check a damaged FAT whose links run in a circle would make chain_ grow
        // without end.
        if (!chainPages_.insert(next).second) RaiseCompoundDamage(impl_.FileName(), "a page chain loops");
        chain_.push_back(next);
    }
    return chain_[size_t(pageIndex)];
}

// Each round asks for the page just behind the known ones, which adds one page to chain_ until the
// end is met.
int64_t TfsVirtualFile::ChainLength() {
    // Walks to the end; the walk is bounded by the page count.
    while (PageOfIndex(int64_t(chain_.size())) != kNoPage) {
    }
    return int64_t(chain_.size());
}

// Brings the chain to the given number of pages. With 3 pages present, a target of 6 and
// bufferedIndex 5, pages 3 and 4 are zeroed and 5 is left to the caller; -1 leaves none out.
void TfsVirtualFile::ExtendChainTo(int64_t pages, int64_t bufferedIndex) {
    // The whole chain must be known first, because new pages are linked behind chain_.back().
    const int64_t have = ChainLength();
    const bool buffered = pages - have <= kMaxBufferedExtension;
    for (int64_t i = have; i < pages; ++i) {
        int32_t page = impl_.AllocatePage(chain_.empty() ? kNoPage : chain_.back());
        // Must come before the push_back, since an empty chain_ is the sign that this page is the
        // file's first.
        if (chain_.empty()) firstPage_ = page;
        chain_.push_back(page);
        chainPages_.insert(page);
        if (i == bufferedIndex) continue;  // the caller fills that one
        // A reused page still holds a deleted file's bytes: new space reads
        // as zeros.
        if (buffered) {
            PageBuffer* b = TakeBuffer(i);
            std::memset(b->Data, 0, kPageSize);
            b->Page = page;
            b->Flags = PageBuffer::kDirty;
        } else {
            impl_.WriteZeroPage(page);
        }
    }
}

// ---- buffers -------------------------------------------------------------

TfsVirtualFile::PageBuffer* TfsVirtualFile::TakeBuffer(int64_t pageIndex) {
    // Dirty and pinned buffers survive the trimming, so the cache can grow past kMaxBuffers until
    // a Flush.
    if (buffers_.size() >= kMaxBuffers) TrimCleanBuffers();
    std::unique_ptr<PageBuffer> b;
    if (!free_.empty()) {
        b = std::move(free_.back());
        free_.pop_back();
    } else {
        b = std::make_unique<PageBuffer>();
    }
    // A recycled buffer still holds its former page in Data and Page, so the caller has to fill in
    // both.
    b->Position = pageIndex * kPageSize;
    b->Flags = 0;
    PageBuffer* raw = b.get();
    // The index must not be cached yet: assigning over a buffer would destroy it together with its
    // unwritten data.
    buffers_[pageIndex] = std::move(b);
    return raw;
}

// Buffers dropped here may be handed out again for other pages, so a pointer from Locate or
// TakeBuffer must not be kept across the next call that takes a buffer.
void TfsVirtualFile::TrimCleanBuffers() {
    for (auto it = buffers_.begin(); it != buffers_.end();) {
        if (it->second->Flags & (PageBuffer::kDirty | PageBuffer::kPinned)) {
            ++it;
            continue;
        }
        it->second->Flags = PageBuffer::kFree;
        if (free_.size() < kMaxBuffers) free_.push_back(std::move(it->second));
        it = buffers_.erase(it);
    }
}

// A write beyond the end of the chain allocates the missing pages at once,
// in file order, linked behind the chain's last page: the chain always
// matches the file, whatever order the writes come in, and no buffer ever
// waits for a page of its own.
TfsVirtualFile::PageBuffer* TfsVirtualFile::Locate(int64_t position, bool forWrite, bool wholePage) {
    const int64_t index = position / kPageSize;
    auto it = buffers_.find(index);
    if (it != buffers_.end()) return it->second.get();
    int32_t page = PageOfIndex(index);
    if (page == kNoPage) {
        if (!forWrite) {
            // A read exactly at the end on a page boundary is a caller's bad position; any other
            // missing page means that the chain does not cover the recorded size.
            if (position == size_ && position % kPageSize == 0)
                throw EInOutError("Invalid file position.", EINVAL);
            RaiseCompoundDamage(impl_.FileName(), "the chain of " + name_ + " is shorter than its size");
        }
        ExtendChainTo(index + 1, index);
        PageBuffer* b = TakeBuffer(index);
        // The write may cover only part of the page, and the rest has to read as zeros.
        std::memset(b->Data, 0, kPageSize);
        b->Page = chain_[size_t(index)];
        return b;
    }
    PageBuffer* b = TakeBuffer(index);
    b->Page = page;
    // A caller that overwrites the whole page saves the disk read; a partial write needs the old
    // bytes around it.
    if (!wholePage) impl_.ReadPage(page, b->Data);
    return b;
}

// ---- reading and writing -------------------------------------------------

int32_t TfsVirtualFile::Read(int64_t position, void* buffer, int32_t count) {
    CheckNotLost();
    if (count < 0 || position < 0) return -1;
    if (position >= size_ || count == 0) return 0;
    // Cuts the read at the end of the file: size 10000, position 9000 and count 4000 give 1000
    // bytes.
    const int32_t n = int32_t(std::min<int64_t>(count, size_ - position));
    auto* out = static_cast<uint8_t*>(buffer);
    // With 8192-byte pages, 20000 bytes from position 8000 go as 192 bytes from a buffer, two
    // whole pages directly if they are uncached and adjacent, and 3424 bytes from a buffer.
    for (int32_t done = 0; done < n;) {
        const int64_t at = position + done;
        if (at % kPageSize == 0 && n - done >= kPageSize) {
            // Whole pages that are not cached go straight from disk into the
            // caller's buffer, as many at once as lie one after the other.
            const int32_t run = DirectRun(at / kPageSize, (n - done) / kPageSize);
            if (run > 0) {
                // DirectRun has already followed the chain over the run, so chain_ holds this
                // index.
                impl_.ReadPages(chain_[size_t(at / kPageSize)], run, out + done);
                done += run * kPageSize;
                continue;
            }
        }
        PageBuffer* b = Locate(at, false, false);
        const int32_t offset = int32_t(at % kPageSize);
        const int32_t chunk = std::min(kPageSize - offset, n - done);
        std::memcpy(out + done, b->Data + offset, size_t(chunk));
        done += chunk;
    }
    return n;
}

namespace {

// A position in a list of slices that is filled front to back.
class SliceCursor {
public:
    SliceCursor(const IoSlice* slices, int count) : slices_(slices), count_(count) {}
    // Where the next byte goes (at least one byte of room left).
    uint8_t* Here() {
        SkipFull();
        return static_cast<uint8_t*>(slices_[index_].Data) + offset_;
    }
    void Advance(size_t bytes) { Take(bytes, nullptr); }
    // The next `bytes` of room as pieces (appended to `pieces` when given).
    void Take(size_t bytes, std::vector<IoSlice>* pieces) {
        // The slices must have at least this much room left, as nothing here stops at the end of
        // the list. Taking 24576 bytes from slices of 8192 and 16384 gives two pieces.
        while (bytes > 0) {
            SkipFull();
            const size_t here = std::min(bytes, slices_[index_].Size - offset_);
            if (pieces) pieces->push_back(IoSlice{static_cast<uint8_t*>(slices_[index_].Data) + offset_, here});
            offset_ += here;
            bytes -= here;
        }
    }

private:
    // Moves on only when more room is asked for, and steps over slices of size 0 as well.
    void SkipFull() {
        while (index_ < count_ && offset_ == slices_[index_].Size) {
            ++index_;
            offset_ = 0;
        }
    }

    const IoSlice* slices_;
    int count_;
    int index_ = 0;
    size_t offset_ = 0;
};

}  // namespace

int32_t TfsVirtualFile::ReadScatter(int64_t position, const IoSlice* slices, int count) {
    CheckNotLost();
    if (count < 0 || position < 0) return -1;
    int64_t total = 0;
    bool wholePages = position % kPageSize == 0;
    for (int i = 0; i < count; ++i) {
        total += int64_t(slices[i].Size);
        wholePages = wholePages && slices[i].Size % kPageSize == 0;
    }
    // The direct path below needs each page to lie inside one slice and a total that fits the
    // 32-bit result; other requests go through Read slice by slice.
    if (!wholePages || total > INT32_MAX)
        return ReadSliceBySlice(slices, count, position,
                                [&](void* buffer, int32_t want, int64_t at) { return Read(at, buffer, want); });
    if (position >= size_ || total == 0) return 0;
    const int64_t n = std::min(total, size_ - position);
    SliceCursor cursor(slices, count);
    std::vector<IoSlice> pieces;
    for (int64_t done = 0; done < n;) {
        const int64_t at = position + done;
        const int64_t left = n - done;
        if (left >= kPageSize) {
            const int32_t run = DirectRun(at / kPageSize, int32_t(left / kPageSize));
            if (run > 0) {
                pieces.clear();
                cursor.Take(size_t(run) * kPageSize, &pieces);
                // One run may fill several slices, so a single call reads pages that end up in
                // separate buffers.
                impl_.ReadPagesScatter(chain_[size_t(at / kPageSize)], run, pieces.data(), pieces.size());
                done += int64_t(run) * kPageSize;
                continue;
            }
        }
        // A cached page, or the last, partly used page of the file: every
        // page start lies on a page of room inside one slice.
        PageBuffer* b = Locate(at, false, false);
        const size_t chunk = size_t(std::min<int64_t>(kPageSize, left));
        std::memcpy(cursor.Here(), b->Data, chunk);
        cursor.Advance(chunk);
        done += int64_t(chunk);
    }
    return int32_t(n);
}

// Counts the pages from pageIndex on that are uncached and adjacent in the container: a chain of
// 5, 6, 7, 20 gives 3. A cached page ends the run because its buffer may be newer than the disk; 0
// sends the caller to Locate.
int32_t TfsVirtualFile::DirectRun(int64_t pageIndex, int32_t maxPages) {
    int32_t run = 0;
    int32_t first = kNoPage;
    while (run < maxPages && buffers_.find(pageIndex + run) == buffers_.end()) {
        const int32_t page = PageOfIndex(pageIndex + run);
        if (page == kNoPage) break;  // Locate reports the short chain
        if (run == 0) first = page;
        else if (page != first + run) break;
        ++run;
    }
    return run;
}

int32_t TfsVirtualFile::Write(int64_t position, const void* buffer, int32_t count) {
    CheckNotLost();
    if (count < 0 || position < 0) return -1;
    const auto* in = static_cast<const uint8_t*>(buffer);
    for (int32_t done = 0; done < count;) {
        const int64_t at = position + done;
        const int32_t offset = int32_t(at % kPageSize);
        const int32_t chunk = std::min(kPageSize - offset, count - done);
        // Writing past the end is allowed: Locate adds the missing pages, and those in between are
        // zeroed.
        PageBuffer* b = Locate(at, true, chunk == kPageSize);
        std::memcpy(b->Data + offset, in + done, size_t(chunk));
        b->Flags |= PageBuffer::kDirty;
        done += chunk;
    }
    // Set after the loop, so a write that throws leaves the size as it was. The directory entry
    // learns the new size in UpdateEntry.
    size_ = std::max(size_, position + count);
    return count;
}

void TfsVirtualFile::Resize(int64_t size) {
    CheckNotLost();
    if (size < 0) throw EInOutError("Invalid file size.", EINVAL);
    const int64_t pages = PagesFor(size);
    // Buffers behind the new end are dropped unwritten, since their pages leave the file.
    for (auto it = buffers_.lower_bound(pages); it != buffers_.end();) {
        it->second->Flags = PageBuffer::kFree;
        free_.push_back(std::move(it->second));
        it = buffers_.erase(it);
    }
    const int64_t have = ChainLength();
    if (have < pages) {
        ExtendChainTo(pages, -1);
    } else if (have > pages) {
        // Both ends of the cut part are noted before chain_ is shortened. Going from 20000 to 9000
        // bytes with 8192-byte pages keeps indexes 0 and 1 and frees from index 2 on.
        const int32_t cutFirst = chain_[size_t(pages)];
        const int32_t cutLast = chain_.back();
        // The kept part is ended before the rest is freed, so that the file never leads into free
        // pages.
        if (pages == 0) firstPage_ = kNoPage;
        else impl_.FatSet(chain_[size_t(pages - 1)], kFatEndOfChain);
        // chainPages_ has to match chain_, or a page that later returns to this file could be
        // taken for a loop.
        for (size_t i = size_t(pages); i < chain_.size(); ++i) chainPages_.erase(chain_[i]);
        chain_.resize(size_t(pages));
        impl_.FreeChain(cutFirst, cutLast);
    }
    size_ = size;
    UpdateEntry();
}

void TfsVirtualFile::Flush(bool invalidate) {
    // A call that arrives while a flush of this file is running returns at once.
    if (inFlush_) return;
    inFlush_ = true;
    try {
        for (auto& [index, b] : buffers_)
            if (b->Flags & (PageBuffer::kDirty | PageBuffer::kNew)) {
                impl_.WritePage(b->Page, b->Data, firstPage_);
                // Cleared only after the page was written, so a failed write leaves the buffer
                // dirty for the next Flush.
                b->Flags &= uint8_t(~(PageBuffer::kDirty | PageBuffer::kNew));
            }
        // Trimming waits until the loop is over, because it erases from buffers_ and can only drop
        // buffers that are already clean.
        if (invalidate) TrimCleanBuffers();
        UpdateEntry();
    } catch (...) {
        // If the flag stayed set after a failure, every later Flush would return without writing.
        inFlush_ = false;
        throw;
    }
    inFlush_ = false;
}

// Looks at page buffers only; a size or first page not yet stored in the directory entry does not
// count.
bool TfsVirtualFile::HasDirtyBuffers() const {
    for (const auto& [index, b] : buffers_)
        if (b->Flags & (PageBuffer::kDirty | PageBuffer::kNew)) return true;
    return false;
}

// Throws away unwritten changes as well, so a caller that wants to keep them has to Flush first.
void TfsVirtualFile::DropBuffers() {
    for (auto& [index, b] : buffers_) {
        b->Flags = PageBuffer::kFree;
        if (free_.size() < kMaxBuffers) free_.push_back(std::move(b));
    }
    buffers_.clear();
}

void TfsVirtualFile::UpdateEntry() {
    if (lost_) return;
    if (IsRoot()) {
        // The root has no entry in a parent; its size is kept through SetRootDirSize as a 32-bit
        // number.
        if (size_ > INT32_MAX) throw EfsCompoundFileError("Root directory of " + impl_.FileName() + " too large.");
        impl_.SetRootDirSize(int32_t(size_));
        entrySize_ = size_;
        return;
    }
    // With size and first page unchanged the entry is left alone, so overwriting data in place
    // does not move the Modified time.
    if (firstPage_ == entryFirstPage_ && size_ == entrySize_) return;
    // The entry is read first so that its name, attribute and creation time survive the rewrite.
    TfsDirEntry e = parent_->ReadEntry(entryIndex_);
    e.FirstPage = firstPage_;
    e.Size = size_;
    e.Modified = Now();
    parent_->WriteEntry(entryIndex_, e);
    entryFirstPage_ = firstPage_;
    entrySize_ = size_;
}

bool TfsVirtualFile::Reload() {
    ForgetChain();
    if (IsRoot()) {
        firstPage_ = kRootDirPage;
        size_ = entrySize_ = impl_.RootDirSize();
        entryFirstPage_ = firstPage_;
        return true;
    }
    // The parent is used as it stands, so it should be reloaded before its children.
    if (parent_->lost_ || entryIndex_ >= parent_->EntryCount()) {
        lost_ = true;
        return false;
    }
    TfsDirEntry e = parent_->ReadEntry(entryIndex_);
    // The slot may meanwhile hold another file, so name and kind must still agree before its
    // values are taken over.
    if (!SameText(e.Name, name_) || e.IsDirectory() != isDirectory_) {
        lost_ = true;
        return false;
    }
    if (e.Size < 0 || e.Size > int64_t(impl_.PageCount()) * kPageSize)
        RaiseCompoundDamage(impl_.FileName(), "a file size beyond the end of the container");
    firstPage_ = entryFirstPage_ = e.FirstPage;
    size_ = entrySize_ = e.Size;
    return true;
}

// ---- directory entries ---------------------------------------------------

TfsDirEntry TfsVirtualFile::ReadEntry(int index) {
    uint8_t raw[kDirEntrySize];
    if (Read(int64_t(index) * kDirEntrySize, raw, kDirEntrySize) != kDirEntrySize)
        RaiseCompoundDamage(impl_.FileName(), "a directory entry is cut short");
    TfsDirEntry e;
    const char* name = reinterpret_cast<const char*>(raw + kEntryOffName);
    // A name that fills its field has no terminating zero, hence the bounded length.
    e.Name = Cp1252ToUtf8(std::string_view(name, strnlen(name, kEntryNameSize)));
    e.Attr = raw[kEntryOffAttr];
    e.Size = le::getI64(raw + kEntryOffSize);
    e.Created = le::getDouble(raw + kEntryOffCreated);
    e.Modified = le::getDouble(raw + kEntryOffModified);
    e.FirstPage = le::getI32(raw + kEntryOffFirstPage);
    return e;
}

void TfsVirtualFile::WriteEntry(int index, const TfsDirEntry& e) {
    // Starting from zeros ends a short name properly and leaves no stray bytes in the entry.
    uint8_t raw[kDirEntrySize] = {};
    std::string name = Utf8ToCp1252(e.Name);
    // Cut after the conversion, when each character is one byte, so no character is split.
    if (name.size() > size_t(kEntryMaxName)) name.resize(kEntryMaxName);
    std::memcpy(raw + kEntryOffName, name.data(), name.size());
    raw[kEntryOffAttr] = e.Attr;
    le::put64(raw + kEntryOffSize, uint64_t(e.Size));
    le::putDouble(raw + kEntryOffCreated, e.Created);
    le::putDouble(raw + kEntryOffModified, e.Modified);
    le::put32(raw + kEntryOffFirstPage, uint32_t(e.FirstPage));
    // An index just behind the last entry makes the directory grow, as with any write past the
    // end.
    Write(int64_t(index) * kDirEntrySize, raw, kDirEntrySize);
}

// Only a leading "*" acts as a wildcard, and it finds the next used entry whatever follows it. To
// go on after a hit at 4, pass 5 as start; -1 means no further match.
int TfsVirtualFile::FindEntry(const std::string& pattern, int start) {
    const bool any = !pattern.empty() && pattern[0] == '*';
    const int count = EntryCount();
    for (int i = std::max(start, 0); i < count; ++i) {
        TfsDirEntry e = ReadEntry(i);
        if (any ? e.IsUsed() : SameText(e.Name, pattern)) return i;
    }
    return -1;
}

}  // namespace traxel
