#pragma once
// What an index read to place keys, kept for one run of inserts:
//  - full-value keys of records, by record identifier, read to compare
//    equal truncated prefixes (a firm name longer than the indexed length,
//    shared by many records, is compared with the same separators and the
//    same recent entries insert after insert, each time reading a record);
//  - the lowest entry under a node's child, by the child's page number,
//    read to place a duplicate key next to an equal separator;
//  - the tree's last leaf, where keys in ascending order go.
//
// All are only right while nobody else changes the table, so the cache is
// off unless its owner turns it on for one session (the one whose view of
// the pages it was filled in) for a stretch in which only that session
// inserts; every delete, update, emptied tree or undone change empties it.
// Among inserts, only a new first entry of a leaf changes a lowest entry
// (a split keeps the lower half in the old page, a root split keeps the
// whole tree under the root), and the tree forgets the lowest entries of
// the pages above that leaf when it makes one. The cache is bounded: when
// full it starts over.
#include <cstdint>
#include <unordered_map>

#include "platform/ByteIO.h"
#include "qdr/file/QdrPageFormat.h"
#include "qdr/records/QdrRecordImage.h"

namespace traxel {

class TQdrIndexReadCache {
public:
    // Turns the cache on for the session's reads. `generation` names the
    // state of the file it is filled in (the page cache's generation, which
    // another process's commit changes): a cache put aside with Suspend in
    // the same generation, for the same session, goes on with what it
    // holds; any other starts empty.
    void Enable(int32_t session, int64_t generation);
    // Turns the cache off but keeps what it holds for the next Enable (the
    // session committed what it read, and nobody else changed the table).
    void Suspend() { enabled_ = false; }
    // Empties the cache and turns it off.
    void Disable();
    void Clear();
    bool EnabledFor(int32_t session) const { return enabled_ && session == session_; }

    // Null when not cached (or not enabled for the session).
    const Bytes* FindFullKey(int32_t session, const TQdrRecordID& id) const;
    void StoreFullKey(int32_t session, const TQdrRecordID& id, const Bytes& fullKey);
    const Bytes* FindLowest(int32_t session, int32_t childPageNo) const;
    void StoreLowest(int32_t session, int32_t childPageNo, const Bytes& entry);
    void ForgetLowest(int32_t pageNo) { lowest_.erase(pageNo); }
    // The tree's last leaf (no right neighbour) when the last insert put its
    // key at that leaf's end; kNoPage when unknown or when keys come in no
    // order. Inserts alone change it only by splitting it, which the leaf
    // itself shows (it gains a right neighbour, or the root leaf becomes a
    // node).
    int32_t LastLeaf(int32_t session) const { return EnabledFor(session) ? lastLeaf_ : kNoPage; }
    void NoteLastLeaf(int32_t session, int32_t pageNo) {
        if (EnabledFor(session)) lastLeaf_ = pageNo;
    }

    size_t Count() const { return fullKeys_.size() + lowest_.size(); }

private:
    static uint64_t Slot(const TQdrRecordID& id) { return (uint64_t(uint32_t(id.PageNo)) << 16) | id.SlotNo; }

    bool enabled_ = false;
    // What the entries were read for (while there are any).
    int32_t session_ = 0;
    int64_t generation_ = 0;
    std::unordered_map<uint64_t, Bytes> fullKeys_;
    std::unordered_map<int32_t, Bytes> lowest_;
    int32_t lastLeaf_ = kNoPage;
};

}  // namespace traxel
