#pragma once
#include <string>

#include "platform/Exception.h"

namespace traxel {

// Failures of the page cache. The message is the context, ": " and the
// detail (e.g. "Loading page: Invalid page no").
class ETsrPageManager : public Exception {
public:
    ETsrPageManager(const std::string& context, const std::string& detail)
        : Exception(context + ": " + detail), Context(context), Detail(detail) {}
    explicit ETsrPageManager(const std::string& message) : Exception(message) {}
    std::string ClassName() const override { return "ETsrPageManager"; }
    std::string Context;
    std::string Detail;
};

// "Storage "%s" not found"
class ETsrPMStorageNotFound : public ETsrPageManager {
public:
    using ETsrPageManager::ETsrPageManager;
    std::string ClassName() const override { return "ETsrPMStorageNotFound"; }
};

// "Cannot open storage "%s": %s"
class ETsrPMStorageAccessDenied : public ETsrPageManager {
public:
    using ETsrPageManager::ETsrPageManager;
    std::string ClassName() const override { return "ETsrPMStorageAccessDenied"; }
};

}  // namespace traxel
