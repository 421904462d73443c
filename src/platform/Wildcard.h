#pragma once
// Wildcard matching over characters (code points): "many" stands for any run
// of characters, "one" for exactly one. The match is iterative with one
// back-tracking point for the last "many", so it stays linear in practice
// and never turns exponential. File masks use "*" and "?", filter texts'
// LIKE uses "%" and "_"; case folding is the caller's.
#include <string>

namespace traxel {

bool WildcardMatch(const std::u32string& text, const std::u32string& pattern, char32_t many, char32_t one);

}  // namespace traxel
