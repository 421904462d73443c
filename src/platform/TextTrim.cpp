/*
 * Finds the first and last characters outside the blank set and copies the span between them,
 * inner blanks included.
 */
#include "platform/TextTrim.h"

namespace traxel {

std::string TrimChars(std::string_view text, std::string_view blanks) {
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace traxel
