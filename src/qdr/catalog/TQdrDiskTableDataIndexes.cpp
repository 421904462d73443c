// Adding an index to a table that already holds records, and dropping one.

#include "platform/CodePage.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/multiuser/TQdrTableLocksFile.h"
#include "qdr/schema/QdrDefConversions.h"

namespace traxel {

namespace {

// Releases the exclusive table lock taken for index maintenance.
class ExclusiveLockRelease {
public:
    ExclusiveLockRelease(TQdrDiskDatabaseData& db, int32_t session, int32_t locksPage)
        : db_(db), session_(session), locksPage_(locksPage) {}
    ~ExclusiveLockRelease() {
        if (!db_.MultiUser() || !db_.IsOpen()) return;
        try {
            db_.LockManager().UnlockTable(session_, locksPage_, tlExclusive);
        } catch (...) {
            // Releasing must not hide the result of the work.
        }
    }

private:
    TQdrDiskDatabaseData& db_;
    int32_t session_;
    int32_t locksPage_;
};

std::string JoinedColumns(const TQdrConstraintDefUnique& c) {
    std::string names;
    for (const TQdrConstraintColumn& col : c.Columns) names += (names.empty() ? "" : ",") + col.Name;
    return names;
}

}  // namespace

void TQdrDiskTableData::TakeIndexMaintenanceLock(int32_t session) {
    if (!db_.MultiUser()) return;
    if (!db_.LockManager().LockTable(session, entry_.LocksPage, tlExclusive, kTableOpenLockRetry))
        throw EQdrException(qdrerr::kExclusiveForIndex, {name_});
}

// The primary or unique constraint an index carries (none for a plain
// index), with the identifiers a table creation gives it.
std::unique_ptr<TQdrConstraintDefUnique> TQdrDiskTableData::KeyConstraintFor(const TQdrIndexDef& index) {
    std::unique_ptr<TQdrConstraintDefUnique> c = KeyConstraintOfIndex(index);
    if (!c) return nullptr;
    for (TQdrConstraintColumn& col : c->Columns) col.FieldObjectID = fields_[fields_.FindByName(col.Name)].ObjectID;
    c->ObjectID = db_.GetNextObjectID();
    c->TableName = name_;
    c->TableObjectID = 0;
    return c;
}

void TQdrDiskTableData::CheckKey(int32_t session, const TQdrConstraintDefUnique& c, const TQdrBTreeRecordIndex& index,
                                 const uint8_t* image, const TQdrRecordID* editing) {
    bool primary = c.Kind() == TQdrConstraintKind::ckPrimary;
    if (primary) {
        bool allNull = true;
        for (const TQdrConstraintColumn& col : c.Columns) {
            int f = fields_.FindByName(col.Name);
            allNull = allNull && (f < 0 || TQdrRecordLayout::IsNull(image, f));
        }
        if (allNull)
            throw EQdrException(qdrerr::kPrimaryNull, {c.Name, JoinedColumns(c)});
    }
    TQdrKeyPath path;
    if (!index.Find(session, image, TQdrSearchMode::smExact, path)) return;
    if (editing && index.RecordIDAt(session, path) == *editing) return;
    if (primary)
        throw EQdrException(qdrerr::kPrimaryDuplicate, {c.Name});
    throw EQdrException(qdrerr::kUniqueDuplicate, {c.Name});
}

void TQdrDiskTableData::CheckKeyConstraint(int32_t session, const TQdrConstraintDefUnique& c,
                                           const uint8_t* image, const TQdrRecordID* editing) {
    CriticalSectionGuard guard(lock_);
    // The record indexes follow the built, persistent index definitions.
    size_t k = 0;
    for (int i = 0; i < indexes_.Count(); ++i) {
        if (indexes_[i].Temporary || indexes_[i].RootPage < 0) continue;
        if (SameText(indexes_[i].Name, c.TargetName)) {
            if (k < recordIndexes_.size()) CheckKey(session, c, *recordIndexes_[k], image, editing);
            return;
        }
        ++k;
    }
}

// Inserts every record's key in natural order. A key index refuses records
// that the constraint check of a post would have refused.
void TQdrDiskTableData::FillIndex(int32_t session, TQdrBTreeRecordIndex& index,
                                  const TQdrConstraintDefUnique* constraint) {
    Bytes image(size_t(records_->Layout().MemoryRecordSize()));
    TQdrRecordID id;
    for (bool ok = records_->Navigate(session, TQdrNavigateRequest::nrFirst, id, image.data()); ok;
         ok = records_->Navigate(session, TQdrNavigateRequest::nrNext, id, image.data())) {
        if (constraint) CheckKey(session, *constraint, index, image.data(), nullptr);
        index.InsertKey(session, image.data(), id);
    }
}

void TQdrDiskTableData::ChangeIndexes(int32_t session, const std::function<void()>& change) {
    TakeIndexMaintenanceLock(session);
    ExclusiveLockRelease release(db_, session, entry_.LocksPage);
    TQdrIndexDefs oldIndexes;
    oldIndexes.Assign(indexes_);
    TQdrConstraintDefs oldConstraints;
    oldConstraints.Assign(constraints_);
    try {
        change();
        SaveDefinitions(session);
        db_.MarkTableChanged(session, entry_.LocksPage);
        db_.CommitSession(session, false);
    } catch (...) {
        indexes_.Assign(oldIndexes);
        constraints_.Assign(oldConstraints);
        try {
            db_.RollbackSession(session);
        } catch (...) {
        }
        MakeRecordIndexes();
        throw;
    }
    MakeRecordIndexes();
}

void TQdrDiskTableData::AddIndex(int32_t session, const TQdrIndexDef& def) {
    db_.CheckWritable();
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    if (!loaded_) throw EQdrException(qdrerr::kTableNotOpen, {name_});
    if (indexes_.FindByName(def.Name) >= 0)
        throw EQdrException(qdrerr::kIndexExists, {def.Name});
    if (def.Columns.empty()) throw EQdrException(qdrerr::kAddIndexFieldMissing, {std::string()});
    for (const TQdrIndexColumn& col : def.Columns)
        if (fields_.FindByName(col.Name) < 0)
            throw EQdrException(qdrerr::kTableFieldNotFound, {col.Name});
    ChangeIndexes(session, [&] {
        auto index = std::make_unique<TQdrIndexDef>();
        index->Assign(def);
        index->Temporary = false;
        index->ObjectID = db_.GetNextObjectID();
        std::unique_ptr<TQdrConstraintDefUnique> constraint = KeyConstraintFor(*index);
        TQdrIndexDef& added = static_cast<TQdrIndexDef&>(indexes_.AddOwned(std::move(index)));
        TQdrBTreeRecordIndex tree(db_.PageManager(), added, fields_, TQdrBTreeRecordIndex::ReaderOf(*records_));
        tree.Create(session);
        FillIndex(session, tree, constraint.get());
        if (constraint) constraints_.AddOwned(std::move(constraint));
    });
}

void TQdrDiskTableData::DeleteIndex(int32_t session, const std::string& indexName) {
    db_.CheckWritable();
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    if (!loaded_) throw EQdrException(qdrerr::kTableNotOpen, {name_});
    int at = indexes_.FindByName(indexName);
    if (at < 0 || indexes_[at].Temporary)
        throw EQdrException(qdrerr::kTableIndexNotFound, {indexName});
    ChangeIndexes(session, [&] {
        TQdrIndexDef& def = indexes_[at];
        if (def.RootPage >= 0) {
            TQdrBTreeRecordIndex tree(db_.PageManager(), def, fields_, TQdrBTreeRecordIndex::ReaderOf(*records_));
            tree.Drop(session);
        }
        for (int i = constraints_.Count() - 1; i >= 0; --i) {
            TQdrConstraintKind kind = constraints_[i].Kind();
            bool keyKind = kind == TQdrConstraintKind::ckPrimary || kind == TQdrConstraintKind::ckUnique;
            if (keyKind && SameText(constraints_[i].TargetName, def.Name)) constraints_.Delete(i);
        }
        indexes_.Delete(at);
    });
}

}  // namespace traxel
