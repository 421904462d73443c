#pragma once
// One index of a table (primary key, unique or plain): a tree of keys built
// from the records' memory images, with the record identifier as leaf
// value. Unique and primary-key violations are checked by the layer above
// before a key is inserted.
#include <memory>

#include "qdr/btree/TQdrBTree.h"
#include "qdr/btree/TQdrIndexReadCache.h"
#include "qdr/btree/TQdrRecordKeyRef.h"

namespace traxel {

class TQdrDiskRecordManager;

class TQdrBTreeRecordIndex {
public:
    // An index over the definition's columns; its root comes from (and
    // goes back into) the definition's RootPage.
    TQdrBTreeRecordIndex(TQdrPageManager& pageManager, TQdrIndexDef& definition, const TQdrFieldDefs& fields,
                         TQdrRecordReader reader);
    // An index over given columns (temporary indexes, tests).
    TQdrBTreeRecordIndex(TQdrPageManager& pageManager, std::vector<TQdrKeyColumn> columns, int32_t root,
                         TQdrRecordReader reader);

    // Reads records through a record manager (for truncated key parts).
    static TQdrRecordReader ReaderOf(TQdrDiskRecordManager& records);

    int32_t Root() const { return tree_.Root(); }
    TQdrBTree& Tree() { return tree_; }
    const TQdrRecordKeyRef& KeyRef() const { return *keys_; }
    // Off unless the table turns it on for a run of one session's inserts.
    TQdrIndexReadCache& ReadCache() { return readCache_; }

    // A new empty root leaf; with records given, every record's key is
    // inserted in natural order.
    void Create(int32_t session, TQdrDiskRecordManager* records = nullptr);
    void Open(TQdrIndexDef& definition);

    void InsertKey(int32_t session, const uint8_t* memoryImage, const TQdrRecordID& id);
    bool DeleteKey(int32_t session, const uint8_t* memoryImage, const TQdrRecordID& id);

    // Searches by the key columns' values in a memory image.
    bool Find(int32_t session, const uint8_t* memoryImage, TQdrSearchMode mode, TQdrKeyPath& path) const;
    bool First(int32_t session, TQdrKeyPath& path) const { return tree_.First(session, path); }
    bool Last(int32_t session, TQdrKeyPath& path) const { return tree_.Last(session, path); }
    bool Next(int32_t session, TQdrKeyPath& path) const { return tree_.Next(session, path); }
    bool Prior(int32_t session, TQdrKeyPath& path) const { return tree_.Prior(session, path); }
    TQdrRecordID RecordIDAt(int32_t session, const TQdrKeyPath& path) const;
    // 1-based position of the entry at the path in index order.
    int64_t KeyNumber(int32_t session, const TQdrKeyPath& path) const;

    void Empty(int32_t session) { tree_.Empty(session); }
    void Drop(int32_t session);

private:
    void SyncDefinition();
    void UseReadCache();

    std::unique_ptr<TQdrRecordKeyRef> keys_;
    TQdrBTree tree_;
    TQdrIndexReadCache readCache_;
    TQdrIndexDef* definition_ = nullptr;
};

}  // namespace traxel
