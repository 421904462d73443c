#include "tsr/errors/TsrErrors.h"

#include "tsr/errors/TsrReasons.h"

namespace traxel {

void RaiseCompoundDamage(const std::string& fileName, const std::string& detail) {
    throw EfsCompoundFileError("Compound file \"" + fileName + "\" is damaged: " + detail + ".");
}

void RaiseCompoundCutShort(const std::string& fileName, int32_t page, int32_t filePages) {
    throw EfsCompoundCutShort("Compound file \"" + fileName + "\" is cut short: it ends after page " +
                              std::to_string(filePages - 1) + ", and page " + std::to_string(page) +
                              " is missing.");
}

ETsrEngine::ETsrEngine(int16_t reason, const std::string& name)
    : Exception(ReasonText(reason, name)), Reason(reason), Name(name) {}

ETsrEngine::ETsrEngine(int16_t reason, const std::string& name, const std::string& message)
    : Exception(message), Reason(reason), Name(name) {}

}  // namespace traxel
