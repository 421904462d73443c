// Cutting texts into lines: both line ends, a last line without an end, and
// the two readings of a final line end.
#include "platform/TextLines.h"

#include <gtest/gtest.h>

namespace traxel {
namespace {

using Lines = std::vector<std::string>;

struct SplitCase {
    const char* text;
    Lines closing;   // TLastLineEnd::ClosesLastLine
    Lines starting;  // TLastLineEnd::StartsEmptyLine
};

const SplitCase kCases[] = {
    {"", {}, {""}},
    {"a", {"a"}, {"a"}},
    {"a\n", {"a"}, {"a", ""}},
    {"a\r\nb\nc", {"a", "b", "c"}, {"a", "b", "c"}},
    {"a\n\nb\n", {"a", "", "b"}, {"a", "", "b", ""}},
    {"\r\n", {""}, {"", ""}},
    {"a\rb\r", {"a\rb"}, {"a\rb"}},  // only a CR before a line end goes
};

TEST(TextLines, BothLineEndsAndTheFinalLineEnd) {
    for (const SplitCase& c : kCases) {
        EXPECT_EQ(SplitLines(c.text), c.closing) << c.text;
        EXPECT_EQ(SplitLines(c.text, TLastLineEnd::StartsEmptyLine), c.starting) << c.text;
    }
}

}  // namespace
}  // namespace traxel
