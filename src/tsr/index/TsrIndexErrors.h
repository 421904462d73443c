#pragma once
// The failure raised inside the tree code for an index file that contradicts
// itself: a header with impossible numbers, a page with a wrong entry count,
// a child pointer outside the file, a free list that loops. The tree turns
// it into status 2 (a page could not be read), like a page-cache failure.
#include <string>

#include "platform/Exception.h"

namespace traxel {

class ETsrIndexCorrupt : public Exception {
public:
    explicit ETsrIndexCorrupt(const std::string& detail) : Exception("Index file damaged: " + detail) {}
    std::string ClassName() const override { return "ETsrIndexCorrupt"; }
};

}  // namespace traxel
