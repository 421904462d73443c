/*
 * Creates, opens, changes and drops one table of a database file, keeping its definitions,
 * counters, record pages, BLOBs and index trees in step. Load builds the in-memory parts from the
 * table list entry, OpenTable adds a cursor and its table lock, and the last CloseTable unloads
 * them again. Record changes run under lock_ inside a TRecordChange, which puts back pages,
 * counters and image unless Keep is reached. Changes to the table list run in the system session
 * under the database-tables lock. Where both critical sections are needed, the database's is
 * entered before lock_; the reverse order could deadlock.
 */
#include "qdr/catalog/TQdrDiskTableData.h"

#include <algorithm>
#include <set>

#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefStream.h"
#include "qdr/btree/TQdrBTree.h"
#include "qdr/btree/TQdrBTreePageIndex.h"
#include "qdr/btree/TQdrRecordKeyRef.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/file/QdrPageFormat.h"
#include "qdr/multiuser/TQdrTableLocksFile.h"

namespace traxel {

namespace {

// Definition files are compressed with ZLIB at level 1.
constexpr uint8_t kDefinitionAlgorithm = 1;
constexpr int32_t kDefinitionLevel = 1;
// Files of versions before this one skip the page ownership check.
constexpr double kOwnershipCheckVersion = 2.99;

// Runs an operation under the database-tables lock, released whatever
// happens.
template <typename F>
void WithDatabaseTablesLock(TQdrDiskDatabaseData& db, F&& f) {
    // Taken before the try, so a lock that could not be had is not followed by an unlock.
    db.LockDatabaseTables();
    try {
        f();
    } catch (...) {
        // An error of the unlock is dropped here, because f's own exception is the one to pass on.
        // After a successful f, an unlock error does reach the caller.
        try {
            db.UnlockDatabaseTables();
        } catch (...) {
        }
        throw;
    }
    db.UnlockDatabaseTables();
}

// How often an open loads a table anew that changed in the catalogue while
// the open waited for its lock.
constexpr int kReloadRounds = 3;

// The name is left out of the comparison: what counts is whether the identifier and the three
// pages read at load time still belong to the table. A table dropped and made anew under the same
// name differs here and is loaded again.
bool SameCatalogueEntry(const TQdrTableListEntry& a, const TQdrTableListEntry& b) {
    return a.TableID == b.TableID && a.DefinitionPage == b.DefinitionPage && a.CountersPage == b.CountersPage &&
           a.LocksPage == b.LocksPage;
}

// Called from catch blocks that rethrow afterwards; an exception from the rollback would otherwise
// replace the error being reported.
void RollbackQuietly(TQdrDiskDatabaseData& db, int32_t session) {
    try {
        db.RollbackSession(session);
    } catch (...) {
    }
}

// Undoes a failed change of the table list (a table created, dropped or
// renamed): the system session's pages go back and the list in memory is
// read again, so it no longer names what was never committed. Errors on the
// way are dropped: the failure that led here is the one to report.
void UndoTableListChange(TQdrDiskDatabaseData& db) {
    // The rollback comes first, so that the list is then read from pages without the failed
    // change.
    RollbackQuietly(db, kSystemSession);
    try {
        db.TableList().LoadTableList();
    } catch (...) {
    }
}

// A static inside a function is constructed at the first call, so the hook is usable whatever the
// order in which other static objects are initialised.
TQdrStoreStepHook& StoreStepHook() {
    static TQdrStoreStepHook hook;
    return hook;
}

// An exception from the hook passes through the record change like one from the step itself, so
// the destructor of TRecordChange undoes the steps done so far.
void AfterStep(TQdrStoreStep step) {
    if (StoreStepHook()) StoreStepHook()(step);
}

}  // namespace

// An empty function turns the calls off again, since AfterStep tests the hook before using it.
void SetStoreStepHook(TQdrStoreStepHook hook) { StoreStepHook() = std::move(hook); }

// BeginSavepoint tells whether this change opened the savepoint. When it returns false, an outer
// change is already running, so nothing is saved here and neither the destructor nor Keep does
// anything. The table must be loaded, as the layout of the record manager gives the size of the
// image to save.
TQdrDiskTableData::TRecordChange::TRecordChange(TQdrDiskTableData& table, int32_t session, uint8_t* image)
    : table_(table), session_(session), image_(image), outermost_(table.db_.PageManager().BeginSavepoint(session)) {
    if (!outermost_) return;
    savedImage_.assign(image, image + table.records_->Layout().MemoryRecordSize());
    counters_ = table.CountersSnapshot();
    if (table_.blobs_) table_.blobs_->BeginRecordChange();
}

// Undoes the change when Keep was not reached, be it through an exception or a step that returned
// false. Pages, image and counters go back together; index reads are cleared because they may
// describe entries that the rollback has just removed. image_ must therefore outlive this object.
TQdrDiskTableData::TRecordChange::~TRecordChange() {
    if (kept_ || !outermost_) return;
    try {
        table_.db_.PageManager().RollbackToSavepoint(session_);
    } catch (...) {
        // The caller's rollback of the session still discards the pages.
    }
    std::copy(savedImage_.begin(), savedImage_.end(), image_);
    table_.RestoreCounters(counters_);
    table_.ClearIndexReads();
    if (table_.blobs_) table_.blobs_->KeepHandlesOfFailedWrite();
}

// Ends the savepoint, after which the pages stay part of the session until it commits or rolls
// back. A nested change reports true without ending anything, since the outer one still decides.
bool TQdrDiskTableData::TRecordChange::Keep() {
    if (!outermost_ || kept_) return true;
    table_.db_.PageManager().EndSavepoint(session_);
    if (table_.blobs_) table_.blobs_->ConfirmWrittenBlobs();
    // Set last: if ending the savepoint or confirming the BLOBs throws, the destructor still
    // treats the change as failed.
    kept_ = true;
    return true;
}

TQdrDiskTableData::TQdrDiskTableData(TQdrDiskDatabaseData& db, std::string tableName)
    : db_(db), name_(std::move(tableName)) {}

// Releases the table locks of cursors still open. Errors are swallowed because an exception must
// not leave a destructor, and each cursor has its own try so that one failure does not keep the
// others locked.
TQdrDiskTableData::~TQdrDiskTableData() {
    for (const TCursorLock& c : cursors_) {
        try {
            ReleaseTableLock(c.Session, c.Exclusive);
        } catch (...) {
        }
    }
}

void TQdrDiskTableData::KeepIndexReadsFor(int32_t session, int64_t generation) {
    CriticalSectionGuard guard(lock_);
    for (auto& index : recordIndexes_) index->ReadCache().Enable(session, generation);
}

void TQdrDiskTableData::SuspendIndexReads() {
    CriticalSectionGuard guard(lock_);
    for (auto& index : recordIndexes_) index->ReadCache().Suspend();
}

void TQdrDiskTableData::ForgetIndexReads() {
    CriticalSectionGuard guard(lock_);
    for (auto& index : recordIndexes_) index->ReadCache().Disable();
}

// Takes no lock, unlike the three methods above: the record changes and EmptyTable call it with
// lock_ already held.
void TQdrDiskTableData::ClearIndexReads() {
    for (auto& index : recordIndexes_) index->ReadCache().Clear();
}

// Without a loaded record manager the result is -1, the same mark for "no root" that the BLOB
// index and the index definitions use.
int32_t TQdrDiskTableData::RecordPageIndexRoot() const { return records_ ? records_->PageIndex().Root() : -1; }

// --- creation -----------------------------------------------------------------

void TQdrDiskTableData::ResolveObjectIDs(TQdrFieldDefs& fields, TQdrIndexDefs& indexes,
                                         TQdrConstraintDefs& constraints) {
    // Fields and indexes get their identifiers before the constraints are looked at, because each
    // constraint stores the identifier of the index or field that it names.
    for (int i = 0; i < fields.Count(); ++i) fields[i].ObjectID = db_.GetNextObjectID();
    for (int i = 0; i < indexes.Count(); ++i) indexes[i].ObjectID = db_.GetNextObjectID();
    auto fieldID = [&](const std::string& name) {
        int at = fields.FindByName(name);
        if (at < 0) throw EQdrException(qdrerr::kTableFieldNotFound, {name});
        return fields[at].ObjectID;
    };
    for (int i = 0; i < constraints.Count(); ++i) {
        TQdrConstraintDef& c = constraints[i];
        if (!IsSupportedConstraintKind(uint8_t(c.Kind()))) throw EQdrException(qdrerr::kTableConstraintKind);
        c.ObjectID = db_.GetNextObjectID();
        c.TableName = name_;
        c.TableObjectID = 0;
        // A unique constraint targets an index and also resolves each of its columns to a field; a
        // name that is not found ends the creation.
        if (auto* u = dynamic_cast<TQdrConstraintDefUnique*>(&c)) {
            int at = indexes.FindByName(c.TargetName);
            if (at < 0) throw EQdrException(qdrerr::kTableIndexNotFound, {c.TargetName});
            c.TargetObjectID = indexes[at].ObjectID;
            for (TQdrConstraintColumn& col : u->Columns) col.FieldObjectID = fieldID(col.Name);
        } else {
            // Other constraints target a field directly. An unnamed NOT NULL constraint on a field
            // City, for example, becomes C_NotNull$City.
            c.TargetObjectID = fieldID(c.TargetName);
            // NOT NULL and check constraints come without a name; they are
            // named after their kind and field, like the key constraints.
            if (c.Name.empty())
                c.SetName((c.Kind() == TQdrConstraintKind::ckNotNull ? "C_NotNull$" : "C_Check$") + c.TargetName);
        }
    }
}

// There is one slot per field, so a field number indexes the vector directly; fields that are not
// auto-increment keep 0 in theirs.
void TQdrDiskTableData::ResetAutoincCounters() {
    counters_.AutoincValues.assign(size_t(fields_.Count()), 0);
    for (int i = 0; i < fields_.Count(); ++i)
        if (IsAutoIncColumnType(fields_[i].ColumnType)) counters_.AutoincValues[size_t(i)] = fields_[i].AutoincInitialValue;
}

// Makes the empty trees and leaves their root pages in the members, from where SaveDefinitions
// writes them. It must run after the record layout is set and before the definitions are saved, or
// the stored roots would not match the trees.
void TQdrDiskTableData::CreateStorageRoots(int32_t session) {
    TQdrDiskPageManager& pm = db_.PageManager();
    records_->CreatePageIndex(session);
    blobIndexRoot_ = -1;
    bool hasBlob = false;
    for (int i = 0; i < fields_.Count(); ++i) {
        if (!IsBlobStorageType(fields_[i].StorageType)) continue;
        // A BLOB field needs a positive block size; the error leaves through CreateTable, which
        // rolls back the roots already made.
        if (fields_[i].BlobBlockSize <= 0)
            throw EQdrException(qdrerr::kBlobBlockSize, {fields_[i].Name});
        hasBlob = true;
    }
    // One BLOB page index serves all BLOB fields of the table. Without such a field the root stays
    // -1, and other methods take that as "no BLOB storage".
    if (hasBlob) blobIndexRoot_ = TQdrBTreeBlobPageIndex(pm).CreateRoot(session);
    for (int i = 0; i < indexes_.Count(); ++i) {
        TQdrRecordKeyRef keys(TQdrRecordKeyRef::ColumnsOf(indexes_[i], fields_));
        TQdrBTree tree(pm, keys);
        indexes_[i].RootPage = tree.CreateRoot(session);
    }
}

// Builds the whole table in one commit of the system session, so that the list never names a table
// whose files or roots are incomplete. The definitions passed in are changed: they receive
// identifiers, layout and index roots.
void TQdrDiskTableData::CreateTable(TQdrFieldDefs& fields, TQdrIndexDefs& indexes, TQdrConstraintDefs& constraints) {
    db_.CheckWritable();
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    if (fields.Count() == 0) throw EQdrException(qdrerr::kNoFields);
    if (loaded_) throw EQdrException(qdrerr::kTableListNameExists, {name_});
    TQdrDiskPageManager& pm = db_.PageManager();
    int32_t tableID = db_.GetNextObjectID();
    WithDatabaseTablesLock(db_, [&] {
        try {
            TQdrTableListFile& list = db_.TableList();
            // The list is read again under the database-tables lock, because another process may
            // have added the same name since it was last read.
            list.LoadTableList();
            if (list.TableExists(name_))
                throw EQdrException(qdrerr::kTableListNameExists, {name_});
            TQdrTableLocksFile locks(pm);
            entry_ = TQdrTableListEntry{};
            entry_.TableID = tableID;
            entry_.LocksPage = locks.Create(db_.MaxConnections());
            definitionFile_ = std::make_unique<TQdrInternalDBTransactedAccessFile>(pm, ptTableMetaData);
            entry_.DefinitionPage = definitionFile_->Create(kSystemSession);
            countersFile_ = std::make_unique<TQdrInternalDBTransactedAccessFile>(pm, ptTableMostUpdated);
            entry_.CountersPage = countersFile_->Create(kSystemSession);

            ResolveObjectIDs(fields, indexes, constraints);
            fields.ComputeLayout();
            // Copied only after the identifiers and the layout are set, so the members hold the
            // same resolved definitions as the caller's.
            fields_.Assign(fields);
            indexes_.Assign(indexes);
            constraints_.Assign(constraints);
            records_ = std::make_unique<TQdrDiskRecordManager>(pm, tableID);
            records_->InitLayout(TQdrRecordLayout(fields_));
            ResetAutoincCounters();
            CreateStorageRoots(kSystemSession);
            // The roots were made in the member copy, so they are handed back to the caller's
            // definitions here.
            for (int i = 0; i < indexes.Count(); ++i) indexes[i].RootPage = indexes_[i].RootPage;
            SaveCounters(kSystemSession);
            SaveDefinitions(kSystemSession);
            // The entry is added after its files are written, and the commit below covers both.
            list.AddTable(name_, tableID, entry_.DefinitionPage, entry_.CountersPage, entry_.LocksPage);
            list.SaveTableList();
            db_.CommitSession(kSystemSession, false);
        } catch (...) {
            UndoTableListChange(db_);
            Unload();
            throw;
        }
    });
    // The creating object is not an open table: cursors open it anew.
    Unload();
}

// --- definitions and counters ------------------------------------------------

void TQdrDiskTableData::SaveDefinitions(int32_t session) {
    ByteWriter w;
    fields_.SaveToStream(w);
    indexes_.SaveToStream(w);
    constraints_.SaveToStream(w);
    w.I32(RecordPageIndexRoot());
    w.I32(blobIndexRoot_);
    definitionFile_->WriteFile(session, w.Buffer().data(), kDefinitionLevel, kDefinitionAlgorithm,
                               int32_t(w.Size()));
}

// Needs entry_ and an opened definition file. The record manager is made anew with the stored
// root, but without a layout: the caller has to call InitLayout before records are used.
void TQdrDiskTableData::LoadDefinitions(int32_t session) {
    Bytes stream = definitionFile_->ReadAll(session);
    ByteReader r(stream);
    fields_.LoadFromStream(r);
    indexes_.LoadFromStream(r);
    constraints_.LoadFromStream(r);
    int32_t recordRoot = GuardStreamRead(qdrerr::kRecordIndexRootUnreadable, [&] { return r.I32(); });
    blobIndexRoot_ = GuardStreamRead(qdrerr::kBlobIndexRootUnreadable, [&] { return r.I32(); });
    if (fields_.Count() == 0) throw EQdrException(qdrerr::kInvalidTableHeader);
    records_ = std::make_unique<TQdrDiskRecordManager>(db_.PageManager(), entry_.TableID, recordRoot);
}

// The record manager keeps the live record count and change counter, while counters_ holds the
// auto-increment values. This brings the two together before they are saved, copied or compared.
void TQdrDiskTableData::SyncCountersFromRecords() {
    counters_.RecordCount = records_->RecordCount;
    counters_.ChangeCounter = records_->ChangeCounter;
    counters_.AutoincValues.resize(size_t(fields_.Count()), 0);
}

void TQdrDiskTableData::SaveCounters(int32_t session) {
    // What is committed is unknown until the session's commit succeeds.
    committedCounters_.reset();
    SyncCountersFromRecords();
    counters_.EncodeInto(countersImage_);
    countersFile_->WriteFile(session, countersImage_.data(), 0, 0, int32_t(countersImage_.size()));
    // The change is noted under the locks page, which stands for the table in the lock manager
    // too. Sessions with a negative number are not noted.
    if (session >= 0) db_.MarkTableChanged(session, entry_.LocksPage);
}

void TQdrDiskTableData::LoadCounters(int32_t session) {
    Bytes content = countersFile_->ReadAll(session);
    counters_.Decode(content, fields_.Count());
    records_->RecordCount = counters_.RecordCount;
    records_->ChangeCounter = counters_.ChangeCounter;
}

// Example: if 7 was committed as the last auto-increment value and a failed post left 8 in memory,
// the comparison fails and 7 is read from the file again. The generation alone would not show
// this, because no other process has committed.
void TQdrDiskTableData::ReloadCountersUnlessCurrent(int32_t session, int32_t generation) {
    if (committedCounters_ && committedGeneration_ == generation &&
        committedCounters_->RecordCount == records_->RecordCount &&
        committedCounters_->ChangeCounter == records_->ChangeCounter &&
        committedCounters_->AutoincValues == counters_.AutoincValues)
        return;
    committedCounters_.reset();
    LoadCounters(session);
}

// Must follow a successful commit, with no change to the counters in between, as it takes what is
// in memory for what the file holds.
void TQdrDiskTableData::NoteCountersCommitted(int32_t generation) {
    SyncCountersFromRecords();
    committedCounters_ = counters_;
    committedGeneration_ = generation;
}

// --- opening and closing ------------------------------------------------------

void TQdrDiskTableData::Load(int32_t session, bool repair) {
    TQdrDiskPageManager& pm = db_.PageManager();
    TQdrTableListFile& list = db_.TableList();
    list.LoadTableList();
    entry_ = list.FindTable(name_);
    // The name in memory becomes the one that the list entry carries.
    name_ = entry_.Name;
    try {
        definitionFile_ = std::make_unique<TQdrInternalDBTransactedAccessFile>(pm, ptTableMetaData);
        definitionFile_->Open(entry_.DefinitionPage);
        countersFile_ = std::make_unique<TQdrInternalDBTransactedAccessFile>(pm, ptTableMostUpdated);
        countersFile_->Open(entry_.CountersPage);
        LoadDefinitions(session);
        try {
            records_->InitLayout(TQdrRecordLayout(fields_));
        } catch (const EQdrException& e) {
            // Under repair, a record layout that is too large is reported with an error of its own
            // that names the table; every other layout error goes on unchanged.
            if (repair && e.NativeError == qdrerr::kRecordTooLarge.Number)
                throw EQdrException(qdrerr::kRepairLargeRecords, {name_});
            throw;
        }
        MakeBlobManager();
        MakeRecordIndexes();
        // Ownership of pages is checked only if the database needs no repair and its version is at
        // least 2.99: a file of version 2.95 skips the check, one of 3.0 does not. It is set
        // before the counters are loaded, so a rebuild already runs with the right setting.
        records_->SkipPageValidity = db_.NeedsRepair() || pm.MainHeader().Version < kOwnershipCheckVersion;
        try {
            LoadCounters(session);
        } catch (const EQdrException&) {
            if (!repair) throw;
            RebuildRecordIndex(session);
        }
        loaded_ = true;
    } catch (...) {
        Unload();
        throw;
    }
}

// After a repair the counters file is lost: each auto-increment counter
// continues after the highest value the records hold (never below its
// initial value), so new records do not repeat a value already used.
void TQdrDiskTableData::RecoverAutoincCounters(int32_t session) {
    ResetAutoincCounters();
    std::vector<int> autoinc;
    for (int i = 0; i < fields_.Count(); ++i)
        if (IsAutoIncColumnType(fields_[i].ColumnType)) autoinc.push_back(i);
    // Without an auto-increment field the scan of all records is spared.
    if (autoinc.empty()) return;
    const TQdrRecordLayout& layout = records_->Layout();
    Bytes image(size_t(layout.MemoryRecordSize()));
    TQdrRecordID id;
    for (bool ok = records_->Navigate(session, TQdrNavigateRequest::nrFirst, id, image.data()); ok;
         ok = records_->Navigate(session, TQdrNavigateRequest::nrNext, id, image.data())) {
        for (int f : autoinc) {
            // A null field has no value to compare, so it leaves the counter as it is.
            if (TQdrRecordLayout::IsNull(image.data(), f)) continue;
            const TQdrRecordField& slot = layout.Field(f);
            TQdrVariant v;
            v.SetData(slot.StorageType, Bytes(image.begin() + slot.MemoryOffset,
                                              image.begin() + slot.MemoryOffset + slot.MemorySize));
            int64_t& counter = counters_.AutoincValues[size_t(f)];
            // With an initial value of 10 and stored values 3 and 12, the counter goes 10, 10, 12.
            // If only 3 were stored, it would stay at 10.
            counter = std::max(counter, v.AsInt64());
        }
    }
}

// Works and commits in the system session, apart from the session that opens the table. The
// definitions are saved as well as the counters, because they hold the root of the record page
// index that was just rebuilt.
void TQdrDiskTableData::RebuildRecordIndex(int32_t /*session*/) {
    try {
        records_->RebuildPageIndex(kSystemSession);
        RecoverAutoincCounters(kSystemSession);
        SaveDefinitions(kSystemSession);
        SaveCounters(kSystemSession);
        db_.CommitSession(kSystemSession, false);
    } catch (...) {
        RollbackQuietly(db_, kSystemSession);
        throw;
    }
}

// Leaves blobs_ null for a table without BLOB storage, which is why the record methods test it
// before each use.
void TQdrDiskTableData::MakeBlobManager() {
    blobs_.reset();
    if (blobIndexRoot_ < 0) return;
    blobs_ = std::make_unique<TQdrDiskBlobManager>(db_.PageManager(), entry_.TableID, blobIndexRoot_);
    blobs_->SetFields(fields_);
}

void TQdrDiskTableData::MakeRecordIndexes() {
    recordIndexes_.clear();
    for (int i = 0; i < indexes_.Count(); ++i) {
        // Temporary indexes and those without a tree (root -1) get no object here, so inserts,
        // updates and deletes do not maintain them. Positions in recordIndexes_ can therefore
        // differ from those in indexes_.
        if (indexes_[i].Temporary || indexes_[i].RootPage < 0) continue;
        recordIndexes_.push_back(std::make_unique<TQdrBTreeRecordIndex>(
            db_.PageManager(), indexes_[i], fields_, TQdrBTreeRecordIndex::ReaderOf(*records_)));
    }
}

// Indexes go before records_, because they were made with a reader of that record manager. name_
// and entry_ are kept: callers still need the locks page to release the table lock after
// unloading.
void TQdrDiskTableData::Unload() {
    committedCounters_.reset();
    recordIndexes_.clear();
    blobs_.reset();
    records_.reset();
    definitionFile_.reset();
    countersFile_.reset();
    loaded_ = false;
}

// In single-user mode there is nothing to take. Otherwise entry_ must be current, since its locks
// page says which table is locked; a lock not had within the retry setting becomes an exception.
void TQdrDiskTableData::TakeTableLock(int32_t session, bool exclusive) {
    if (!db_.MultiUser()) return;
    int type = exclusive ? tlExclusive : tlShared;
    if (db_.LockManager().LockTable(session, entry_.LocksPage, type, kTableOpenLockRetry)) return;
    if (exclusive)
        throw EQdrException(qdrerr::kExclusiveByUser, {name_});
    throw EQdrException(qdrerr::kTableLocked, {name_});
}

void TQdrDiskTableData::ReleaseTableLock(int32_t session, bool exclusive) {
    // Once the database is closed the call does nothing, which lets the destructor run after that.
    if (!db_.MultiUser() || !db_.IsOpen()) return;
    db_.LockManager().UnlockTable(session, entry_.LocksPage, exclusive ? tlExclusive : tlShared);
}

void TQdrDiskTableData::OpenTable(int32_t session, bool exclusive, bool repair) {
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    bool heldExclusively = false;
    for (const TCursorLock& c : cursors_) heldExclusively = heldExclusively || c.Exclusive;
    // An exclusive open needs a table without cursors in this process, even of the same session,
    // and an exclusive cursor likewise keeps out every further open.
    if ((exclusive && !cursors_.empty()) || heldExclusively)
        throw EQdrException(qdrerr::kExclusiveByCursors, {name_});
    // The catalogue is read before the table lock is had. Another process
    // may drop the table (or drop it and make it anew) while this one waits
    // for the lock: the first cursor of the process checks under the lock
    // that the table list still names what was loaded, else the pages read
    // may be free already: a table made anew is loaded again, a table that
    // is gone ends the open with "Table '%s' not exists.".
    for (int round = 0;; ++round) {
        if (!loaded_) Load(session, repair);
        try {
            TakeTableLock(session, exclusive);
        } catch (...) {
            // The loaded parts are dropped only when no other cursor of this process uses them.
            if (cursors_.empty()) Unload();
            throw;
        }
        // Further cursors skip the check: one that is already open here holds the table lock, and
        // a drop needs that lock exclusively.
        if (!cursors_.empty() || !db_.MultiUser()) break;
        bool current = false;
        try {
            TQdrTableListFile& list = db_.TableList();
            list.LoadTableList();
            current = SameCatalogueEntry(list.FindTable(name_), entry_);
        } catch (...) {
            ReleaseTableLock(session, exclusive);
            Unload();
            throw;
        }
        if (current) break;
        ReleaseTableLock(session, exclusive);
        Unload();
        // With kReloadRounds at 3, rounds 0, 1 and 2 lead to another load and round 3 gives up,
        // which makes four attempts in all.
        if (round == kReloadRounds) throw EQdrException(qdrerr::kTableLocked, {name_});
    }
    cursors_.push_back({session, exclusive});
}

// Closes one cursor of the session per call, so a session that opened the table twice must close
// it twice. A session without a cursor here changes nothing.
void TQdrDiskTableData::CloseTable(int32_t session) {
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    for (auto it = cursors_.begin(); it != cursors_.end(); ++it) {
        if (it->Session != session) continue;
        TCursorLock c = *it;
        cursors_.erase(it);
        if (cursors_.empty()) Unload();
        ReleaseTableLock(c.Session, c.Exclusive);
        return;
    }
}

void TQdrDiskTableData::HoldExclusively(int32_t session) {
    if (!db_.MultiUser()) return;
    // The exclusive open does every check a hold needs (no cursor of the
    // process, the catalogue entry current under the lock); the lock is
    // then counted once more and the open's cursor goes, the lock stays.
    OpenTable(session, true);
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    const int32_t locksPage = entry_.LocksPage;
    try {
        TakeTableLock(session, true);
    } catch (...) {
        // CloseTable enters both critical sections while this method holds them, so
        // TCriticalSection has to be re-entrant.
        CloseTable(session);
        throw;
    }
    // The hold keeps its own locks page, because entry_ may be replaced by a later load before the
    // hold ends.
    holds_.push_back({session, locksPage});
    CloseTable(session);
}

// Ends every hold of the session on this table, each with its own unlock. It takes no lock itself;
// DropTable calls it with both critical sections held.
void TQdrDiskTableData::EndHoldOfDroppedTable(int32_t session) {
    for (auto it = holds_.begin(); it != holds_.end();) {
        if (it->Session != session) {
            ++it;
            continue;
        }
        if (db_.MultiUser()) db_.LockManager().UnlockTable(session, it->LocksPage, tlExclusive);
        it = holds_.erase(it);
    }
}

void TQdrDiskTableData::EndExclusiveHold(int32_t session) {
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    // Ends one hold. If the drop has already removed it, the loop finds nothing and no lock is
    // released twice.
    for (auto it = holds_.begin(); it != holds_.end(); ++it) {
        if (it->Session != session) continue;
        const int32_t locksPage = it->LocksPage;
        holds_.erase(it);
        if (db_.MultiUser() && db_.IsOpen()) db_.LockManager().UnlockTable(session, locksPage, tlExclusive);
        return;
    }
}

// --- records ------------------------------------------------------------------

bool TQdrDiskTableData::InsertRecord(int32_t session, uint8_t* memoryImage, TQdrRecordID& id) {
    db_.CheckWritable();
    CriticalSectionGuard guard(lock_);
    // Declared after the guard, so it is destroyed first: whatever a failure undoes is put back
    // while lock_ is still held.
    TRecordChange change(*this, session, memoryImage);
    // BLOBs are written before the record, so whatever this step leaves in the image is part of
    // the record stored next.
    if (blobs_) blobs_->WriteRecordBlobs(session, memoryImage);
    AfterStep(TQdrStoreStep::ssBlobs);
    // Leaving with false does not reach Keep, so the BLOBs written above are undone as well.
    if (!records_->InsertRecord(session, memoryImage, id)) return false;
    AfterStep(TQdrStoreStep::ssRecord);
    for (auto& index : recordIndexes_) {
        // Keys follow the record because each entry is made with the record's id.
        index->InsertKey(session, memoryImage, id);
        AfterStep(TQdrStoreStep::ssIndexKey);
    }
    SaveCounters(session);
    AfterStep(TQdrStoreStep::ssCounters);
    return change.Keep();
}

bool TQdrDiskTableData::UpdateRecord(int32_t session, uint8_t* memoryImage, const uint8_t* oldImage,
                                     const TQdrRecordID& id) {
    db_.CheckWritable();
    CriticalSectionGuard guard(lock_);
    ClearIndexReads();
    TRecordChange change(*this, session, memoryImage);
    if (blobs_) blobs_->WriteRecordBlobs(session, memoryImage);
    AfterStep(TQdrStoreStep::ssBlobs);
    if (!records_->UpdateRecord(session, memoryImage, id)) return false;
    AfterStep(TQdrStoreStep::ssRecord);
    for (auto& index : recordIndexes_) {
        // The stored key comes from the old values, hence oldImage. Deleting comes first because
        // an unchanged key gives the same pair of key and id: in the reverse order, the delete
        // could remove the entry just inserted.
        index->DeleteKey(session, oldImage, id);
        index->InsertKey(session, memoryImage, id);
        AfterStep(TQdrStoreStep::ssIndexKey);
    }
    SaveCounters(session);
    AfterStep(TQdrStoreStep::ssCounters);
    return change.Keep();
}

bool TQdrDiskTableData::DeleteRecord(int32_t session, uint8_t* memoryImage, const TQdrRecordID& id) {
    db_.CheckWritable();
    CriticalSectionGuard guard(lock_);
    ClearIndexReads();
    TRecordChange change(*this, session, memoryImage);
    if (!records_->DeleteRecord(session, id)) return false;
    AfterStep(TQdrStoreStep::ssRecord);
    for (auto& index : recordIndexes_) {
        // The image must hold the values as stored, because the keys to remove are worked out from
        // it.
        index->DeleteKey(session, memoryImage, id);
        AfterStep(TQdrStoreStep::ssIndexKey);
    }
    if (blobs_) blobs_->DeleteRecordBlobs(session, memoryImage);
    AfterStep(TQdrStoreStep::ssBlobs);
    SaveCounters(session);
    AfterStep(TQdrStoreStep::ssCounters);
    return change.Keep();
}

TQdrTableCounters TQdrDiskTableData::CountersSnapshot() {
    SyncCountersFromRecords();
    return counters_;
}

// Sets both places that hold counters. If only counters_ were set, the next
// SyncCountersFromRecords would overwrite it with the record manager's newer numbers.
void TQdrDiskTableData::RestoreCounters(const TQdrTableCounters& counters) {
    counters_ = counters;
    records_->RecordCount = counters.RecordCount;
    records_->ChangeCounter = counters.ChangeCounter;
}

// --- emptying, dropping, renaming -------------------------------------------------

std::vector<int32_t> TQdrDiskTableData::DataPages(int32_t session) {
    // A set, because many index entries can lead to one page and each page may be deleted only
    // once.
    std::set<int32_t> pages;
    auto collect = [&](TQdrBTreePageIndex& index) {
        TQdrKeyPath path;
        for (bool ok = index.First(session, path); ok; ok = index.Next(session, path))
            pages.insert(index.GetPageNo(session, path));
    };
    collect(records_->PageIndex());
    if (blobIndexRoot_ >= 0) {
        TQdrBTreeBlobPageIndex blobs(db_.PageManager(), blobIndexRoot_);
        collect(blobs);
        // Pages of large BLOBs are not listed in any index; they carry the
        // table's identifier as their owner.
        TQdrDiskPageManager& pm = db_.PageManager();
        int32_t total = pm.GetTotalPageCount();
        uint8_t header[qdrpage::kHeaderSize];
        for (int32_t p = 0; p < total; ++p) {
            if (pm.FreeSpaceManager()->IsSystemPage(p)) continue;
            // Only the header is read, directly by page number, for each page of the file that is
            // not a system page; the time this takes grows with the file, not with the table.
            pm.DirectReadPageData(header, p, qdrpage::kHeaderSize, 0);
            // Type and owner are looked at only when the signature matches and the page version is
            // not above the wrap version; other pages are passed over.
            bool live = std::equal(header, header + 4, qdrpage::kSignature) &&
                        le::getI32(header + qdrpage::kOffPageVersion) <= qdrpage::kWrapVersion;
            if (live && le::getI16(header + qdrpage::kOffPageType) == ptTableBlob &&
                le::getI32(header + qdrpage::kOffOwnerID) == entry_.TableID)
                pages.insert(p);
        }
    }
    return {pages.begin(), pages.end()};
}

void TQdrDiskTableData::DeleteDataPages(int32_t session, bool keepRoots) {
    TQdrDiskPageManager& pm = db_.PageManager();
    // Runs before the trees are emptied or dropped, since the page numbers are found by walking
    // them.
    for (int32_t p : DataPages(session)) pm.DeletePage(session, p);
    TQdrBTreeBlobPageIndex blobs(pm, blobIndexRoot_);
    for (int i = 0; i < indexes_.Count(); ++i) {
        if (indexes_[i].RootPage < 0) continue;
        TQdrRecordKeyRef keys(TQdrRecordKeyRef::ColumnsOf(indexes_[i], fields_));
        TQdrBTree tree(pm, keys, indexes_[i].RootPage);
        // Keeping the roots means that the stored definitions stay valid, so EmptyTable saves only
        // the counters. Without them, the roots in memory become -1.
        if (keepRoots) {
            tree.Empty(session);
        } else {
            tree.Drop(session);
            indexes_[i].RootPage = -1;
        }
    }
    if (keepRoots) {
        records_->PageIndex().Empty(session);
        if (blobIndexRoot_ >= 0) blobs.Empty(session);
    } else {
        records_->PageIndex().Delete(session);
        if (blobIndexRoot_ >= 0) blobs.Delete(session);
        blobIndexRoot_ = -1;
    }
    // Set in the record manager, from where the next SaveCounters takes them over.
    records_->RecordCount = 0;
    records_->ChangeCounter = 0;
}

// Works on an open table as well as on one that is not loaded; in the second case it loads the
// table for the call and unloads it again on both ways out.
void TQdrDiskTableData::EmptyTable(int32_t session) {
    db_.CheckWritable();
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    bool wasLoaded = loaded_;
    if (!wasLoaded) Load(session, false);
    ClearIndexReads();
    try {
        ResetAutoincCounters();
        DeleteDataPages(session, true);
        SaveCounters(session);
        db_.CommitSession(session, false);
    } catch (...) {
        RollbackQuietly(db_, session);
        if (!wasLoaded) Unload();
        throw;
    }
    if (!wasLoaded) Unload();
}

// Frees the table's pages and its list entry in one commit of the system session, while the table
// lock belongs to the calling session. The table is loaded first, because its definitions name the
// roots from which its pages are found.
void TQdrDiskTableData::DropTable(int32_t session) {
    db_.CheckWritable();
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    if (!cursors_.empty())
        throw EQdrException(qdrerr::kTableOpenByOthers, {name_});
    WithDatabaseTablesLock(db_, [&] {
        Load(kSystemSession, false);
        try {
            TakeTableLock(session, true);
        } catch (...) {
            Unload();
            throw;
        }
        try {
            TQdrDiskPageManager& pm = db_.PageManager();
            DeleteDataPages(kSystemSession, false);
            TQdrTableLocksFile locks(pm);
            locks.Open(entry_.LocksPage);
            locks.Delete();
            definitionFile_->Delete(kSystemSession);
            countersFile_->Delete(kSystemSession);
            TQdrTableListFile& list = db_.TableList();
            list.RemoveTable(name_);
            list.SaveTableList();
            db_.CommitSession(kSystemSession, false);
            // The exclusive lock is kept until the pages are freed on disk:
            // a process that got the table lock earlier would open pages
            // that are about to be handed out again. A hold of the session
            // on the table ends here too: its lock goes with the table.
            ReleaseTableLock(session, true);
            EndHoldOfDroppedTable(session);
            // Comes after both releases, since these still address the table by its locks page.
            db_.LockManager().ForgetTable(entry_.LocksPage);
        } catch (...) {
            UndoTableListChange(db_);
            try {
                ReleaseTableLock(session, true);
            } catch (...) {
            }
            Unload();
            throw;
        }
        Unload();
    });
}

// Changes only the entry in the table list; files, pages and identifier stay, so the table need
// not be loaded.
void TQdrDiskTableData::RenameTable(const std::string& newName, int32_t session) {
    db_.CheckWritable();
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    if (!cursors_.empty())
        throw EQdrException(qdrerr::kExclusiveByCursors, {name_});
    WithDatabaseTablesLock(db_, [&] {
        TQdrTableListFile& list = db_.TableList();
        list.LoadTableList();
        // Read before the lock is taken, because TakeTableLock uses the locks page of entry_.
        entry_ = list.FindTable(name_);
        TakeTableLock(session, true);
        try {
            list.RenameTable(name_, newName);
            list.SaveTableList();
            db_.CommitSession(kSystemSession, false);
        } catch (...) {
            UndoTableListChange(db_);
            ReleaseTableLock(session, true);
            throw;
        }
        ReleaseTableLock(session, true);
        // The name in memory changes only after the commit, so a failed rename leaves the object
        // under its old name.
        name_ = newName;
        entry_.Name = newName;
    });
}

}  // namespace traxel
