#include "qdr/dataset/TQdrLocalCursor.h"

#include <chrono>
#include <optional>
#include <cstring>
#include <random>
#include <thread>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/errors/EQdrEngineError.h"
#include "qdr/dataset/QdrFieldValues.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/schema/TQdrDefaultExpression.h"
#include "qdr/blobs/TQdrDiskBlobManager.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/file/QdrPageManagerHolds.h"

namespace traxel {

namespace {

// Table lock types of the lock protocol.
constexpr int kLockWriteInTransaction = 3;
constexpr int kLockEdit = 2;
constexpr int kLockPost = 4;
// A post waits about 90 seconds for its table lock, an edit about 67.
constexpr int kPostLockAttempts = 2250;
constexpr int kPostLockDelayMs = 40;
constexpr int kEditLockAttempts = 900;
constexpr int kEditLockDelayMs = 100;  // random wait of 50 to 99 ms
constexpr int kRecordLockAttempts = 15;
constexpr int kRecordLockDelayMs = 100;
constexpr int kRecordLockMaxMs = 1500;

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class TableGuard {
public:
    explicit TableGuard(TQdrDiskTableData& t) : t_(t) { t_.Lock().lock(); }
    ~TableGuard() { t_.Lock().unlock(); }
    void Leave() { t_.Lock().unlock(); }
    void Enter() { t_.Lock().lock(); }

private:
    TQdrDiskTableData& t_;
};

// The write lock of a post or delete: single attempts, up to 2250 of them
// 40 ms apart, the table left to other threads while waiting.
template <typename Attempt>
bool TakeWriteLock(TableGuard& guard, Attempt&& attempt) {
    for (int i = 0; i < kPostLockAttempts; ++i) {
        if (attempt()) return true;
        guard.Leave();
        Sleep(kPostLockDelayMs);
        guard.Enter();
    }
    return false;
}

double ComparableValue(const TQdrVariant& v) {
    if (IsDateTimeStorageType(v.DataType())) return v.AsDateTime();
    return v.AsDouble();
}

}  // namespace

TQdrLocalCursor::TQdrLocalCursor(TQdrDatabase& db, std::string tableName, bool exclusive, bool readOnly)
    : db_(db), tableName_(std::move(tableName)), exclusive_(exclusive), readOnly_(readOnly) {}

TQdrLocalCursor::~TQdrLocalCursor() {
    try {
        Close();
    } catch (...) {
        // Closing releases locks only; a destructor must not throw.
    }
}

void TQdrLocalCursor::Open() {
    TQdrDiskDatabaseData& data = db_.DiskData();
    if (!data.TableExists(tableName_))
        throw EDatabaseError(FormatMessage1("Table not found, table name = %s", tableName_));
    session_ = db_.SessionID();
    auto table = data.AcquireTable(tableName_);
    table->OpenTable(session_, exclusive_);
    table_ = std::move(table);
    if (data.ReadOnly()) readOnly_ = true;
    table_->FieldDefs().ComputeLayout();
    image_.assign(size_t(table_->FieldDefs().MemoryRecordSize()), 0);
    id_ = TQdrRecordID{};
}

void TQdrLocalCursor::Close() {
    if (!table_) return;
    // A batch nobody committed is not kept.
    if (deferredCommit_) {
        try {
            RollbackBatch();
        } catch (...) {
            // The session's pages are discarded all the same.
        }
    }
    ReleaseEditLocks();
    ReleaseBlobs();
    std::shared_ptr<TQdrDiskTableData> table = std::move(table_);
    table_.reset();
    table->CloseTable(session_);
}

TQdrFieldDefs& TQdrLocalCursor::Fields() { return table_->FieldDefs(); }

TQdrDiskBlobManager* TQdrLocalCursor::Blobs() { return table_->BlobManager(); }

void TQdrLocalCursor::ReleaseBlobs() {
    if (TQdrDiskBlobManager* blobs = Blobs()) blobs->ReleaseRecordBlobs(image_.data());
}

bool TQdrLocalCursor::InTransaction() const { return db_.InTransaction(); }

TQdrLocalCursor::ReadLock::ReadLock(TQdrLocalCursor& cursor) : cursor_(cursor) {
    TQdrDiskDatabaseData& data = cursor_.db_.DiskData();
    if (!data.MultiUser()) return;
    // Taken before the table's critical section: the lock manager leaves
    // its own while waiting, so other threads go on meanwhile.
    if (!data.LockManager().LockTable(cursor_.session_, cursor_.table_->LocksPage(), tlRead, kCursorReadLockRetry))
        throw EQdrEngineError(qdrcode::kTableLocked, "");
    held_ = true;
}

TQdrLocalCursor::ReadLock::~ReadLock() {
    if (!held_) return;
    try {
        cursor_.db_.DiskData().LockManager().UnlockTable(cursor_.session_, cursor_.table_->LocksPage(), tlRead);
    } catch (...) {
        // Releasing reports nothing worth a throw from a destructor.
    }
}

bool TQdrLocalCursor::Navigate(TQdrNavigateRequest request) {
    ReadLock read(*this);
    TableGuard guard(*table_);
    ReleaseBlobs();
    TQdrRecordID id = id_;
    if (!table_->RecordManager().Navigate(session_, request, id, image_.data())) {
        if (request != TQdrNavigateRequest::nrCurrent) id_ = id;
        return false;
    }
    id_ = id;
    return true;
}

bool TQdrLocalCursor::GotoRecord(const TQdrRecordID& id) {
    ReadLock read(*this);
    TableGuard guard(*table_);
    ReleaseBlobs();
    if (!table_->RecordManager().ReadRecord(session_, id, image_.data())) return false;
    id_ = id;
    return true;
}

int64_t TQdrLocalCursor::RecordCount() {
    TableGuard guard(*table_);
    return table_->RecordManager().RecordCount;
}

int64_t TQdrLocalCursor::CountRecordsByWalk() {
    ReadLock read(*this);
    TableGuard guard(*table_);
    return table_->RecordManager().CountRecordsByWalk(session_);
}

void TQdrLocalCursor::InitRecord() {
    ReleaseBlobs();
    std::fill(image_.begin(), image_.end(), 0);
    TQdrFieldDefs& fields = Fields();
    for (int i = 0; i < fields.Count(); ++i) {
        TQdrRecordLayout::SetNull(image_.data(), i, true);
        const TQdrFieldDef& f = fields[i];
        if (f.DefaultValue.IsNull() || IsBlobStorageType(f.StorageType)) continue;
        TQdrVariant v = f.DefaultValue;
        if (auto expr = DefaultExpressionOf(f.DefaultValue)) {
            if (!expr->Evaluate(v)) continue;
        }
        StoreEngineValue(f, i, v, image_.data());
    }
    id_ = TQdrRecordID{};
}

void TQdrLocalCursor::AssignAutoinc() {
    TQdrFieldDefs& fields = Fields();
    std::vector<int64_t>& counters = table_->AutoincValues();
    for (int i = 0; i < fields.Count() && size_t(i) < counters.size(); ++i) {
        const TQdrFieldDef& f = fields[i];
        if (!IsAutoIncColumnType(f.ColumnType)) continue;
        int64_t& counter = counters[size_t(i)];
        if (!TQdrRecordLayout::IsNull(image_.data(), i)) {
            // A value given by the caller stays; the counter follows it.
            int64_t given = EngineValueOf(f, i, image_.data()).AsInt64();
            if (given > counter) counter = given;
            continue;
        }
        int64_t next = counter + (f.AutoincIncrement == 0 ? 1 : f.AutoincIncrement);
        if (next > f.AutoincMaxValue) {
            if (!f.AutoincCycled) throw EQdrException(qdrerr::kAutoincMaxValueExceeded, {f.Name});
            next = f.AutoincMinValue;
        }
        counter = next;
        TQdrVariant v;
        v.SetAsInt64(next, f.StorageType);
        StoreEngineValue(f, i, v, image_.data());
    }
}

void TQdrLocalCursor::CheckConstraints(bool insert) {
    TQdrFieldDefs& fields = Fields();
    for (const auto& c : table_->ConstraintDefs()) {
        switch (c.Kind()) {
            case TQdrConstraintKind::ckPrimary:
            case TQdrConstraintKind::ckUnique:
                table_->CheckKeyConstraint(session_, static_cast<const TQdrConstraintDefUnique&>(c), image_.data(),
                                           insert ? nullptr : &id_);
                break;
            case TQdrConstraintKind::ckNotNull: {
                int fi = fields.FindByName(c.TargetName);
                if (fi < 0) throw EQdrException(qdrerr::kConstraintFieldMissing, {c.TargetObjectID});
                if (TQdrRecordLayout::IsNull(image_.data(), fi))
                    throw EQdrException(qdrerr::kConstraintNotNull, {c.Name, fields[fi].Name});
                break;
            }
            case TQdrConstraintKind::ckCheck: {
                const auto& check = static_cast<const TQdrConstraintDefCheck&>(c);
                int fi = fields.FindByName(c.TargetName);
                if (fi < 0) throw EQdrException(qdrerr::kConstraintFieldMissing, {c.TargetObjectID});
                if (TQdrRecordLayout::IsNull(image_.data(), fi)) break;
                double value = ComparableValue(EngineValueOf(fields[fi], fi, image_.data()));
                if (!check.MinValue.IsNull() && value < ComparableValue(check.MinValue))
                    throw EQdrException(qdrerr::kConstraintBelowMin, {c.Name, fields[fi].Name, check.MinValue.AsText()});
                if (!check.MaxValue.IsNull() && value > ComparableValue(check.MaxValue))
                    throw EQdrException(qdrerr::kConstraintAboveMax, {c.Name, fields[fi].Name, check.MaxValue.AsText()});
                break;
            }
            default: throw EQdrException(qdrerr::kConstraintKindUnchecked);
        }
    }
}

bool TQdrLocalCursor::LockTable(int type, int attempts, int delayMs, bool random) {
    TQdrRetry retry{attempts, delayMs, random};
    return db_.DiskData().LockManager().LockTable(session_, table_->LocksPage(), type, retry);
}

void TQdrLocalCursor::UnlockTable(int type) {
    db_.DiskData().LockManager().UnlockTable(session_, table_->LocksPage(), type);
}

bool TQdrLocalCursor::LockRecord() {
    auto start = std::chrono::steady_clock::now();
    for (int attempt = 0; attempt < kRecordLockAttempts; ++attempt) {
        if (db_.DiskData().LockManager().LockRecord(session_, table_->LocksPage(), id_.PageNo, id_.SlotNo))
            return true;
        auto waited = std::chrono::steady_clock::now() - start;
        if (waited >= std::chrono::milliseconds(kRecordLockMaxMs)) break;
        Sleep(kRecordLockDelayMs);
    }
    return false;
}

void TQdrLocalCursor::ReleaseEditLocks() {
    if (!editLocked_) return;
    editLocked_ = false;
    db_.DiskData().LockManager().UnlockRecord(session_, table_->LocksPage());
    if (!InTransaction()) UnlockTable(kLockEdit);
}

bool TQdrLocalCursor::StoredDiffers(const uint8_t* image, bool& gone) {
    const TQdrRecordLayout& layout = table_->RecordManager().Layout();
    std::vector<uint8_t> stored(image_.size(), 0);
    gone = !table_->RecordManager().ReadRecord(session_, id_, stored.data());
    if (gone) return true;
    std::vector<uint8_t> a(size_t(layout.DiskRecordSize())), b(size_t(layout.DiskRecordSize()));
    layout.MemoryToDisk(stored.data(), a.data());
    layout.MemoryToDisk(image, b.data());
    return a != b;
}

int32_t TQdrLocalCursor::Edit() {
    errorText_.clear();
    storageFailure_ = false;
    TableGuard guard(*table_);
    oldImage_ = image_;
    if (!db_.MultiUser) return qdrcode::kOk;
    int type = InTransaction() ? kLockWriteInTransaction : kLockEdit;
    if (!LockTable(type, kEditLockAttempts, kEditLockDelayMs, true)) return qdrcode::kTableLocked;
    if (!LockRecord()) {
        if (!InTransaction()) UnlockTable(type);
        return qdrcode::kRecordLocked;
    }
    editLocked_ = true;
    bool gone = false;
    if (StoredDiffers(image_.data(), gone)) {
        ReleaseEditLocks();
        return gone ? qdrcode::kUpdateDeleted : qdrcode::kUpdateModified;
    }
    return qdrcode::kOk;
}

void TQdrLocalCursor::Commit() {
    if (InTransaction() || deferredCommit_) return;
    db_.DiskData().CommitSession(session_, false);
}

int32_t TQdrLocalCursor::Post(bool insert) {
    errorText_.clear();
    storageFailure_ = false;
    TableGuard guard(*table_);
    if (readOnly_) {
        errorText_ = qdrerr::kDatasetReadOnlyModeText;
        return insert ? qdrcode::kAddError : qdrcode::kUpdateError;
    }
    bool multiUser = db_.DiskData().MultiUser();
    int lockType = InTransaction() ? kLockWriteInTransaction : kLockPost;
    if (multiUser && !TakeWriteLock(guard, [&] { return LockTable(lockType, 1, 0, false); }))
        return qdrcode::kTableLocked;
    int32_t code = qdrcode::kOk;
    bool prepared = false;
    // What a failed post puts back: the record as it was handed in and the
    // counters in memory (an auto-increment value it took is given again).
    std::vector<uint8_t> imageBefore = image_;
    std::optional<TQdrTableCounters> countersBefore;
    std::optional<TQdrKeptAllocationLock> keptAllocation;
    std::optional<TQdrWriteSnapshot> snapshot;
    try {
        TQdrDiskPageManager& pm = db_.DiskData().PageManager();
        // Outside a transaction, counters this process committed itself are
        // still the file's while no other process has committed since; any
        // other case rereads them. Every change (insert or update) rereads
        // them under the write lock, so the counters written back are never
        // older than another process's.
        bool ownCommit = multiUser && !InTransaction() && !deferredCommit_;
        if (ownCommit) keptAllocation.emplace(pm);
        if (multiUser) {
            // A batch holds the table's write lock from its first post to
            // its end, so the counters it loaded once stay the table's.
            const bool inBatch = deferredCommit_ && !InTransaction();
            if (inBatch && !batchLockHeld_) batchLockHeld_ = LockTable(kLockPost, 1, 0, false);
            // Under it the batch keeps the allocation lock as a post that
            // commits keeps it for itself: nobody else commits or allocates
            // until the batch ends, so the generation read once stays true
            // and the header and free-space maps are not read again for
            // every post and page. A batch is bounded, and so is the wait.
            if (inBatch && batchLockHeld_ && !batchAllocationHeld_) {
                batchGeneration_ = pm.HoldAllocationLockForPost();
                batchAllocationHeld_ = true;
            }
            // Nobody else changes the table until the batch ends: what its
            // index inserts read stays true meanwhile, and after its commit
            // for as long as no other process commits.
            if (inBatch && batchLockHeld_ && !batchKeysKept_ && batchAllocationHeld_) {
                table_->KeepIndexReadsFor(session_, batchGeneration_);
                batchKeysKept_ = true;
            }
            const int32_t generation = keptAllocation       ? keptAllocation->Generation()
                                       : batchAllocationHeld_ ? batchGeneration_
                                                              : pm.CacheGeneration();
            snapshot.emplace(pm, session_, table_->TableID(), generation);
            if (ownCommit)
                table_->ReloadCountersUnlessCurrent(session_, snapshot->Generation());
            else if (!(inBatch && batchCountersCurrent_))
                table_->LoadCounters(session_);
            batchCountersCurrent_ = inBatch && batchLockHeld_;
        }
        countersBefore = table_->CountersSnapshot();
        if (insert) AssignAutoinc();
        CheckConstraints(insert);
        prepared = true;
        if (insert) {
            TQdrDiskTableData::TRecordChange change(*table_, session_, image_.data());
            TQdrRecordID id;
            if (table_->InsertRecord(session_, image_.data(), id)) {
                Commit();
                change.Keep();
                id_ = id;
                if (ownCommit) table_->NoteCountersCommitted(snapshot->Generation());
            } else {
                code = qdrcode::kAddError;
                errorText_ = table_->RecordManager().LastError();
            }
        } else {
            std::vector<uint8_t> newValues = image_;
            // Whatever happens, the buffer holds the new values again
            // afterwards (put back as they were handed in when the update
            // failed), so a retry stores them.
            struct KeepNewValues {
                std::vector<uint8_t>& image;
                std::vector<uint8_t>& values;
                ~KeepNewValues() { image = std::move(values); }
            } keepNewValues{image_, newValues};
            std::vector<uint8_t> stored(image_.size(), 0);
            if (!table_->RecordManager().ReadRecord(session_, id_, stored.data())) {
                code = qdrcode::kUpdateDeleted;
            } else {
                bool gone = false;
                image_ = stored;
                if (StoredDiffers(oldImage_.data(), gone)) {
                    code = gone ? qdrcode::kUpdateDeleted : qdrcode::kUpdateModified;
                } else {
                    TQdrDiskTableData::TRecordChange change(*table_, session_, newValues.data());
                    if (table_->UpdateRecord(session_, newValues.data(), stored.data(), id_)) {
                        Commit();
                        change.Keep();
                        if (ownCommit) table_->NoteCountersCommitted(snapshot->Generation());
                    } else {
                        code = qdrcode::kUpdateError;
                        errorText_ = table_->RecordManager().LastError();
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        code = prepared ? (insert ? qdrcode::kAddError : qdrcode::kUpdateError) : qdrcode::kPrepareError;
        NoteError(e);
    }
    if (code != qdrcode::kOk) UndoFailedChange(insert, prepared, imageBefore, countersBefore);
    // The allocation lock was taken after the table lock; it goes first.
    keptAllocation.reset();
    if (multiUser && !InTransaction()) UnlockTable(lockType);
    // A post that failed in preparation keeps the edit's locks for a retry.
    if (!insert && code != qdrcode::kPrepareError && code != qdrcode::kTableLocked) ReleaseEditLocks();
    if (code == qdrcode::kOk && !insert) oldImage_.clear();
    return code;
}

void TQdrLocalCursor::UndoFailedChange(bool insert, bool prepared, const std::vector<uint8_t>& imageBefore,
                                       const std::optional<TQdrTableCounters>& countersBefore) {
    // The change's own savepoint has put the session's pages back; outside
    // a transaction and a batch the session held nothing else, and a commit
    // that failed half-way is undone by the session's rollback.
    if (prepared && !InTransaction() && !deferredCommit_) {
        try {
            db_.DiskData().RollbackSession(session_);
        } catch (...) {
        }
    }
    if (countersBefore) table_->RestoreCounters(*countersBefore);
    // A retried insert starts from the record as it was handed in (an
    // auto-increment field that was empty is empty again).
    if (insert) image_ = imageBefore;
}

int32_t TQdrLocalCursor::Cancel(bool) {
    errorText_.clear();
    storageFailure_ = false;
    TableGuard guard(*table_);
    ReleaseEditLocks();
    if (!oldImage_.empty()) {
        ReleaseBlobs();
        image_ = oldImage_;
        oldImage_.clear();
    }
    return qdrcode::kOk;
}

int32_t TQdrLocalCursor::Delete() {
    errorText_.clear();
    storageFailure_ = false;
    TableGuard guard(*table_);
    if (readOnly_) {
        errorText_ = qdrerr::kDatasetReadOnlyModeText;
        return qdrcode::kDeleteError;
    }
    bool multiUser = db_.DiskData().MultiUser();
    int lockType = InTransaction() ? kLockWriteInTransaction : kLockPost;
    if (multiUser && !TakeWriteLock(guard, [&] { return LockTable(lockType, 1, 0, false); }))
        return qdrcode::kTableLocked;
    int32_t code = qdrcode::kOk;
    std::vector<uint8_t> imageBefore = image_;
    std::optional<TQdrTableCounters> countersBefore;
    try {
        // The counters written back after the delete start from the file's.
        if (multiUser) table_->LoadCounters(session_);
        countersBefore = table_->CountersSnapshot();
        bool gone = false;
        if (StoredDiffers(image_.data(), gone)) {
            code = gone ? qdrcode::kDeleteDeleted : qdrcode::kDeleteModified;
        } else {
            TQdrDiskTableData::TRecordChange change(*table_, session_, image_.data());
            if (table_->DeleteRecord(session_, image_.data(), id_)) {
                Commit();
                change.Keep();
            } else {
                code = qdrcode::kDeleteError;
                errorText_ = table_->RecordManager().LastError();
            }
        }
    } catch (const std::exception& e) {
        code = qdrcode::kDeleteError;
        NoteError(e);
    }
    if (code != qdrcode::kOk) {
        UndoFailedChange(false, true, imageBefore, countersBefore);
        image_ = imageBefore;
    }
    if (multiUser && !InTransaction()) UnlockTable(lockType);
    return code;
}

void TQdrLocalCursor::BeginBatch() {
    if (!InTransaction()) deferredCommit_ = true;
}

void TQdrLocalCursor::EndBatch(bool committed) {
    deferredCommit_ = false;
    batchCountersCurrent_ = false;
    if (batchKeysKept_) {
        batchKeysKept_ = false;
        if (table_) {
            if (committed)
                table_->SuspendIndexReads();
            else
                table_->ForgetIndexReads();
        }
    }
    // The allocation lock was taken after the table lock; it goes first.
    if (batchAllocationHeld_) {
        batchAllocationHeld_ = false;
        db_.DiskData().PageManager().ReleaseAllocationLockOfPost();
    }
    if (!batchLockHeld_) return;
    batchLockHeld_ = false;
    UnlockTable(kLockPost);
}

void TQdrLocalCursor::CommitBatch() {
    if (!table_) {
        deferredCommit_ = false;
        return;
    }
    TableGuard guard(*table_);
    // A commit that fails leaves the batch open for RollbackBatch.
    if (deferredCommit_ && !InTransaction()) {
        // The pages the commit writes are what the file holds, and nobody
        // else commits before the batch lets go of the allocation lock:
        // stamped with the batch's snapshot, they serve the next batch
        // without their versions being read again.
        std::optional<TQdrWriteSnapshot> snapshot;
        if (batchAllocationHeld_)
            snapshot.emplace(db_.DiskData().PageManager(), session_, table_->TableID(), batchGeneration_);
        db_.DiskData().CommitSession(session_, false);
    }
    EndBatch(true);
}

void TQdrLocalCursor::RollbackBatch() {
    if (!table_) {
        deferredCommit_ = false;
        return;
    }
    TableGuard guard(*table_);
    const bool discard = deferredCommit_ && !InTransaction();
    std::exception_ptr failure;
    try {
        if (discard) {
            db_.DiskData().RollbackSession(session_);
            // The counters in memory counted the discarded records.
            table_->LoadCounters(session_);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    EndBatch(false);
    if (failure) std::rethrow_exception(failure);
}

size_t TQdrLocalCursor::PendingPageCount() {
    TQdrDiskDatabaseData& data = db_.DiskData();
    CriticalSectionGuard guard(data.Lock());
    return data.PageManager().DirtyPageCount(session_);
}

void TQdrLocalCursor::NoteError(const std::exception& e) {
    errorText_ = e.what();
    const auto* error = dynamic_cast<const Exception*>(&e);
    storageFailure_ = error && error->IsStorageFailure();
}

}  // namespace traxel
