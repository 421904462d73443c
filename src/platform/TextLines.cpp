/*
 * Cuts a text at each "\n" and drops one "\r" before it.
 */
#include "platform/TextLines.h"

namespace traxel {

std::vector<std::string> SplitLines(std::string_view text, TLastLineEnd lastEnd) {
    std::vector<std::string> lines;
    size_t pos = 0;
    // With StartsEmptyLine, "a\n" gets a second pass at pos == 2 == size: find returns npos, "" is
    // pushed and the break ends the loop.
    while (pos < text.size() || (lastEnd == TLastLineEnd::StartsEmptyLine && pos == text.size())) {
        const size_t nl = text.find('\n', pos);
        const size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string line(text.substr(pos, end - pos));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (nl == std::string_view::npos) break;
        pos = nl + 1;
    }
    return lines;
}

}  // namespace traxel
