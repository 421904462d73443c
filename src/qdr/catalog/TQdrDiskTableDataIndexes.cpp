// Adding an index to a table that already holds records, and dropping one;
// setting plain indexes aside for a long run of posts and building them
// afterwards from the keys in key order.

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/btree/TQdrIndexKeySorter.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/file/QdrPageManagerHolds.h"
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

// Memory for the keys of the indexes a build sorts at once, shared among
// them; beyond it the keys go to scratch runs. A million keys of a name
// index take about 60 MB, so a large table sorts in a few runs.
constexpr size_t kBuildSortMemory = 12 * 1024 * 1024;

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

bool TQdrDiskTableData::IsPlainIndex(int i) const {
    const TQdrIndexDef& def = indexes_[i];
    if (def.Temporary || def.Primary || def.Unique) return false;
    for (int c = 0; c < constraints_.Count(); ++c) {
        TQdrConstraintKind kind = constraints_[c].Kind();
        bool keyKind = kind == TQdrConstraintKind::ckPrimary || kind == TQdrConstraintKind::ckUnique;
        if (keyKind && SameText(constraints_[c].TargetName, def.Name)) return false;
    }
    return true;
}

std::vector<int> TQdrDiskTableData::PlainIndexes(bool built) const {
    std::vector<int> found;
    for (int i = 0; i < indexes_.Count(); ++i)
        if ((indexes_[i].RootPage >= 0) == built && IsPlainIndex(i)) found.push_back(i);
    return found;
}

int TQdrDiskTableData::DeferredIndexCount() const { return int(PlainIndexes(false).size()); }

int TQdrDiskTableData::DeferPlainIndexes(int32_t session) {
    db_.CheckWritable();
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    if (!loaded_) throw EQdrException(qdrerr::kTableNotOpen, {name_});
    const std::vector<int> plain = PlainIndexes(true);
    if (plain.empty()) return 0;
    ChangeIndexes(session, [&] {
        for (int i : plain) {
            // Dropping the tree sets the definition's root to -1.
            TQdrBTreeRecordIndex tree(db_.PageManager(), indexes_[i], fields_, TQdrBTreeRecordIndex::ReaderOf(*records_));
            tree.Drop(session);
        }
    });
    return int(plain.size());
}

void TQdrDiskTableData::FillInKeyOrder(int32_t session, std::vector<TQdrBTreeRecordIndex*>& trees,
                                       size_t pagesPerCommit) {
    // One pass over the records feeds every tree's sorter.
    std::vector<std::unique_ptr<TQdrIndexKeySorter>> sorters;
    const std::string folder = ExtractFileDir(db_.FileName());
    for (TQdrBTreeRecordIndex* tree : trees)
        sorters.push_back(std::make_unique<TQdrIndexKeySorter>(tree->KeyRef(), kBuildSortMemory / trees.size(), folder));
    Bytes image(size_t(records_->Layout().MemoryRecordSize()));
    TQdrRecordID id;
    for (bool ok = records_->Navigate(session, TQdrNavigateRequest::nrFirst, id, image.data()); ok;
         ok = records_->Navigate(session, TQdrNavigateRequest::nrNext, id, image.data()))
        for (auto& sorter : sorters) sorter->Add(image.data(), id);
    TQdrPageManager& pm = db_.PageManager();
    for (size_t t = 0; t < trees.size(); ++t) {
        TQdrBTree& tree = trees[t]->Tree();
        // Keys in order go to the end of the last leaf, which the read cache
        // keeps; nobody else changes the table meanwhile (it is held
        // exclusively), so what it holds stays true across the commits.
        TQdrIndexReadCache& cache = trees[t]->ReadCache();
        cache.Enable(session, 0);
        const size_t fullSize = size_t(trees[t]->KeyRef().FullKeySize());
        sorters[t]->Drain([&](const TQdrSearchKey& key) {
            tree.Insert(session, key);
            // The next key is compared with this entry, and when their
            // truncated prefixes are equal its full key decides: kept here,
            // it is not read back from the record (one in another page each
            // time, since the keys come in key order).
            if (key.FullKey) cache.StoreFullKey(session, GetRecordID(key.Value), Bytes(key.FullKey, key.FullKey + fullSize));
            if (pm.DirtyPageCount(session) >= pagesPerCommit) db_.CommitSession(session, false);
        });
        cache.Disable();
        sorters[t].reset();
    }
}

void TQdrDiskTableData::BuildDeferredIndexes(int32_t session, size_t pagesPerCommit) {
    db_.CheckWritable();
    CriticalSectionGuard dbGuard(db_.Lock());
    CriticalSectionGuard guard(lock_);
    if (!loaded_) throw EQdrException(qdrerr::kTableNotOpen, {name_});
    const std::vector<int> unbuilt = PlainIndexes(false);
    if (unbuilt.empty()) return;
    TakeIndexMaintenanceLock(session);
    ExclusiveLockRelease release(db_, session, entry_.LocksPage);
    // Nobody else commits while the build keeps the allocation lock, and
    // nobody else changes the table it holds: the header and the free-space
    // maps are not read again for every page, nor the version of every
    // cached page the scan and the inserts take.
    TQdrDiskPageManager& pm = db_.PageManager();
    TQdrKeptAllocationLock allocation(pm);
    TQdrWriteSnapshot snapshot(pm, session, entry_.TableID, allocation.Generation());
    std::vector<std::unique_ptr<TQdrBTreeRecordIndex>> owned;
    std::vector<TQdrBTreeRecordIndex*> trees;
    bool rootsCommitted = false;
    try {
        for (int i : unbuilt) {
            owned.push_back(std::make_unique<TQdrBTreeRecordIndex>(db_.PageManager(), indexes_[i], fields_,
                                                                   TQdrBTreeRecordIndex::ReaderOf(*records_)));
            owned.back()->Create(session);
            trees.push_back(owned.back().get());
        }
        // The new roots are in the file from here on, so a failure can drop
        // the trees whatever the commits on the way have written.
        db_.CommitSession(session, false);
        rootsCommitted = true;
        FillInKeyOrder(session, trees, pagesPerCommit);
        // Only now do the definitions name the trees: a build cut short
        // leaves the indexes not built, never half built.
        SaveDefinitions(session);
        db_.MarkTableChanged(session, entry_.LocksPage);
        db_.CommitSession(session, false);
    } catch (...) {
        // The commits made on the way hold pages of trees that nothing
        // names: they are dropped from the last committed state.
        try {
            db_.RollbackSession(session);
            if (rootsCommitted) {
                for (auto& tree : owned) tree->Drop(session);
                db_.CommitSession(session, false);
            }
        } catch (...) {
            try {
                db_.RollbackSession(session);
            } catch (...) {
            }
        }
        for (int i : unbuilt) indexes_[i].RootPage = -1;
        MakeRecordIndexes();
        throw;
    }
    MakeRecordIndexes();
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
