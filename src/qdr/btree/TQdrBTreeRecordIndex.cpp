/*
 * Turns the memory images of records into index keys and hands them to the B-tree, which does the
 * ordering and storing. Inserts and deletes send the record identifier along as the entry's value,
 * while Find leaves it out and searches by key columns alone. The key builder and the tree share
 * one read cache, connected in both constructors. An index bound to a definition copies the tree's
 * root page back into it after Create and Drop.
 */
#include "qdr/btree/TQdrBTreeRecordIndex.h"

#include "qdr/records/TQdrDiskRecordManager.h"

namespace traxel {

namespace {

// Stored key, full key (when parts are truncated) and record identifier of
// one record, kept together for a search.
struct RecordKey {
    Bytes Key, Full;
    // Set only when an identifier is passed in, so Search(true) requires a key built with one.
    uint8_t Value[kRecordIDSize];
    RecordKey(const TQdrRecordKeyRef& k, const uint8_t* mem, const TQdrRecordID* id)
        : Key(k.BuildKey(mem, false)), Full(k.HasTruncatedParts() ? k.BuildKey(mem, true) : Bytes()) {
        if (id) PutRecordID(Value, *id);
    }
    // The result points into this object, which must stay alive until the tree call is done.
    TQdrSearchKey Search(bool withValue) const {
        return {Key.data(), withValue ? Value : nullptr, Full.empty() ? nullptr : Full.data()};
    }
};

}  // namespace

// The member order in the class matters: keys_ must exist before tree_, whose initializer
// dereferences it.
TQdrBTreeRecordIndex::TQdrBTreeRecordIndex(TQdrPageManager& pageManager, TQdrIndexDef& definition,
                                           const TQdrFieldDefs& fields, TQdrRecordReader reader)
    : keys_(std::make_unique<TQdrRecordKeyRef>(TQdrRecordKeyRef::ColumnsOf(definition, fields))),
      tree_(pageManager, *keys_, definition.RootPage),
      definition_(&definition) {
    keys_->SetRecordReader(std::move(reader));
    UseReadCache();
}

TQdrBTreeRecordIndex::TQdrBTreeRecordIndex(TQdrPageManager& pageManager, std::vector<TQdrKeyColumn> columns,
                                           int32_t root, TQdrRecordReader reader)
    : keys_(std::make_unique<TQdrRecordKeyRef>(std::move(columns))), tree_(pageManager, *keys_, root) {
    keys_->SetRecordReader(std::move(reader));
    UseReadCache();
}

void TQdrBTreeRecordIndex::UseReadCache() {
    keys_->UseReadCache(&readCache_);
    tree_.UseReadCache(&readCache_);
}

TQdrRecordReader TQdrBTreeRecordIndex::ReaderOf(TQdrDiskRecordManager& records) {
    // Captures the record manager by reference, so it must outlive the reader.
    return [&records](int32_t session, const TQdrRecordID& id, Bytes& image) {
        image.assign(size_t(records.Layout().MemoryRecordSize()), 0);
        return records.ReadRecord(session, id, image.data());
    };
}

void TQdrBTreeRecordIndex::SyncDefinition() {
    // An index built from bare columns has no definition, and its root then lives in the tree
    // alone.
    if (definition_) definition_->RootPage = tree_.Root();
}

void TQdrBTreeRecordIndex::Open(TQdrIndexDef& definition) {
    definition_ = &definition;
    tree_.SetRoot(definition.RootPage);
}

void TQdrBTreeRecordIndex::Create(int32_t session, TQdrDiskRecordManager* records) {
    tree_.CreateRoot(session);
    SyncDefinition();
    if (!records) return;
    Bytes mem(size_t(records->Layout().MemoryRecordSize()));
    TQdrRecordID at;
    // The identifier in at carries the position from one Navigate call to the next, and mem is
    // overwritten by each record.
    for (bool ok = records->Navigate(session, TQdrNavigateRequest::nrFirst, at, mem.data()); ok;
         ok = records->Navigate(session, TQdrNavigateRequest::nrNext, at, mem.data()))
        InsertKey(session, mem.data(), at);
}

void TQdrBTreeRecordIndex::InsertKey(int32_t session, const uint8_t* memoryImage, const TQdrRecordID& id) {
    RecordKey k(*keys_, memoryImage, &id);
    tree_.Insert(session, k.Search(true));
}

bool TQdrBTreeRecordIndex::DeleteKey(int32_t session, const uint8_t* memoryImage, const TQdrRecordID& id) {
    RecordKey k(*keys_, memoryImage, &id);
    return tree_.Delete(session, k.Search(true));
}

bool TQdrBTreeRecordIndex::Find(int32_t session, const uint8_t* memoryImage, TQdrSearchMode mode,
                                TQdrKeyPath& path) const {
    RecordKey k(*keys_, memoryImage, nullptr);
    return tree_.Find(session, k.Search(false), mode, path);
}

TQdrRecordID TQdrBTreeRecordIndex::RecordIDAt(int32_t session, const TQdrKeyPath& path) const {
    // The value follows the key in a leaf entry, so the identifier starts KeySize() bytes in.
    return GetRecordID(tree_.ReadEntry(session, path).data() + keys_->KeySize());
}

int64_t TQdrBTreeRecordIndex::KeyNumber(int32_t session, const TQdrKeyPath& path) const {
    // Steps back on a copy, leaving the caller's path in place. The first entry has no prior and
    // gives 1, the third takes two steps and gives 3; the cost grows with the position.
    TQdrKeyPath p = path;
    int64_t n = 1;
    while (tree_.Prior(session, p)) ++n;
    return n;
}

void TQdrBTreeRecordIndex::Drop(int32_t session) {
    tree_.Drop(session);
    SyncDefinition();
}

}  // namespace traxel
