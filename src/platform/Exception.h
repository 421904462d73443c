#pragma once
// The platform's base error class and the framework's own error kinds.
// Every error that crosses a module boundary derives from Exception, so the
// application can catch one type, take its Message() and go on.
#include <stdexcept>
#include <exception>
#include <string>

namespace traxel {

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    ~Exception() override = default;
    std::string Message() const { return what(); }
    virtual std::string ClassName() const { return "Exception"; }
    // True when the error says the storage failed (a read, write, sync or
    // resize of a file went wrong, the disk is full) rather than that an
    // operation or a value was refused. Record-by-record work must not go
    // on past such an error as if one record had been refused.
    virtual bool IsStorageFailure() const { return false; }
};

// Raised by the dataset framework (wrong state, unknown field, required value).
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EDatabaseError"; }
};

// Raised by file operations. ErrorCode carries the operating system's error
// number (errno), so callers can tell a full disk or a held file apart.
class EInOutError : public Exception {
public:
    EInOutError(const std::string& message, int errorCode)
        : Exception(message), ErrorCode(errorCode) {}
    std::string ClassName() const override { return "EInOutError"; }
    bool IsStorageFailure() const override { return true; }
    int ErrorCode;
};

// Raised when a text cannot be read as the value a caller asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EConvertError"; }
};

// Raised by the silent abort that ends an operation without a message.
class EAbort : public Exception {
public:
    EAbort() : Exception("Operation aborted") {}
    std::string ClassName() const override { return "EAbort"; }
};

// Formats like the classic Format("%s ...") for a single text argument.
std::string FormatMessage1(const std::string& pattern, const std::string& arg);

// The message of any error caught with catch (...): the program's own, a
// standard-library error (memory exhausted, a bad argument) or anything
// else ("Unbekannter Fehler").
std::string ExceptionText(std::exception_ptr error);

}  // namespace traxel
