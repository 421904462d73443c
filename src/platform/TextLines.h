#pragma once
// Cutting a text into lines. "\n" and "\r\n" both end a line; a last line
// without an end still counts. Whether the empty piece after a final line
// end is a line of its own depends on the reader: a file's last line end
// closes its last line, while an editor's text ("a\n") shows an empty
// second line that the user may fill.
#include <string>
#include <string_view>
#include <vector>

namespace traxel {

enum class TLastLineEnd {
    ClosesLastLine,    // "a\n" -> {"a"}, "" -> {}
    StartsEmptyLine,   // "a\n" -> {"a", ""}, "" -> {""}
};

std::vector<std::string> SplitLines(std::string_view text, TLastLineEnd lastEnd = TLastLineEnd::ClosesLastLine);

}  // namespace traxel
