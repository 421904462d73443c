/*
 * Walks a tree depth first from its root and throws at the first broken rule, else returns the
 * totals. Each call to Visit checks one page against the key bounds handed down by its parent,
 * then narrows those bounds for the children. It also files the page under its depth; since
 * children are visited in entry order, a level ends up listed from left to right. Run compares the
 * sibling links with those lists, which are complete only after the whole walk.
 */
#include "qdr/btree/QdrBTreeCheck.h"

#include <cstring>
#include <set>
#include <vector>

#include "qdr/errors/EQdrException.h"

namespace traxel {

using namespace qdrbtree;

namespace {

[[noreturn]] void Fail(const char* what, int32_t pageNo) {
    throw EQdrException(qdrerr::kIndexCheckFailed, {what, pageNo});
}

class TreeWalk {
public:
    TreeWalk(int32_t session, const TQdrBTree& tree) : s_(session), t_(tree), k_(tree.Keys()) {}

    TQdrBTreeCheckResult Run() {
        Visit(t_.Root(), 0, nullptr, nullptr, true);
        for (const auto& level : levels_) {
            for (size_t i = 0; i < level.size(); ++i) {
                int32_t prev = i ? level[i - 1].PageNo : kNoPage;
                int32_t next = i + 1 < level.size() ? level[i + 1].PageNo : kNoPage;
                // For pages 7, 9 and 12 on a level, page 9 must name 7 and 12, and the outer two
                // kNoPage on their open sides.
                if (level[i].Prev != prev || level[i].Next != next) Fail("sibling links out of order", level[i].PageNo);
            }
        }
        result_.Depth = int(levels_.size());
        return result_;
    }

private:
    struct Seen {
        int32_t PageNo, Prev, Next;
    };

    int Compare(const uint8_t* key, const uint8_t* value, const uint8_t* entryKey, const uint8_t* entryValue) const {
        return k_.CompareEntry(s_, TQdrSearchKey{key, value, nullptr}, entryKey, entryValue);
    }

    // lower / upper: key bounds from the parent (null = unbounded).
    void Visit(int32_t pageNo, int depth, const uint8_t* lower, const uint8_t* upper, bool isRoot) {
        if (depth >= kMaxDepth) Fail("tree too deep (cycle)", pageNo);
        if (!seen_.insert(pageNo).second) Fail("page reached twice", pageNo);
        TQdrPageHolder h = t_.Fetch(s_, pageNo);
        TQdrBTreePage p(h.Get());
        ++result_.Pages;
        if (p.IsRoot() != isRoot) Fail("wrong root flag", pageNo);
        if (levels_.size() <= size_t(depth)) levels_.resize(size_t(depth) + 1);
        levels_[size_t(depth)].push_back({pageNo, p.PrevPageNo(), p.NextPageNo()});
        const int ks = k_.KeySize();
        const int n = p.EntryCount();
        const int es = p.EntrySize(k_.LeafValueSize());
        // Copy the entries: the page is released before the children are visited.
        Bytes entries(p.Entries(), p.Entries() + size_t(n) * es);
        const bool leaf = p.IsLeaf();
        h.Reset();
        auto key = [&](int i) { return entries.data() + size_t(i) * es; };
        if (leaf) {
            if (leafDepth_ < 0) leafDepth_ = depth;
            if (leafDepth_ != depth) Fail("leaves on different levels", pageNo);
            result_.LeafEntries += n;
            for (int i = 0; i < n; ++i) {
                // Key and value are compared together, so equal keys with rising values pass but
                // an exact repeat fails.
                if (i > 0 && Compare(key(i - 1), key(i - 1) + ks, key(i), key(i) + ks) >= 0)
                    Fail("leaf entries out of order", pageNo);
                CheckBounds(key(i), lower, upper, pageNo);
            }
            return;
        }
        if (n == 0) Fail("empty node page", pageNo);
        for (int i = 0; i < ks; ++i)
            if (key(0)[i] != 0) Fail("first node entry without zero key", pageNo);
        for (int i = 1; i < n; ++i) {
            // Entry 0 has the zero key and stands below everything, so it is neither compared nor
            // held to the bounds. Equal separators are allowed, since duplicates of one key can
            // spread over several children.
            if (i > 1 && Compare(key(i - 1), nullptr, key(i), nullptr) > 0) Fail("node entries out of order", pageNo);
            CheckBounds(key(i), lower, upper, pageNo);
        }
        for (int i = 0; i < n; ++i) {
            // Separators 0, 10, 20 under bounds 5 and 30 give the children 5 to 10, 10 to 20 and
            // 20 to 30. The pointers reach into entries, which stays alive until the recursive
            // calls return.
            const uint8_t* lo = i == 0 ? lower : key(i);
            const uint8_t* hi = i + 1 < n ? key(i + 1) : upper;
            Visit(le::getI32(key(i) + ks), depth + 1, lo, hi, false);
        }
    }

    void CheckBounds(const uint8_t* k, const uint8_t* lower, const uint8_t* upper, int32_t pageNo) const {
        if (lower && Compare(k, nullptr, lower, nullptr) < 0) Fail("key below its separator", pageNo);
        // Equality passes on both bounds: duplicates of a key may lie on either side of its
        // separator.
        if (upper && Compare(k, nullptr, upper, nullptr) > 0) Fail("key above the next separator", pageNo);
    }

    int32_t s_;
    const TQdrBTree& t_;
    const TQdrBTreeKeyRef& k_;
    std::set<int32_t> seen_;
    std::vector<std::vector<Seen>> levels_;
    int leafDepth_ = -1;
    TQdrBTreeCheckResult result_;
};

}  // namespace

TQdrBTreeCheckResult CheckBTree(int32_t session, const TQdrBTree& tree) {
    if (tree.Root() < 0) throw EQdrException(qdrerr::kIndexRootMissing);
    return TreeWalk(session, tree).Run();
}

}  // namespace traxel
