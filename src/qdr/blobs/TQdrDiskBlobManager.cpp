/*
 * Stores the BLOB values of a table's records in pages and holds values being edited in memory
 * until their record is written. The editing calls put a handle id into the record's memory image;
 * WriteRecordBlobs follows these ids, deletes the old stored value of a changed field, stores the
 * new one and puts its reference into the image. SetFields has to run before the calls that take a
 * field number or a record image. A record change runs BeginRecordChange, WriteRecordBlobs, then
 * ConfirmWrittenBlobs or KeepHandlesOfFailedWrite, and ReleaseRecordBlobs drops what is still
 * cached for the image.
 */
#include "qdr/blobs/TQdrDiskBlobManager.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>

#include "qdr/errors/EQdrException.h"
#include "qdr/records/TQdrDiskRecordManager.h"

namespace traxel {

namespace {

constexpr int kPageNoSize = 4;
[[noreturn]] void InvalidSize(const qdrerr::TQdrError& error) { throw EQdrException(error); }

// Writes a byte stream across BLOB pages: when the current page is full
// the next page is made by `next` and becomes current.
template <typename NewPage>
void WriteAcross(TQdrPageHolder& cur, int& off, int dataSize, const uint8_t* src, size_t n, NewPage next) {
    while (n > 0) {
        // A full page is left only when more bytes remain, so on return off may equal dataSize
        // with cur still on the full page. WriteLarge tests for that before it notes where the
        // list starts.
        if (off == dataSize) {
            next();
            off = 0;
        }
        size_t k = std::min(n, size_t(dataSize - off));
        std::memcpy(cur->Data() + off, src, k);
        cur->MarkDirty();
        off += int(k);
        src += k;
        n -= k;
    }
}

}  // namespace

TQdrDiskBlobManager::TQdrDiskBlobManager(TQdrPageManager& pageManager, int32_t tableID, int32_t pageIndexRoot)
    : pm_(pageManager), tableID_(tableID), pageIndex_(pageManager, pageIndexRoot) {}

// A manager destroyed with live handles only loses those cached values (the
// records still refer to their stored ones); CheckReleased reports it.
TQdrDiskBlobManager::~TQdrDiskBlobManager() = default;

// A handle counts as live even if it was made only to read a value, so images that were merely
// read need ReleaseRecordBlobs too.
void TQdrDiskBlobManager::CheckReleased() const {
    if (!handles_.empty()) throw EQdrException(qdrerr::kBlobCacheNotReleased);
}

void TQdrDiskBlobManager::SetFields(const TQdrFieldDefs& fields) {
    fields_.clear();
    for (int i = 0; i < fields.Count(); ++i) {
        const TQdrFieldDef& f = fields[i];
        if (!IsBlobStorageType(f.StorageType)) continue;
        // The field number kept is the position in the full definition list, not in fields_,
        // because callers and the null bits use that number.
        fields_.push_back({i, f.MemorySlotOffset, f.BlobCompressionAlgorithm, f.BlobCompressionMode, f.BlobBlockSize});
    }
}

const TQdrDiskBlobManager::Field& TQdrDiskBlobManager::FieldOf(int fieldNo) const {
    for (const Field& f : fields_)
        if (f.FieldNo == fieldNo) return f;
    throw EQdrException(qdrerr::kInvalidFieldNumber, {fieldNo, int(fields_.size())});
}

// The owner is the table id for the pages of a large value and kNoPage for shared pages, which
// hold entries of many values.
TQdrPageHolder TQdrDiskBlobManager::NewBlobPage(int32_t session, int32_t owner) {
    TQdrPageHolder h(pm_.NewPage(session, ptTableBlob));
    h->SetOwnerID(owner);
    return h;
}

// ---- writing ---------------------------------------------------------------

TQdrBlobRef TQdrDiskBlobManager::WriteBlob(int32_t session, TQdrBlobDescriptor d, const Bytes& stored) {
    // The stored size is taken from the bytes themselves, so callers fill in only the block count
    // and uncompressed size. With a page data size of 4000, 3975 bytes give 3999 and go small,
    // while 3976 give 4000 and go large.
    d.StoredSize = int64_t(stored.size());
    if (d.StoredSize + kSmallLimitExtra < int64_t(pm_.PageDataSize())) return WriteSmall(session, d, stored);
    return WriteLarge(session, d, stored);
}

// Shared pages keep OwnerID -1; the page index entry counts the bytes used.
TQdrBlobRef TQdrDiskBlobManager::WriteSmall(int32_t session, TQdrBlobDescriptor d, const Bytes& stored) {
    // An entry costs its bytes plus its descriptor: 100 stored bytes count as 122 in the page
    // index. DeleteSmall must take off the same sum, or the index drifts from the page.
    const int need = int(d.StoredSize) + TQdrBlobDescriptor::kSize;
    const int dataSize = int(pm_.PageDataSize());
    TQdrPageWithRoom room = pageIndex_.FindRoom(session, need);
    int32_t pageNo = room.PageNo();
    TQdrPageHolder h;
    std::optional<TQdrSmallBlobPage> page;
    if (room) {
        h = TQdrPageHolder(pm_.GetPage(session, pageNo, true, ptTableBlob));
        page.emplace(h->Data(), dataSize, pageNo);
        // The page itself has the last word on whether the entry fits. If it refuses, the empty
        // holder h sends control into the block that makes a new page, and the given-up room makes
        // the index step below add an entry instead of updating the found one.
        if (!page->HasRoom(d.StoredSize)) {
            page.reset();
            h.Reset();
            // The new page's entry may go into the leaf the scan holds.
            room.GiveUp();
        }
    }
    if (!h) {
        h = NewBlobPage(session, kNoPage);
        pageNo = h->PageNo();
        page.emplace(h->Data(), dataSize, pageNo);
    }
    // A page the scan found is counted in the entry the scan read.
    if (room) pageIndex_.TakeRoom(session, room, need);
    else pageIndex_.AddOrIncrease(session, pageNo, need);
    int16_t no = page->AddEntry(d, stored.data());
    h->MarkDirty();
    return {pageNo, no};
}

// First page: descriptor, locator, data from offset 32; then data pages;
// then the list of every data page, right after the data.
TQdrBlobRef TQdrDiskBlobManager::WriteLarge(int32_t session, TQdrBlobDescriptor d, const Bytes& stored) {
    const int dataSize = int(pm_.PageDataSize());
    TQdrPageHolder cur = NewBlobPage(session, tableID_);
    // The first page number is both the value's reference and the first entry of its page list,
    // which ReadPageList uses as a check.
    const int32_t firstNo = cur->PageNo();
    d.BlobNo = -1;
    d.Write(cur->Data());
    std::vector<int32_t> dataPages{firstNo};
    int off = kFirstPageDataOffset;
    WriteAcross(cur, off, dataSize, stored.data(), stored.size(), [&] {
        cur = NewBlobPage(session, tableID_);
        dataPages.push_back(cur->PageNo());
    });
    if (off == dataSize) {  // the data filled its last page exactly
        cur = NewBlobPage(session, tableID_);
        off = 0;
    }
    const int32_t listStart = cur->PageNo();
    const int listOffset = off;
    // The list is built only after all data pages exist, since their numbers are not known
    // earlier.
    Bytes list(dataPages.size() * kPageNoSize);
    for (size_t i = 0; i < dataPages.size(); ++i) le::put32(list.data() + i * kPageNoSize, uint32_t(dataPages[i]));
    WriteAcross(cur, off, dataSize, list.data(), list.size(), [&] {
        TQdrPageHolder next = NewBlobPage(session, tableID_);
        // Links are set only between pages that hold the list. Data pages are not linked, as the
        // list names them.
        cur->SetNextPageNo(next->PageNo());
        cur->MarkDirty();
        cur = std::move(next);
    });
    cur->MarkDirty();
    cur.Reset();
    // The locator is filled in last because the list's start and length depend on how far the data
    // ran. By now cur has moved on, so the first page is fetched again.
    TQdrPageHolder first(pm_.GetPage(session, firstNo, true, ptTableBlob));
    uint8_t* loc = first->Data() + kOffLocator;
    le::put32(loc, uint32_t(listStart));
    le::put16(loc + 4, uint16_t(listOffset));
    le::put32(loc + 6, uint32_t(dataPages.size()));
    first->MarkDirty();
    return {firstNo, -1};
}

// ---- reading ---------------------------------------------------------------

bool TQdrDiskBlobManager::ReadSmall(int32_t session, const TQdrBlobRef& ref, TQdrStoredBlob& out) {
    TQdrPageHolder h(pm_.GetPage(session, ref.PageNo, true, ptTableBlob));
    TQdrSmallBlobPage page(h->Data(), int(h->PageDataSize()), ref.PageNo);
    return page.ReadEntry(ref.BlobNo, out.Descriptor, out.Stored);
}

// Reads count page numbers from the list, which may run on into further
// pages through NextPageNo. The walk is bounded by the pages the list can
// need, so a damaged chain ends in an error.
std::vector<int32_t> TQdrDiskBlobManager::ReadPageList(int32_t session, int32_t firstPage, int32_t startPage,
                                                       int offset, int32_t count, std::vector<int32_t>* listPages) {
    const int dataSize = int(pm_.PageDataSize());
    Bytes bytes(size_t(count) * kPageNoSize);
    size_t done = 0;
    int32_t pageNo = startPage;
    // The list may start near the end of a data page, hence the extra pages. With 1500 numbers
    // (6000 bytes), a data size of 4000 and offset 3996, the parts are 4, 4000 and 1996 bytes:
    // three pages, and 6000 / 4000 + 2 is 3.
    const size_t maxPages = bytes.size() / size_t(dataSize) + 2;
    for (size_t visited = 0; done < bytes.size(); ++visited) {
        if (pageNo < 0 || visited >= maxPages) InvalidSize(qdrerr::kBlobChainBroken);
        TQdrPageHolder h(pm_.GetPage(session, pageNo, true, ptTableBlob));
        if (listPages) listPages->push_back(pageNo);
        size_t k = std::min(bytes.size() - done, size_t(dataSize - offset));
        std::memcpy(bytes.data() + done, h->Data() + offset, k);
        done += k;
        // Only the first page of the list shares its space with data; the others are read from
        // their start.
        offset = 0;
        pageNo = h->NextPageNo();
    }
    std::vector<int32_t> pages(static_cast<size_t>(count));
    for (size_t i = 0; i < pages.size(); ++i) pages[i] = le::getI32(bytes.data() + i * kPageNoSize);
    // A list that does not begin with the value's own first page belongs to something else. This
    // also helps to tell the two forms apart when a reference may name either.
    if (pages.empty() || pages[0] != firstPage) InvalidSize(qdrerr::kBlobChainStart);
    return pages;
}

TQdrStoredBlob TQdrDiskBlobManager::ReadLarge(int32_t session, int32_t firstPage, std::vector<int32_t>* listPages) {
    const int dataSize = int(pm_.PageDataSize());
    TQdrStoredBlob out;
    int32_t listStart, count;
    int listOffset;
    {
        TQdrPageHolder h(pm_.GetPage(session, firstPage, true, ptTableBlob));
        out.Descriptor = TQdrBlobDescriptor::Read(h->Data());
        const uint8_t* loc = h->Data() + kOffLocator;
        listStart = le::getI32(loc);
        listOffset = le::get16(loc + 4);
        count = le::getI32(loc + 6);
    }
    const int64_t s = out.Descriptor.StoredSize;
    // This mirrors the choice in WriteBlob: a size that would have gone into a shared page cannot
    // belong to a large value. It also means at least 8 bytes run past the first page, so the page
    // formula below works on a positive number.
    if (s < 0 || out.Descriptor.UncompressedSize < 0 || s + kSmallLimitExtra < dataSize) InvalidSize(qdrerr::kInvalidBlobFieldSize);
    // The list must name exactly the pages the size needs, and no more
    // pages than the file has.
    const int64_t expected = 1 + (s - (dataSize - kFirstPageDataOffset) + dataSize - 1) / dataSize;
    // With a data size of 4000 and 10000 stored bytes, the first page holds 3968 and the other
    // 6032 need (6032 + 3999) / 4000 = 2 pages, so 3 are expected. The test comes before the list
    // and the value are allocated, so their sizes are bounded by the file's page count.
    if (count != expected || expected > pm_.PageCountLimit() || listOffset >= dataSize) InvalidSize(qdrerr::kBlobPageListSize);
    std::vector<int32_t> pages = ReadPageList(session, firstPage, listStart, listOffset, count, listPages);
    out.Stored.resize(size_t(s));
    size_t pos = 0;
    for (size_t i = 0; i < pages.size() && pos < out.Stored.size(); ++i) {
        const int from = i == 0 ? kFirstPageDataOffset : 0;
        TQdrPageHolder h(pm_.GetPage(session, pages[i], true, ptTableBlob));
        size_t k = std::min(out.Stored.size() - pos, size_t(dataSize - from));
        std::memcpy(out.Stored.data() + pos, h->Data() + from, k);
        pos += k;
    }
    // The last data page can also hold the start of the list, so a page may appear twice in
    // listPages.
    if (listPages) listPages->insert(listPages->end(), pages.begin(), pages.end());
    return out;
}

TQdrStoredBlob TQdrDiskBlobManager::ReadBlob(int32_t session, const TQdrBlobRef& ref) {
    TQdrStoredBlob out;
    if (ref.IsEmpty()) return out;
    if (ref.BlobNo == -1) return ReadLarge(session, ref.PageNo, nullptr);
    if (ref.BlobNo == kEitherFormBlobNo) {
        // The large form is tried first because its size, count and list checks can reject a page
        // that is not one. A failure is not reported; the reference is then looked up as entry 255
        // of a shared page.
        try {
            return ReadLarge(session, ref.PageNo, nullptr);
        } catch (const EQdrException&) {
        }
    }
    if (!ReadSmall(session, ref, out)) throw EQdrException(qdrerr::kCannotFindBlobField);
    return out;
}

// ---- deleting --------------------------------------------------------------

bool TQdrDiskBlobManager::IsLarge(int32_t session, const TQdrBlobRef& ref) {
    if (ref.BlobNo == -1) return true;
    if (ref.BlobNo != kEitherFormBlobNo) return false;
    // The only test for an ambiguous reference is a full trial read, so this costs as much as
    // reading the value, and an EQdrException counts as "not large".
    try {
        ReadLarge(session, ref.PageNo, nullptr);
        return true;
    } catch (const EQdrException&) {
        return false;
    }
}

void TQdrDiskBlobManager::DeleteSmall(int32_t session, const TQdrBlobRef& ref) {
    int left;
    TQdrBlobDescriptor d;
    {
        TQdrPageHolder h(pm_.GetPage(session, ref.PageNo, true, ptTableBlob));
        TQdrSmallBlobPage page(h->Data(), int(h->PageDataSize()), ref.PageNo);
        d = page.RemoveEntry(ref.BlobNo);
        left = page.Count();
        // The page's holder ends with this block, before the page may be deleted below.
        h->MarkDirty();
    }
    pageIndex_.DecreaseOrSet(session, ref.PageNo, int(d.StoredSize) + TQdrBlobDescriptor::kSize);
    if (left == 0) pm_.DeletePage(session, ref.PageNo);
}

void TQdrDiskBlobManager::DeleteLarge(int32_t session, int32_t firstPage) {
    std::vector<int32_t> pages;
    // The whole value is read first, so a broken page list throws before any page has been
    // deleted.
    ReadLarge(session, firstPage, &pages);
    // The set removes the page shared by data and list, which must not be deleted twice.
    std::set<int32_t> unique(pages.begin(), pages.end());
    for (int32_t pageNo : unique) pm_.DeletePage(session, pageNo);
}

void TQdrDiskBlobManager::DeleteBlob(int32_t session, const TQdrBlobRef& ref) {
    if (ref.IsEmpty()) return;
    if (IsLarge(session, ref))
        DeleteLarge(session, ref.PageNo);
    else
        DeleteSmall(session, ref);
}

// ---- values of a record ----------------------------------------------------

TQdrCompressedBLOBStream TQdrDiskBlobManager::NewStream(const Field& f) const {
    return TQdrCompressedBLOBStream(f.Algorithm, f.Mode, f.BlockSize);
}

TQdrDiskBlobManager::Handle& TQdrDiskBlobManager::HandleFor(uint8_t* mem, const Field& f, bool load,
                                                            int32_t session) {
    uint8_t* slot = mem + f.MemoryOffset;
    int32_t id = le::getI32(slot + kOffHandle);
    auto it = handles_.find(id);
    // An id of 0 means no handle. A cached value wins over the stored one whatever load says, so
    // later calls see earlier edits.
    if (id != 0 && it != handles_.end()) return it->second;
    Handle h;
    // A null field's reference means nothing.
    if (!TQdrRecordLayout::IsNull(mem, f.FieldNo)) h.OldRef = GetBlobRef(slot);
    // Without load the old value is not read, as the caller replaces it, but OldRef is still kept
    // so that WriteRecordBlobs can delete it.
    if (load && !h.OldRef.IsEmpty()) {
        TQdrStoredBlob b = ReadBlob(session, h.OldRef);
        // Algorithm, mode and block size come from the field definition, not from the stored
        // descriptor. The settings given to SetFields must therefore match those the value was
        // stored with.
        h.Stream = std::make_unique<TQdrCompressedBLOBStream>(TQdrCompressedBLOBStream::Open(
            std::move(b.Stored), b.Descriptor.BlockCount, b.Descriptor.UncompressedSize, f.Algorithm, f.Mode,
            f.BlockSize));
    } else {
        h.Stream = std::make_unique<TQdrCompressedBLOBStream>(NewStream(f));
    }
    id = nextHandle_++;
    if (nextHandle_ <= 0) nextHandle_ = 1;
    le::put32(slot + kOffHandle, uint32_t(id));
    return handles_[id] = std::move(h);
}

TQdrCompressedBLOBStream& TQdrDiskBlobManager::BlobStream(int32_t session, uint8_t* mem, int fieldNo) {
    // The null bit is left as it is. A caller that writes through the stream into a null field
    // must clear the bit, or WriteRecordBlobs stores an empty reference. The returned stream lives
    // only as long as its handle keeps it.
    return *HandleFor(mem, FieldOf(fieldNo), true, session).Stream;
}

void TQdrDiskBlobManager::SetBlobValue(uint8_t* mem, int fieldNo, const Bytes& value) {
    const Field& f = FieldOf(fieldNo);
    Handle& h = HandleFor(mem, f, false, kNoPage);
    // The old stream is destroyed here, so a reference obtained earlier from BlobStream for this
    // field is no longer valid.
    h.Stream = std::make_unique<TQdrCompressedBLOBStream>(NewStream(f));
    h.Stream->Write(value.data(), value.size());
    if (value.empty()) h.Stream->SetSize(0);  // an empty value is still a change
    h.Cleared = false;
    TQdrRecordLayout::SetNull(mem, fieldNo, false);
}

void TQdrDiskBlobManager::ClearBlobValue(uint8_t* mem, int fieldNo) {
    const Field& f = FieldOf(fieldNo);
    Handle& h = HandleFor(mem, f, false, kNoPage);
    h.Stream = std::make_unique<TQdrCompressedBLOBStream>(NewStream(f));
    // The new stream has no changes of its own, so this flag is what makes WriteRecordBlobs delete
    // the stored value.
    h.Cleared = true;
    TQdrRecordLayout::SetNull(mem, fieldNo, true);
}

Bytes TQdrDiskBlobManager::GetBlobValue(int32_t session, uint8_t* mem, int fieldNo) {
    const Field& f = FieldOf(fieldNo);
    // A null field without a handle is answered without making one. Other reads go through
    // BlobStream and leave a handle in the image.
    if (TQdrRecordLayout::IsNull(mem, fieldNo) && le::getI32(mem + f.MemoryOffset + kOffHandle) == 0) return {};
    return BlobStream(session, mem, fieldNo).ReadAll();
}

void TQdrDiskBlobManager::WriteRecordBlobs(int32_t session, uint8_t* mem) {
    for (const Field& f : fields_) {
        uint8_t* slot = mem + f.MemoryOffset;
        auto it = handles_.find(le::getI32(slot + kOffHandle));
        if (it == handles_.end()) continue;
        Handle& h = it->second;
        // Values that were only read keep their stored pages, their reference and their handle.
        if (!h.Stream->Modified() && !h.Cleared) continue;
        DeleteBlob(session, h.OldRef);
        TQdrBlobRef ref;
        // For a cleared or null field ref stays empty, so the image no longer points to the value
        // just deleted.
        if (!h.Cleared && !TQdrRecordLayout::IsNull(mem, f.FieldNo)) {
            TQdrBlobDescriptor d;
            d.BlockCount = int32_t(h.Stream->BlockCount());
            d.UncompressedSize = h.Stream->Size();
            ref = WriteBlob(session, d, h.Stream->StoredBytes());
        }
        PutBlobRef(slot, ref);
        // The value is stored; a later change starts from the new reference.
        // The handle itself stays until the record's change is confirmed, so
        // that a change that fails later (and gets its image back) stores
        // the value again from the old reference.
        if (keepWritten_)
            written_.push_back(it->first);
        else
            handles_.erase(it);
        // The slot is zeroed even when the handle is kept. A kept handle can be reached again only
        // through an image put back to its state before the write, which still carries the id.
        le::put32(slot + kOffHandle, 0);
    }
}

void TQdrDiskBlobManager::BeginRecordChange() {
    written_.clear();
    // This stays on until ConfirmWrittenBlobs or KeepHandlesOfFailedWrite runs. If neither does,
    // later writes keep their handles too, while the zeroed slots leave ReleaseRecordBlobs no way
    // to find them.
    keepWritten_ = true;
}

void TQdrDiskBlobManager::ConfirmWrittenBlobs() {
    for (int32_t id : written_) handles_.erase(id);
    written_.clear();
    keepWritten_ = false;
}

void TQdrDiskBlobManager::KeepHandlesOfFailedWrite() {
    // Only the list of ids is dropped; the handles stay in handles_ with their OldRef, ready for
    // the retry.
    written_.clear();
    keepWritten_ = false;
}

void TQdrDiskBlobManager::DeleteRecordBlobs(int32_t session, uint8_t* mem) {
    for (const Field& f : fields_) {
        uint8_t* slot = mem + f.MemoryOffset;
        if (TQdrRecordLayout::IsNull(mem, f.FieldNo)) continue;
        // The reference in the image decides what is deleted, not a cached handle. Handles stay
        // alive and still need ReleaseRecordBlobs.
        DeleteBlob(session, GetBlobRef(slot));
        // With the reference emptied, a second call on the same image deletes nothing.
        PutBlobRef(slot, TQdrBlobRef{});
    }
}

void TQdrDiskBlobManager::ReleaseRecordBlobs(uint8_t* mem) {
    for (const Field& f : fields_) {
        uint8_t* slot = mem + f.MemoryOffset;
        // Changes not yet written are lost here. Erasing id 0 does nothing, since ids start at 1.
        handles_.erase(le::getI32(slot + kOffHandle));
        le::put32(slot + kOffHandle, 0);
    }
}

// Large values are found through the records; shared pages through the
// BLOB page index, which lists every one of them.
void TQdrDiskBlobManager::DeleteAllRecordsBlobs(int32_t session, TQdrDiskRecordManager& records) {
    // The records are read into this local image only, so the stored records keep references to
    // values that are gone afterwards.
    Bytes mem(size_t(records.Layout().MemoryRecordSize()));
    TQdrRecordID at;
    for (bool ok = records.Navigate(session, TQdrNavigateRequest::nrFirst, at, mem.data()); ok;
         ok = records.Navigate(session, TQdrNavigateRequest::nrNext, at, mem.data())) {
        for (const Field& f : fields_) {
            if (TQdrRecordLayout::IsNull(mem.data(), f.FieldNo)) continue;
            TQdrBlobRef ref = GetBlobRef(mem.data() + f.MemoryOffset);
            // Small values are passed over here, because their shared pages are deleted whole in
            // the index walk below.
            if (!ref.IsEmpty() && IsLarge(session, ref)) DeleteLarge(session, ref.PageNo);
        }
    }
    if (pageIndex_.Root() < 0) return;
    TQdrKeyPath path;
    // The walk needs the index intact and leaves its entries in place, so the callers empty or
    // delete the index only after this returns.
    for (bool ok = pageIndex_.First(session, path); ok; ok = pageIndex_.Next(session, path))
        pm_.DeletePage(session, pageIndex_.GetPageNo(session, path));
}

void TQdrDiskBlobManager::EmptyBlobs(int32_t session, TQdrDiskRecordManager& records) {
    DeleteAllRecordsBlobs(session, records);
    // A negative root means there is no index tree to empty.
    if (pageIndex_.Root() >= 0) pageIndex_.Empty(session);
}

void TQdrDiskBlobManager::DropBlobs(int32_t session, TQdrDiskRecordManager& records) {
    DeleteAllRecordsBlobs(session, records);
    pageIndex_.Delete(session);
}

}  // namespace traxel
