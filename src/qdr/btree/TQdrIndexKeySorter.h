#pragma once
// The leaf entries of a table index to be built over records already
// stored, put into the tree's order with bounded memory. Inserting them in
// that order makes every key go to the end of the tree's last leaf: each
// leaf is filled once and written once, where keys in the records' order
// (a name index over records stored by number) land in a different leaf
// each time, and a large table then writes and reads its leaves again and
// again.
//
// Entries are gathered in memory up to a budget; a full buffer is sorted
// and written to a scratch file as a run, and the runs are merged at the
// end. The order is the tree's own (TQdrRecordKeyRef::CompareKnownEntries):
// each entry carries its full-value key when the index truncates a column,
// so no record has to be read to order equal prefixes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "qdr/btree/TQdrBTreeKeyRef.h"
#include "qdr/btree/TQdrRecordKeyRef.h"

namespace traxel {

class TQdrIndexKeySorter {
public:
    // memoryBudget: bytes of entries held before they go to the scratch file
    // as a run (at least one entry is held); the scratch file is made in
    // scratchFolder when the first run has to go there.
    TQdrIndexKeySorter(const TQdrRecordKeyRef& keys, size_t memoryBudget, std::string scratchFolder);

    // The entry of one record: its key (stored and full) and identifier.
    void Add(const uint8_t* memoryImage, const TQdrRecordID& id);
    // Hands every entry to `take` in the tree's order (key, identifier as
    // the leaf value, full-value key or null); the pointers hold for the
    // call only. The sorter is empty afterwards.
    void Drain(const std::function<void(const TQdrSearchKey&)>& take);

    size_t Count() const { return count_; }
    // Runs written to the scratch file so far.
    size_t SpilledRuns() const { return runs_.size(); }

private:
    struct Run {
        uint64_t Offset = 0;
        size_t Count = 0;
    };
    class RunReader;

    const uint8_t* Held(size_t i) const { return held_.data() + i * size_t(entrySize_); }
    bool Less(const uint8_t* a, const uint8_t* b) const;
    TQdrSearchKey SearchOf(const uint8_t* entry) const;
    void SortHeld();
    void SpillHeld();
    // Empties the buffer and gives its memory back.
    void ReleaseHeld();
    void Merge(const std::function<void(const TQdrSearchKey&)>& take);

    const TQdrRecordKeyRef& keys_;
    const bool withFull_;
    const int entrySize_;  // key, full key (when truncated), record identifier
    const size_t capacity_;  // entries held in memory at most
    std::string scratchFolder_;
    Bytes held_;
    size_t heldCount_ = 0;
    std::vector<uint32_t> order_;
    OsFile scratch_;
    uint64_t scratchEnd_ = 0;
    std::vector<Run> runs_;
    size_t count_ = 0;
};

}  // namespace traxel
