#pragma once
// The engine's two error layers. Inside the engine a failing step raises
// ETsrEngine with a reason number and the name of the object concerned; the
// call interface stores that reason as the session's last error and answers
// a negative result code. The dataset layer turns such a result into
// ETesseraError (see RaiseEngineError), whose ReasonCode tells the converter
// whether a table needs repair (-28).
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace traxel {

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
