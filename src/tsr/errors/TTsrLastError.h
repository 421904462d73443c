#pragma once
// The last error of an engine session and the composition of the exception
// that the dataset layer raises for a failed call.
#include <cstdint>
#include <string>

namespace traxel {

class ETsrEngine;
class TTsrSessionLog;

class TTsrLastError {
public:
    enum State : uint8_t { None = 0, ReasonSet = 1, ReasonAndPosition = 2 };

    // Stores -reason and the name. 9999 only clears the texts; numbers
    // outside 1..187 are stored as given. Every reason but 19 ("Record not
    // found", a normal outcome of searches) also goes to the session log at
    // level 2 under "Error <n>".
    void SetLastReason(int reason, const std::string& name);
    // Stores the reason of an engine exception (the call interface's catch).
    void SetFromEngine(const ETsrEngine& e);
    void Clear();

    // The reason text with the stored name, or "" when no reason is stored.
    std::string LastReasonText() const;

    int16_t Reason() const { return reason_; }  // stored negated, 0 = none
    const std::string& Name() const { return name_; }
    State GetState() const { return state_; }
    void MarkPosition() {
        if (state_ == ReasonSet) state_ = ReasonAndPosition;
    }

    void SetLog(TTsrSessionLog* log) { log_ = log; }

private:
    int16_t reason_ = 0;
    std::string name_;
    State state_ = None;
    TTsrSessionLog* log_ = nullptr;
};

// Builds and raises the exception for a failed call with result code
// `resultCode`: handle, session and server failures (-108..-105) as a plain
// EDatabaseError, everything else as ETesseraError combining the context, the
// result text and the last reason's text.
[[noreturn]] void RaiseEngineError(const TTsrLastError& lastError, const std::string& context,
                                   int resultCode);

}  // namespace traxel
