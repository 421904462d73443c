#pragma once
// A full walk of one tree that checks what every operation must keep true:
// entries in order on every page, each node entry's key a lower bound of its
// child's keys and the next entry's key an upper bound, the first entry of
// every node page zero, all leaves on one level, sibling links matching the
// order of pages on each level, and no page reached twice. Used by tests and
// by repair tools; a damaged tree ends in EQdrException naming the fault.
#include <cstdint>

#include "qdr/btree/TQdrBTree.h"

namespace traxel {

struct TQdrBTreeCheckResult {
    int64_t LeafEntries = 0;
    int Depth = 0;  // 1 for a tree that is a single leaf
    int Pages = 0;
};

TQdrBTreeCheckResult CheckBTree(int32_t session, const TQdrBTree& tree);

}  // namespace traxel
