// The structure check of TTsrBTree: every page reached once, entry counts
// within bounds, keys in order inside their subtree's bounds, leaves all at
// the height, and a free list that stays inside the file.
#include <string>

#include "tsr/index/TTsrBTree.h"
#include "tsr/index/TTsrKeyComparer.h"
#include "tsr/index/TsrBTreeInternal.h"

namespace traxel {

// Checks one page, then its children depth first, and returns the first fault as text or an empty
// string if there is none. lo and hi are exclusive bounds taken from the entries above; null
// leaves that side open. seen is indexed by page number, so it needs pageCount_ + 1 elements.
std::string TTsrBTree::CheckSubtree(int64_t page, int depth, const std::vector<uint8_t>* lo,
                                    const std::vector<uint8_t>* hi, std::vector<bool>& seen, int64_t& keys) {
    const std::string where = "page " + std::to_string(page) + ": ";
    if (page < 1 || page > pageCount_) return where + "out of range";
    if (seen[size_t(page)]) return where + "reached twice";
    seen[size_t(page)] = true;
    const int slot = depth;
    Load(slot, page);
    const int c = Count(slot);
    // Page 1 is the root and may hold fewer than min_ entries, as it does after the first insert.
    if (page != 1 && (c < min_ || c > max_)) return where + "holds " + std::to_string(c) + " entries";
    if (page == 1 && c == 0 && height_ > 1) return where + "empty root above leaves";
    keys += c;
    // The children get pointers into these copies as their bounds, so k has to outlive the
    // recursive calls.
    std::vector<std::vector<uint8_t>> k;
    for (int i = 1; i <= c; ++i) k.emplace_back(KeyAt(slot, i), KeyAt(slot, i) + keySize_);
    for (int i = 0; i < c; ++i) {
        if (i > 0 && Cmp(k[size_t(i - 1)].data(), k[size_t(i)].data()) >= 0) return where + "keys out of order";
        if (lo && Cmp(lo->data(), k[size_t(i)].data()) >= 0) return where + "key below its subtree's bound";
        if (hi && Cmp(k[size_t(i)].data(), hi->data()) >= 0) return where + "key above its subtree's bound";
    }
    std::vector<int64_t> children;
    for (int i = 0; i <= c; ++i) children.push_back(ChildAt(slot, i));
    if (depth == height_) {
        for (int64_t ch : children)
            if (ch != 0) return where + "leaf with a child pointer";
        return "";
    }
    for (int i = 0; i <= c; ++i) {
        // With c = 2, child 0 gets lo and k[0], child 1 gets k[0] and k[1], child 2 gets k[1] and
        // hi.
        const std::vector<uint8_t>* l = i == 0 ? lo : &k[size_t(i - 1)];
        const std::vector<uint8_t>* h = i == c ? hi : &k[size_t(i)];
        std::string r = CheckSubtree(children[size_t(i)], depth + 1, l, h, seen, keys);
        if (!r.empty()) return r;
    }
    return "";
}

std::string TTsrBTree::CheckStructure(int64_t* keyCount) {
    std::string result;
    int64_t keys = 0;
    int r = Guard([&] {
        std::vector<bool> seen(size_t(pageCount_ + 1), false);
        if (height_ > 0) result = CheckSubtree(1, 1, nullptr, nullptr, seen, keys);
        if (!result.empty()) return 0;
        // The free list: each page once, none of them in the tree.
        int64_t free = freeHead_, steps = 0;
        while (free != 0) {
            // The range test has to come before seen is indexed. seen still holds the marks of the
            // tree walk, so a free page that is also in the tree fails here, as does a list that
            // loops.
            if (free < 0 || free > pageCount_ || seen[size_t(free)] || ++steps > pageCount_) {
                result = "free list broken at page " + std::to_string(free);
                return 0;
            }
            seen[size_t(free)] = true;
            Site(btree_detail::kAuxSlot).GoToPage(free);
            // Links are stored negated: a page whose successor is 7 holds -7, and 0 ends the list.
            free = -ReadChildField(Site(btree_detail::kAuxSlot).DataPointer());
        }
        return 0;
    });
    if (r != 0) return "unreadable (status " + std::to_string(status_) + ")";
    if (keyCount) *keyCount = keys;
    return result;
}

}  // namespace traxel
