#pragma once
// Every exception class of the Tessera engine, lowest layer first:
// - EfsCompoundFileError: fatal failures of a compound container (a page that
//   cannot be written, an error that ended the container thread, damage in
//   the file such as a chain that leaves the file or loops);
// - ETsrPageManager and its kinds: failures of the page cache;
// - ETsrIndexCorrupt: an index file that contradicts itself;
// - ETsrEngine and ETesseraError: the engine's two error layers. Inside the
//   engine a failing step raises ETsrEngine with a reason number and the
//   name of the object concerned; the call interface stores that reason as
//   the session's last error and answers a negative result code. The dataset
//   layer turns such a result into ETesseraError (see RaiseEngineError),
//   whose ReasonCode tells the converter whether a table needs repair (-28).
// Only the platform's exception base lies below this file.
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

// Raised when the container's bookkeeping contradicts itself.
[[noreturn]] void RaiseCompoundDamage(const std::string& fileName, const std::string& detail);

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

// The failure raised inside the tree code for an index file that contradicts
// itself: a header with impossible numbers, a page with a wrong entry count,
// a child pointer outside the file, a free list that loops. The tree turns
// it into status 2 (a page could not be read), like a page-cache failure.
class ETsrIndexCorrupt : public Exception {
public:
    explicit ETsrIndexCorrupt(const std::string& detail) : Exception("Index file damaged: " + detail) {}
    std::string ClassName() const override { return "ETsrIndexCorrupt"; }
};

class ETsrEngine : public Exception {
public:
    // The message is the reason's text with the name in place of "%s".
    ETsrEngine(int16_t reason, const std::string& name);
    // For the few raise sites that carry their own text with a reason.
    ETsrEngine(int16_t reason, const std::string& name, const std::string& message);
    std::string ClassName() const override { return "ETsrEngine"; }

    int16_t Reason;    // positive reason number
    std::string Name;  // fills the "%s" of the reason text
};

class ETesseraError : public EDatabaseError {
public:
    ETesseraError(const std::string& message, int16_t errorCode, int16_t reasonCode)
        : EDatabaseError(message), ErrorCode(errorCode), ReasonCode(reasonCode) {}
    std::string ClassName() const override { return "ETesseraError"; }

    int16_t ErrorCode;   // the engine's result code
    int16_t ReasonCode;  // the session's last reason as stored (negative), or 0
};

}  // namespace traxel
