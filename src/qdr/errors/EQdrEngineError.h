#pragma once
// Results of the cursor's record operations that reach the program: the
// code (0 = success) and the message "Quader Engine Error # <code> <text>".
// The data module's edit-error handler looks for " # -4 " in that message.
#include <cstdint>
#include <string>

#include "platform/Exception.h"

namespace traxel {

namespace qdrcode {
constexpr int32_t kOk = 0;
constexpr int32_t kAddError = -1;
constexpr int32_t kUpdateError = -2;
constexpr int32_t kDeleteError = -3;
constexpr int32_t kUpdateModified = -4;
constexpr int32_t kDeleteModified = -5;
constexpr int32_t kUpdateDeleted = -6;
constexpr int32_t kDeleteDeleted = -7;
constexpr int32_t kPrepareError = -8;
constexpr int32_t kUpdateTemporary = -9;
constexpr int32_t kDeleteTemporary = -10;
constexpr int32_t kCancelTemporary = -11;
constexpr int32_t kRecordLocked = -12;
constexpr int32_t kTableLocked = -13;
}  // namespace qdrcode

// The fixed text of a code; empty for -8 (its text is the causing error's)
// and for codes outside the table.
std::string EngineErrorText(int32_t code);

class EQdrEngineError : public EDatabaseError {
public:
    // text: used for code -8; the other codes take their fixed text.
    EQdrEngineError(int32_t code, const std::string& text = {});
    std::string ClassName() const override { return "EQdrEngineError"; }
    bool IsStorageFailure() const override { return StorageFailure; }
    int32_t ErrorCode;
    // Set when the code stands for an operation that the file's storage
    // made fail (see TQdrLocalCursor::LastErrorIsStorageFailure).
    bool StorageFailure = false;
};

}  // namespace traxel
