#pragma once
#include <cstdint>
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

// A container file shorter than its own page count (a copy or a download
// that stopped part-way): the pages that are there still read, a file that
// needs a missing page fails with this.
class EfsCompoundCutShort : public EfsCompoundFileError {
public:
    using EfsCompoundFileError::EfsCompoundFileError;
    std::string ClassName() const override { return "EfsCompoundCutShort"; }
};

// Raised when the container's bookkeeping contradicts itself.
[[noreturn]] void RaiseCompoundDamage(const std::string& fileName, const std::string& detail);
[[noreturn]] void RaiseCompoundCutShort(const std::string& fileName, int32_t page, int32_t filePages);

}  // namespace traxel
