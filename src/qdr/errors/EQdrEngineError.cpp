/*
 * Turns an engine error code into the text of an EQdrEngineError: EngineErrorText supplies the
 * fixed wording, MessageOf puts the prefix and the code in front, and the constructor hands the
 * result to EDatabaseError.
 */
#include "qdr/errors/EQdrEngineError.h"

namespace traxel {

namespace {

constexpr char kPrefix[] = "Quader Engine Error # ";

// Code -4 gives "Quader Engine Error # -4 Error updating record - record was modified by other
// process". The caller's text is ignored except for -8.
std::string MessageOf(int32_t code, const std::string& text) {
    std::string body = code == qdrcode::kPrepareError ? text : EngineErrorText(code);
    return kPrefix + std::to_string(code) + " " + body;
}

}  // namespace

std::string EngineErrorText(int32_t code) {
    switch (code) {
        case qdrcode::kAddError: return "Error adding record";
        case qdrcode::kUpdateError: return "Error updating record";
        case qdrcode::kDeleteError: return "Error deleting record";
        case qdrcode::kUpdateModified: return "Error updating record - record was modified by other process";
        case qdrcode::kDeleteModified: return "Error deleting record - record was modified by other process";
        case qdrcode::kUpdateDeleted: return "Error updating record - record was deleted by other process";
        case qdrcode::kDeleteDeleted: return "Error deleting record - record was deleted by other process";
        case qdrcode::kUpdateTemporary: return "Cannot update record in temporary mode";
        case qdrcode::kDeleteTemporary: return "Cannot delete record in temporary mode";
        case qdrcode::kCancelTemporary: return "Cannot cancel operation in temporary mode";
        case qdrcode::kRecordLocked: return "Record is locked";
        case qdrcode::kTableLocked: return "Table is locked";
        // Success (0), -8 and unlisted codes end here, so a message for code 0 stops after "# 0 ".
        default: return {};
    }
}

// StorageFailure stays false until the raising code sets it.
EQdrEngineError::EQdrEngineError(int32_t code, const std::string& text)
    : EDatabaseError(MessageOf(code, text)), ErrorCode(code) {}

}  // namespace traxel
