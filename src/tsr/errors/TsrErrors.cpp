#include "tsr/errors/TsrErrors.h"

#include "tsr/errors/TsrReasons.h"

namespace traxel {

ETsrEngine::ETsrEngine(int16_t reason, const std::string& name)
    : Exception(ReasonText(reason, name)), Reason(reason), Name(name) {}

ETsrEngine::ETsrEngine(int16_t reason, const std::string& name, const std::string& message)
    : Exception(message), Reason(reason), Name(name) {}

}  // namespace traxel
