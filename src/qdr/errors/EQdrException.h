#pragma once
// The native error of the Quader DB engine. Every raise site names its entry
// of the error table (QdrErrors.h), so a message seen in a log names the
// exact place that failed. The number is appended to the text as
// " - Native error: " followed by the number.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <variant>

#include "platform/Exception.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

// One argument of a formatted engine message: an integer or a text.
class TQdrFormatArg {
public:
    TQdrFormatArg(int v) : value_(int64_t(v)) {}
    TQdrFormatArg(unsigned v) : value_(int64_t(v)) {}
    TQdrFormatArg(long v) : value_(int64_t(v)) {}
    TQdrFormatArg(unsigned long v) : value_(int64_t(v)) {}
    TQdrFormatArg(long long v) : value_(int64_t(v)) {}
    TQdrFormatArg(unsigned long long v) : value_(int64_t(v)) {}
    TQdrFormatArg(const char* v) : value_(std::string(v ? v : "")) {}
    TQdrFormatArg(std::string v) : value_(std::move(v)) {}

    bool IsText() const { return std::holds_alternative<std::string>(value_); }
    int64_t Int() const { return std::get<int64_t>(value_); }
    const std::string& Text() const { return std::get<std::string>(value_); }

private:
    std::variant<int64_t, std::string> value_;
};

// Formats an engine message the way the classic Format routine does for the
// directives the engine uses: %s (text), %d (integer), %% and an optional
// width ("%5d"). Returns false when a directive does not match its argument
// or arguments are missing (a directive such as "% b" is invalid too).
bool QdrFormat(const std::string& format, std::initializer_list<TQdrFormatArg> args, std::string& out);

class EQdrException : public Exception {
public:
    // Message = the entry's text + " - Native error: " + the number as at
    // least five digits with leading zeros (42 becomes 00042).
    explicit EQdrException(const qdrerr::TQdrError& error);
    // Message = the entry's text formatted with args + " - Native error: " +
    // the number right-aligned in five characters (42 becomes "   42"). When
    // the arguments do not fit the format the text is the format followed by
    // " Arguments are invalid!".
    EQdrException(const qdrerr::TQdrError& error, std::initializer_list<TQdrFormatArg> args);

    std::string ClassName() const override { return "EQdrException"; }
    // The database file could not be read, written, flushed or resized.
    bool IsStorageFailure() const override;
    int32_t NativeError;
};

}  // namespace traxel
