#pragma once
// One table of an open database file: its catalogue entry, its three
// internal files (definitions, counters, locks), its field, index and
// constraint definitions and its record manager. Creating, emptying,
// renaming and dropping keep the table list and the free-space maps
// consistent: every page a table owns is freed when it is dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/TCriticalSection.h"
#include "qdr/schema/TQdrConstraintDef.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/TQdrIndexDef.h"
#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/blobs/TQdrDiskBlobManager.h"
#include "qdr/multiuser/TQdrInternalDBTransactedAccessFile.h"
#include "qdr/records/TQdrDiskRecordManager.h"
#include "qdr/catalog/TQdrTableCounters.h"
#include "qdr/catalog/TQdrTableListFile.h"

namespace traxel {

class TQdrDiskDatabaseData;

// The storage steps of storing a record, in order: its BLOB values, the
// record in its page, one key per index, the counters. A process-wide hook
// (for fault tests) is called after each step and may throw, as a failing
// disk or a full page would.
enum class TQdrStoreStep { ssBlobs, ssRecord, ssIndexKey, ssCounters };
using TQdrStoreStepHook = std::function<void(TQdrStoreStep)>;
void SetStoreStepHook(TQdrStoreStepHook hook);

class TQdrDiskTableData {
public:
    TQdrDiskTableData(TQdrDiskDatabaseData& db, std::string tableName);
    ~TQdrDiskTableData();
    TQdrDiskTableData(const TQdrDiskTableData&) = delete;
    TQdrDiskTableData& operator=(const TQdrDiskTableData&) = delete;

    // Creates the table in the catalogue from engine definitions (which
    // receive their object identifiers, resolved constraint targets and
    // index roots). Runs in the system session under the database-tables
    // lock; any error rolls the whole creation back.
    void CreateTable(TQdrFieldDefs& fields, TQdrIndexDefs& indexes, TQdrConstraintDefs& constraints);
    // A cursor of the session opens the table: the first one loads it; the
    // table lock of type 0 (shared) or 6 (exclusive) is taken. repair:
    // counters that cannot be read make the record page index be rebuilt.
    void OpenTable(int32_t session, bool exclusive, bool repair = false);
    void CloseTable(int32_t session);
    bool IsOpen() const { return !cursors_.empty(); }
    // The table's exclusive lock for the session outside any cursor, for a
    // change of several steps that nobody may come between (ALTER TABLE:
    // from before the first record is copied until the old table is
    // dropped). The session's own cursors open and close under it; every
    // other session and process is kept out. Taken and refused like an
    // exclusive open. Nothing to hold in single-user mode.
    void HoldExclusively(int32_t session);
    // Releases the hold; nothing when the drop of the table ended it.
    void EndExclusiveHold(int32_t session);
    int CursorCount() const { return int(cursors_.size()); }
    // Deletes every record, BLOB and index entry; auto-increment counters
    // start again at their initial values. Commits the session.
    void EmptyTable(int32_t session);
    // Removes the table and frees every page it owns. Refused while the
    // table is open ("Cannot delete table '%s'. Table is open by another
    // dataset").
    // A drop by a session that holds the table (HoldExclusively) ends the
    // hold with the table.
    void DropTable(int32_t session = 0);
    void RenameTable(const std::string& newName, int32_t session = 0);

    // Storing records in an open table: BLOB values, the record, its key
    // in every index and the counters, in the session (the caller commits).
    // Each change is whole or nothing: when any step fails (an exception,
    // or false when the record manager refuses; its LastError tells why)
    // the session's pages, the counters and the memory image are back as
    // they were before the call, also inside a transaction or a batch whose
    // earlier changes stay; a retry starts from the same state.
    bool InsertRecord(int32_t session, uint8_t* memoryImage, TQdrRecordID& id);
    // oldImage: the record as stored (its keys are replaced).
    bool UpdateRecord(int32_t session, uint8_t* memoryImage, const uint8_t* oldImage, const TQdrRecordID& id);
    bool DeleteRecord(int32_t session, uint8_t* memoryImage, const TQdrRecordID& id);
    // Adds a persistent index to the open table and fills it from every
    // record in natural order; a primary or unique index gets its
    // constraint, and records that collide on it refuse the index with the
    // constraint's error. Needs the table for this session alone (multi-
    // user: the exclusive table lock). Commits the session; on any error
    // the table stays as it was.
    void AddIndex(int32_t session, const TQdrIndexDef& index);
    // Drops the named index, its tree and the constraint it carries.
    void DeleteIndex(int32_t session, const std::string& indexName);
    // For a table about to receive many records in one run: the trees of
    // its plain indexes (neither primary nor unique, so no post needs them)
    // are dropped and their definitions kept as not built (root -1), so a
    // post no longer inserts into them; BuildDeferredIndexes builds them
    // again after the records. The file stays whole meanwhile: a not-built
    // index is one a reader passes over. Like AddIndex: the table open,
    // for this session alone; commits. Returns the number set aside.
    int DeferPlainIndexes(int32_t session);
    // Builds every plain index that is not built from the table's records,
    // their keys inserted in key order (sorted in bounded memory with
    // runs in a scratch file beside the database), in commits of a bounded
    // number of pages; the definitions name the new roots in the last
    // commit. On failure the indexes stay not built, and the error goes on.
    // The new leaves are written once each, so the bound on the pages a
    // commit holds keeps the memory of a large index small at the cost of a
    // header write per commit.
    static constexpr size_t kBuildPagesPerCommit = 2048;
    void BuildDeferredIndexes(int32_t session, size_t pagesPerCommit = kBuildPagesPerCommit);
    // Plain indexes whose definition says they are not built.
    int DeferredIndexCount() const;
    // The check of a primary-key or unique constraint for a record about to
    // be stored: a primary key whose columns are all null (30330), a key
    // another record has (30319, 30320). editing: the record being
    // updated, whose own key does not count; null for an insert.
    void CheckKeyConstraint(int32_t session, const TQdrConstraintDefUnique& constraint, const uint8_t* memoryImage,
                            const TQdrRecordID* editing);
    // The table's persistent indexes, in definition order.
    std::vector<std::unique_ptr<TQdrBTreeRecordIndex>>& RecordIndexes() { return recordIndexes_; }
    // What the indexes read to place keys (full keys of records, lowest
    // entries of subtrees) is kept for the session from KeepIndexReadsFor
    // until SuspendIndexReads or ForgetIndexReads. The caller makes sure
    // that meanwhile only that session inserts into the table (a batch
    // under the table's write lock); an update, a delete, an emptied table
    // or a change that is undone empties it, since a record identifier may
    // then name other values. Suspended after a commit, it goes on at the
    // next KeepIndexReadsFor of the session in the same generation of the
    // page cache (no other process has committed since).
    void KeepIndexReadsFor(int32_t session, int64_t generation);
    void SuspendIndexReads();
    void ForgetIndexReads();

    void SaveDefinitions(int32_t session);
    void LoadDefinitions(int32_t session);
    void SaveCounters(int32_t session);
    void LoadCounters(int32_t session);
    // Reloads the counters before an insert outside a transaction, unless
    // they are known to be what the file holds: this process committed them
    // itself (NoteCountersCommitted) in the page cache's generation
    // `generation` (so no other process has committed since), no save has
    // happened since, and the values in memory are still the ones committed
    // (a post that failed after taking an auto-increment value must give it
    // again, so any change in memory forces the reload).
    void ReloadCountersUnlessCurrent(int32_t session, int32_t generation);
    // The counters in memory were just committed by this process, with the
    // page cache in generation `generation`.
    void NoteCountersCommitted(int32_t generation);

    const std::string& TableName() const { return name_; }
    int32_t TableID() const { return entry_.TableID; }
    const TQdrTableListEntry& CatalogueEntry() const { return entry_; }
    int32_t LocksPage() const { return entry_.LocksPage; }
    TQdrFieldDefs& FieldDefs() { return fields_; }
    TQdrIndexDefs& IndexDefs() { return indexes_; }
    TQdrConstraintDefs& ConstraintDefs() { return constraints_; }
    TQdrDiskRecordManager& RecordManager() { return *records_; }
    // The BLOB manager exists only for tables with BLOB-kind fields.
    TQdrDiskBlobManager* BlobManager() { return blobs_.get(); }
    int32_t RecordPageIndexRoot() const;
    int32_t BlobPageIndexRoot() const { return blobIndexRoot_; }
    // The counters in memory (auto-increment values, change counter,
    // record count), to be put back when a post fails after changing them.
    TQdrTableCounters CountersSnapshot();
    void RestoreCounters(const TQdrTableCounters& counters);
    // The last value handed out per field (auto-increment fields only).
    std::vector<int64_t>& AutoincValues() { return counters_.AutoincValues; }
    TQdrDiskDatabaseData& Database() { return db_; }
    TCriticalSection& Lock() { return lock_; }

    // One record change under a savepoint of the session, from before its
    // storage steps to after the commit that follows them: unless Keep is
    // called, the session's pages, the counters in memory and the record's
    // memory image are put back as they were when it began. A change
    // begun inside another one leaves everything to the outer one.
    class TRecordChange {
    public:
        TRecordChange(TQdrDiskTableData& table, int32_t session, uint8_t* image);
        ~TRecordChange();
        TRecordChange(const TRecordChange&) = delete;
        TRecordChange& operator=(const TRecordChange&) = delete;
        // The change is whole: it stays. Returns true.
        bool Keep();

    private:
        TQdrDiskTableData& table_;
        int32_t session_;
        uint8_t* image_;
        bool outermost_;
        std::vector<uint8_t> savedImage_;
        TQdrTableCounters counters_;
        bool kept_ = false;
    };

private:
    void ClearIndexReads();

    struct TCursorLock {
        int32_t Session;
        bool Exclusive;
    };
    struct THold {
        int32_t Session;
        int32_t LocksPage;
    };
    void Load(int32_t session, bool repair);
    void Unload();
    void ResolveObjectIDs(TQdrFieldDefs& fields, TQdrIndexDefs& indexes, TQdrConstraintDefs& constraints);
    void CreateStorageRoots(int32_t session);
    void ResetAutoincCounters();
    void SyncCountersFromRecords();
    void TakeTableLock(int32_t session, bool exclusive);
    void ReleaseTableLock(int32_t session, bool exclusive);
    void EndHoldOfDroppedTable(int32_t session);
    // Every page the table's data occupies (record, BLOB and index pages,
    // the trees' pages included); the catalogue files are not in it.
    std::vector<int32_t> DataPages(int32_t session);
    void DeleteDataPages(int32_t session, bool keepRoots);
    void RebuildRecordIndex(int32_t session);
    void RecoverAutoincCounters(int32_t session);
    void MakeBlobManager();
    void MakeRecordIndexes();
    // Index maintenance needs the table exclusively; the guard releases it.
    void TakeIndexMaintenanceLock(int32_t session);
    std::unique_ptr<TQdrConstraintDefUnique> KeyConstraintFor(const TQdrIndexDef& index);
    void FillIndex(int32_t session, TQdrBTreeRecordIndex& index, const TQdrConstraintDefUnique* constraint);
    // An index that carries no primary or unique constraint.
    bool IsPlainIndex(int i) const;
    // The numbers of the plain indexes whose trees are built (built) or
    // not built (!built), in definition order.
    std::vector<int> PlainIndexes(bool built) const;
    // Inserts the keys of every record into the trees (new, empty), each
    // tree's keys in key order; commits whenever pagesPerCommit pages wait.
    void FillInKeyOrder(int32_t session, std::vector<TQdrBTreeRecordIndex*>& trees, size_t pagesPerCommit);
    void CheckKey(int32_t session, const TQdrConstraintDefUnique& constraint, const TQdrBTreeRecordIndex& index,
                  const uint8_t* memoryImage, const TQdrRecordID* editing);
    // Runs one change of the index list (an index built or dropped, with its
    // key constraint) under the exclusive table lock, then saves the
    // definitions and commits. On failure the lists in memory return to what
    // they were and the session's pages are rolled back; either way the
    // record indexes are made anew from the lists.
    void ChangeIndexes(int32_t session, const std::function<void()>& change);

    TQdrDiskDatabaseData& db_;
    std::string name_;
    TQdrTableListEntry entry_;
    TQdrFieldDefs fields_;
    TQdrIndexDefs indexes_;
    TQdrConstraintDefs constraints_;
    std::unique_ptr<TQdrDiskRecordManager> records_;
    std::unique_ptr<TQdrDiskBlobManager> blobs_;
    std::vector<std::unique_ptr<TQdrBTreeRecordIndex>> recordIndexes_;
    int32_t blobIndexRoot_ = -1;
    TQdrTableCounters counters_;
    // The counters file's content as last written, its storage kept.
    Bytes countersImage_;
    // The counters as this process last committed them, and the page
    // cache's generation then; empty when not known.
    std::optional<TQdrTableCounters> committedCounters_;
    int32_t committedGeneration_ = 0;
    std::unique_ptr<TQdrInternalDBTransactedAccessFile> definitionFile_;
    std::unique_ptr<TQdrInternalDBTransactedAccessFile> countersFile_;
    std::vector<TCursorLock> cursors_;
    std::vector<THold> holds_;
    bool loaded_ = false;
    TCriticalSection lock_;
};

}  // namespace traxel
