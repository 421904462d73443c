#pragma once
// The cursor between a dataset and storage for one table of a local
// database: the current record's memory image, its record ID, the stored
// version while editing, and the record-entry operations. Operations report
// their result as an engine error code (0 = success) with LastErrorText.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qdr/records/QdrRecordImage.h"
#include "qdr/records/TQdrDiskRecordManager.h"
#include "qdr/catalog/TQdrTableCounters.h"

namespace traxel {

class TQdrDatabase;
class TQdrDiskTableData;
class TQdrDiskBlobManager;
class TQdrFieldDefs;

class TQdrLocalCursor {
public:
    TQdrLocalCursor(TQdrDatabase& db, std::string tableName, bool exclusive, bool readOnly);
    ~TQdrLocalCursor();
    TQdrLocalCursor(const TQdrLocalCursor&) = delete;
    TQdrLocalCursor& operator=(const TQdrLocalCursor&) = delete;

    // "Table not found, table name = %s" when the table is missing.
    void Open();
    void Close();
    bool IsOpen() const { return table_ != nullptr; }
    bool ReadOnly() const { return readOnly_; }

    TQdrFieldDefs& Fields();
    TQdrDiskTableData& Table() { return *table_; }
    TQdrDiskBlobManager* Blobs();
    int32_t Session() const { return session_; }
    uint8_t* Buffer() { return image_.data(); }
    const TQdrRecordID& RecordID() const { return id_; }
    bool HasRecord() const { return id_.PageNo >= 0; }

    // Holds the table's read lock (type 1) for a read in multi-user mode,
    // so that another process's write of the table waits until the read is
    // done and the read never sees half of one; nothing in single-user
    // mode. A lock that cannot be had raises the engine error "Table is
    // locked" (-13).
    class ReadLock {
    public:
        explicit ReadLock(TQdrLocalCursor& cursor);
        ~ReadLock();
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        TQdrLocalCursor& cursor_;
        bool held_ = false;
    };

    // Natural-order movement; false on the crack beyond either end.
    bool Navigate(TQdrNavigateRequest request);
    bool GotoRecord(const TQdrRecordID& id);
    int64_t RecordCount();
    // The records on the table's pages, counted one page at a time without
    // reading any record (see TQdrDiskRecordManager::CountRecordsByWalk).
    int64_t CountRecordsByWalk();

    // A new record: every field null, then the defaults (NOW evaluated now).
    void InitRecord();
    int32_t Edit();
    // insert: a new record; else the edit begun by Edit.
    int32_t Post(bool insert);
    int32_t Cancel(bool inserting);
    int32_t Delete();
    const std::string& LastErrorText() const { return errorText_; }
    // Whether the last failed operation failed because the file's storage
    // did (a read or write error, a full disk), not because it was refused.
    bool LastErrorIsStorageFailure() const { return storageFailure_; }

    // Deferred commit for statements that store many rows in one commit:
    // outside a transaction, the posts from BeginBatch on are not committed
    // one by one; CommitBatch commits them together, RollbackBatch discards
    // them (and reloads the counters). A post that fails inside the batch
    // leaves nothing of its own and keeps the batch's other records. In a
    // shared database the batch keeps the table's write lock from its
    // first post to its end, so no other process changes the table under
    // the uncommitted pages. Closing the cursor rolls an open batch back.
    void BeginBatch();
    void CommitBatch();
    void RollbackBatch();
    // The session's changed pages not yet committed.
    size_t PendingPageCount();

private:
    bool InTransaction() const;
    void Commit();
    void CheckConstraints(bool insert);
    void AssignAutoinc();
    bool LockTable(int type, int attempts, int delayMs, bool random);
    // Puts back what a failed post or delete changed: the session (outside
    // a transaction and a batch), the counters in memory and, for an
    // insert, the record as it was handed in.
    void UndoFailedChange(bool insert, bool prepared, const std::vector<uint8_t>& imageBefore,
                          const std::optional<TQdrTableCounters>& countersBefore);
    void UnlockTable(int type);
    bool LockRecord();
    void ReleaseEditLocks();
    // True when the stored version differs from `image` (null bitmap and
    // disk slots); gone is set when the record no longer exists.
    bool StoredDiffers(const uint8_t* image, bool& gone);
    void ReleaseBlobs();

    TQdrDatabase& db_;
    std::string tableName_;
    bool exclusive_;
    bool readOnly_;
    int32_t session_ = -1;
    std::shared_ptr<TQdrDiskTableData> table_;
    std::vector<uint8_t> image_;
    std::vector<uint8_t> oldImage_;
    TQdrRecordID id_;
    bool editLocked_ = false;
    bool deferredCommit_ = false;
    // The batch's own hold of the table's write lock, and whether the
    // counters in memory were loaded under it.
    bool batchLockHeld_ = false;
    bool batchCountersCurrent_ = false;
    // Under its write lock the batch holds the allocation lock too, from
    // its first post to its end, and the cache generation read then.
    bool batchAllocationHeld_ = false;
    int32_t batchGeneration_ = 0;
    // The table keeps what its indexes read for the batch's session.
    bool batchKeysKept_ = false;
    // committed: the batch's records are in the file (what the indexes
    // read is kept aside for the next batch), else they were discarded.
    void EndBatch(bool committed);
    std::string errorText_;
    bool storageFailure_ = false;
    // Keeps the text and the kind of an error a cursor operation turns
    // into a result code.
    void NoteError(const std::exception& e);
};

}  // namespace traxel
