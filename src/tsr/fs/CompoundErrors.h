#pragma once
#include <string>

#include "platform/Exception.h"

namespace traxel {

// Fatal failures of a compound container: a page that cannot be written, an
// error that ended the container thread, and damage found in the file (a
// chain that leaves the file or loops, an impossible header).
class EfsCompoundFileError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EfsCompoundFileError"; }
};

// Raised when the container's bookkeeping contradicts itself.
[[noreturn]] void RaiseCompoundDamage(const std::string& fileName, const std::string& detail);

}  // namespace traxel
