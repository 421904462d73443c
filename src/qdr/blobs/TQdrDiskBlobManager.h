#pragma once
// The BLOB values of one table. A value's stored byte string (see
// TQdrCompressedBLOBStream) goes into a shared BLOB page when it is small
// (stored size + 24 below the page's data size) and into pages of its own
// otherwise: a first page with the descriptor and a page-list locator, data
// pages, and a page list of int32 page numbers that starts right after the
// data and may run on into further pages linked by NextPageNo.
//
// Records refer to a value by (page, BLOB number) for small and (first page,
// -1) for large values. While a record is being edited its memory image
// carries, after the reference, a handle to the cached value; handles live
// in this manager until the record's BLOBs are released.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/btree/TQdrBTreePageIndex.h"
#include "qdr/blobs/TQdrCompressedBLOBStream.h"
#include "qdr/records/QdrRecordImage.h"
#include "qdr/blobs/TQdrSmallBlobPage.h"

namespace traxel {

class TQdrDiskRecordManager;

// A stored value as read from its pages.
struct TQdrStoredBlob {
    TQdrBlobDescriptor Descriptor;
    Bytes Stored;
};

class TQdrDiskBlobManager {
public:
    // Large-BLOB first page: descriptor, then the page-list locator.
    static constexpr int kOffLocator = TQdrBlobDescriptor::kSize;  // 22
    static constexpr int kLocatorSize = 10;
    static constexpr int kFirstPageDataOffset = 32;
    // Small when stored size + kSmallLimitExtra < PageDataSize.
    static constexpr int kSmallLimitExtra = 24;
    // Memory slot of a BLOB field: reference, then the int32 handle.
    static constexpr int kOffHandle = kBlobRefSize;
    // A reference whose number is this may name either form.
    static constexpr int16_t kEitherFormBlobNo = 255;

    TQdrDiskBlobManager(TQdrPageManager& pageManager, int32_t tableID, int32_t pageIndexRoot = kNoPage);
    ~TQdrDiskBlobManager();

    // The BLOB fields of the table (storage types 18..20) with their
    // compression settings and their slots in the memory image.
    void SetFields(const TQdrFieldDefs& fields);

    TQdrBTreeBlobPageIndex& PageIndex() { return pageIndex_; }
    int32_t CreateIndex(int32_t session) { return pageIndex_.CreateRoot(session); }
    // The int32 root of the BLOB page index as kept in the table definitions.
    void LoadFromStream(ByteReader& r) { pageIndex_.SetRoot(r.I32()); }
    void SaveToStream(ByteWriter& w) const { w.I32(pageIndex_.Root()); }

    // --- stored values ---------------------------------------------------
    TQdrBlobRef WriteBlob(int32_t session, TQdrBlobDescriptor descriptor, const Bytes& stored);
    TQdrStoredBlob ReadBlob(int32_t session, const TQdrBlobRef& ref);
    void DeleteBlob(int32_t session, const TQdrBlobRef& ref);

    // --- values of a record's fields -------------------------------------
    // The field's value as a stream (loaded from the record's reference, or
    // the cached one); the image gets a handle to it.
    TQdrCompressedBLOBStream& BlobStream(int32_t session, uint8_t* memoryImage, int fieldNo);
    // Replaces the field's value (and clears its null bit).
    void SetBlobValue(uint8_t* memoryImage, int fieldNo, const Bytes& value);
    // Makes the field null; its stored value goes at the next write.
    void ClearBlobValue(uint8_t* memoryImage, int fieldNo);
    // The field's value (empty for a null field).
    Bytes GetBlobValue(int32_t session, uint8_t* memoryImage, int fieldNo);
    // Stores every changed value of the record (deleting the old one) and
    // sets the references in the image; the stored values' cache is
    // dropped. Inside a record change (BeginRecordChange) the cached values
    // stay until ConfirmWrittenBlobs (the change succeeded) or
    // KeepHandlesOfFailedWrite (it failed: the session's pages and the
    // record's image go back to their state before, and a retry writes the
    // values again from their old references).
    void WriteRecordBlobs(int32_t session, uint8_t* memoryImage);
    void BeginRecordChange();
    void ConfirmWrittenBlobs();
    void KeepHandlesOfFailedWrite();
    // Deletes every stored value the record refers to.
    void DeleteRecordBlobs(int32_t session, uint8_t* memoryImage);
    // Drops the record's cached values and clears its handles.
    void ReleaseRecordBlobs(uint8_t* memoryImage);
    size_t LiveHandleCount() const { return handles_.size(); }
    // "Blob cache not released" when handles are still alive.
    void CheckReleased() const;

    // Deletes every value of every record and empties (Drop: deletes) the
    // BLOB page index.
    void EmptyBlobs(int32_t session, TQdrDiskRecordManager& records);
    void DropBlobs(int32_t session, TQdrDiskRecordManager& records);

private:
    struct Field {
        int FieldNo;
        int32_t MemoryOffset;
        uint8_t Algorithm, Mode;
        int32_t BlockSize;
    };
    // A cached value and the reference it replaces (empty when the field
    // was null or new when the handle was made).
    struct Handle {
        std::unique_ptr<TQdrCompressedBLOBStream> Stream;
        TQdrBlobRef OldRef;
        bool Cleared = false;
    };
    Handle& HandleFor(uint8_t* memoryImage, const Field& f, bool load, int32_t session);
    TQdrCompressedBLOBStream NewStream(const Field& f) const;
    const Field& FieldOf(int fieldNo) const;
    TQdrBlobRef WriteSmall(int32_t session, TQdrBlobDescriptor d, const Bytes& stored);
    TQdrBlobRef WriteLarge(int32_t session, TQdrBlobDescriptor d, const Bytes& stored);
    bool ReadSmall(int32_t session, const TQdrBlobRef& ref, TQdrStoredBlob& out);
    TQdrStoredBlob ReadLarge(int32_t session, int32_t firstPage, std::vector<int32_t>* listPages);
    std::vector<int32_t> ReadPageList(int32_t session, int32_t firstPage, int32_t startPage, int offset,
                                      int32_t count, std::vector<int32_t>* listPages);
    void DeleteSmall(int32_t session, const TQdrBlobRef& ref);
    void DeleteLarge(int32_t session, int32_t firstPage);
    bool IsLarge(int32_t session, const TQdrBlobRef& ref);
    TQdrPageHolder NewBlobPage(int32_t session, int32_t owner);
    void DeleteAllRecordsBlobs(int32_t session, TQdrDiskRecordManager& records);

    TQdrPageManager& pm_;
    int32_t tableID_;
    TQdrBTreeBlobPageIndex pageIndex_;
    std::vector<Field> fields_;
    std::map<int32_t, Handle> handles_;
    // Handles whose values the last WriteRecordBlobs stored.
    std::vector<int32_t> written_;
    bool keepWritten_ = false;
    int32_t nextHandle_ = 1;
};

}  // namespace traxel
