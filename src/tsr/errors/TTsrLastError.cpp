#include "tsr/errors/TTsrLastError.h"

#include "platform/Exception.h"
#include "tsr/errors/TTsrSessionLog.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/errors/TsrResultCodes.h"

namespace traxel {

namespace {
// Reason 19 is the ordinary "not found" answer of a search; logging it would
// flood the log during every lookup.
constexpr int kUnloggedReason = tsr_reason::RecordNotFound;
constexpr int kLogLevelError = 2;

// Result codes of handle, session and server failures: the session itself is
// unusable, so its last reason says nothing about this call.
bool IsSessionFailure(int code) {
    return code >= tsr_result::CommunicationError && code <= tsr_result::InvalidSessionHandle;
}
}  // namespace

void TTsrLastError::SetLastReason(int reason, const std::string& name) {
    if (reason == tsr_reason::ClearTexts) {
        name_.clear();
        return;
    }
    reason_ = int16_t(-reason);
    name_ = name;
    state_ = ReasonSet;
    if (reason != kUnloggedReason && log_)
        log_->Write(kLogLevelError, "Error " + std::to_string(reason), LastReasonText());
}

void TTsrLastError::SetFromEngine(const ETsrEngine& e) { SetLastReason(e.Reason, e.Name); }

void TTsrLastError::Clear() {
    reason_ = 0;
    name_.clear();
    state_ = None;
}

std::string TTsrLastError::LastReasonText() const {
    if (state_ == None || reason_ == 0) return {};
    return ReasonText(-reason_, name_);
}

void RaiseEngineError(const TTsrLastError& lastError, const std::string& context, int resultCode) {
    const std::string resultText = ResultText(resultCode);
    if (IsSessionFailure(resultCode)) throw EDatabaseError(context + ": " + resultText);

    const bool hasReason = lastError.GetState() != TTsrLastError::None && lastError.Reason() != 0;
    const int16_t reasonCode = hasReason ? lastError.Reason() : 0;
    std::string message;
    if (hasReason && resultCode == tsr_result::EngineError)
        message = context + ": " + lastError.LastReasonText();
    else if (hasReason)
        message = context + ": " + resultText + ". " + lastError.LastReasonText();
    else
        message = context + ": " + resultText;
    throw ETesseraError(message, int16_t(resultCode), reasonCode);
}

}  // namespace traxel
