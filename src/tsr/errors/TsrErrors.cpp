/*
 * Builds the messages of the engine's exceptions. An ETsrEngine given no text of its own takes it
 * from the reason table; both constructors keep number and name.
 */
#include "tsr/errors/TsrErrors.h"

#include "tsr/errors/TsrReasons.h"

namespace traxel {

void RaiseCompoundDamage(const std::string& fileName, const std::string& detail) {
    throw EfsCompoundFileError("Compound file \"" + fileName + "\" is damaged: " + detail + ".");
}

ETsrEngine::ETsrEngine(int16_t reason, const std::string& name)
    : Exception(ReasonText(reason, name)), Reason(reason), Name(name) {}

ETsrEngine::ETsrEngine(int16_t reason, const std::string& name, const std::string& message)
    : Exception(message), Reason(reason), Name(name) {}

}  // namespace traxel
