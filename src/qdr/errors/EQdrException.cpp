/*
 * Builds the messages of native engine errors. A raise without arguments takes the entry's text
 * unscanned, so a percent sign stays as it is; a raise with arguments goes through QdrFormat. Both
 * forms then append the suffix and the number, and keep the number in NativeError for later tests.
 */
#include "qdr/errors/EQdrException.h"

#include <cstdio>

namespace traxel {

namespace {

const char kNativeErrorSuffix[] = " - Native error: ";

std::string ZeroPadded(int32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%05d", int(n));
    return buf;
}

std::string RightAligned(int32_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%5d", int(n));
    return buf;
}

// A text longer than the width is kept whole, never cut.
std::string Pad(const std::string& s, size_t width, bool left) {
    if (s.size() >= width) return s;
    std::string fill(width - s.size(), ' ');
    return left ? s + fill : fill + s;
}

}  // namespace

bool QdrFormat(const std::string& format, std::initializer_list<TQdrFormatArg> args, std::string& out) {
    out.clear();
    auto next = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= format.size()) return false;
        if (format[i] == '%') {
            out += '%';
            continue;
        }
        bool left = false;
        if (format[i] == '-') {
            left = true;
            if (++i >= format.size()) return false;
        }
        size_t width = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') width = width * 10 + size_t(format[i++] - '0');
        // Missing arguments fail here, while surplus ones are ignored, since nothing checks that
        // next reached the end.
        if (i >= format.size() || next == args.end()) return false;
        char kind = format[i];
        const TQdrFormatArg& arg = *next++;
        if (kind == 's') {
            if (!arg.IsText()) return false;
            out += Pad(arg.Text(), width, left);
        } else if (kind == 'd') {
            if (arg.IsText()) return false;
            out += Pad(std::to_string(arg.Int()), width, left);
        } else if (kind == 'x') {
            if (arg.IsText()) return false;
            char buf[32];
            // A negative value prints as 64-bit two's complement: -1 gives FFFFFFFFFFFFFFFF.
            std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(arg.Int()));
            out += Pad(buf, width, left);
        } else {
            return false;
        }
    }
    return true;
}

EQdrException::EQdrException(const qdrerr::TQdrError& error)
    : Exception(error.Text + std::string(kNativeErrorSuffix) + ZeroPadded(error.Number)), NativeError(error.Number) {}

// The assignment replaces what QdrFormat had already written to out before it failed.
static std::string FormatOrFallback(const std::string& format, std::initializer_list<TQdrFormatArg> args) {
    std::string out;
    if (!QdrFormat(format, args, out)) out = format + " Arguments are invalid!";
    return out;
}

EQdrException::EQdrException(const qdrerr::TQdrError& error, std::initializer_list<TQdrFormatArg> args)
    : Exception(FormatOrFallback(error.Text, args) + kNativeErrorSuffix + RightAligned(error.Number)),
      NativeError(error.Number) {}

// Compares numbers, not entries, so the flush, read, size, truncate and write errors all match
// 10456; kFileCreate and kFileOpen do not.
bool EQdrException::IsStorageFailure() const { return NativeError == qdrerr::kFileIoRead.Number; }

}  // namespace traxel
