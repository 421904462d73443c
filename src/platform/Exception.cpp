/*
 * Builds message texts, either by putting one argument into a pattern or by turning a caught
 * exception of whatever type into text.
 */
#include "platform/Exception.h"

namespace traxel {

// Only the first %s is replaced; later ones, and any inside the argument, stay as they are.
std::string FormatMessage1(const std::string& pattern, const std::string& arg) {
    std::string out;
    out.reserve(pattern.size() + arg.size());
    bool done = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (!done && pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's') {
            out += arg;
            ++i;
            done = true;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string ExceptionText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unbekannter Fehler";
    }
}

}  // namespace traxel
