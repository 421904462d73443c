#pragma once
// Separated texts: "a;b;c" split at a separator, token by token.
#include <string>
#include <string_view>
#include <vector>

namespace traxel {

// The separator of a text. With a preference (a text of candidate
// characters): the first candidate that occurs in the text, else the first
// candidate. Without one: of ",", "<br>", "|", ";" and the tab character the
// last in this order that occurs in the text; the tab when none occurs.
std::string DetectSeparator(std::string_view text, std::string_view preference = "");

// Returns the part before the first separator and leaves the part after it
// in text; without a separator in the text the whole text is the token and
// text becomes empty. An empty separator means DetectSeparator of the text.
std::string CutToken(std::string& text, std::string_view separator);

// The n-th token (1-based); empty when there are fewer tokens.
std::string Token(std::string_view text, std::string_view separator, int n);

// The text without its n-th token, the remaining tokens joined again with
// the separator.
std::string WithoutToken(std::string_view text, std::string_view separator, int n);

// All tokens, cut one after another until the text is used up (so a
// trailing separator adds no empty token).
std::vector<std::string> SplitTokens(std::string_view text, std::string_view separator);
std::string JoinTokens(const std::vector<std::string>& tokens, std::string_view separator);

}  // namespace traxel
