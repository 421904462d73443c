#pragma once
// Shared between the files of TTsrBTree: the status exception that ends an
// operation early, the site slots and the guard that turns failures into a
// status.
#include "platform/Exception.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/index/TTsrBTree.h"

namespace traxel::btree_detail {

// Ends a tree operation with a status other than 2.
class StatusStop : public Exception {
public:
    explicit StatusStop(int status) : Exception("B-tree status " + std::to_string(status)), Status(status) {}
    int Status;
};

inline constexpr int kScratchSlot = 0;
inline constexpr int kAuxSlot = 31;  // header page and free list

}  // namespace traxel::btree_detail

namespace traxel {

// Runs a tree operation: unreadable pages and a damaged file become status
// 2, a StatusStop its own status; anything else propagates.
template <typename F>
int TTsrBTree::Guard(F&& body) {
    status_ = tsr_btree_status::Ok;
    try {
        return body();
    } catch (const btree_detail::StatusStop& e) {
        status_ = e.Status;
    } catch (const ETsrIndexCorrupt&) {
        status_ = tsr_btree_status::ReadFailed;
    } catch (const ETsrPageManager&) {
        status_ = tsr_btree_status::ReadFailed;
    }
    return 2;
}

}  // namespace traxel
