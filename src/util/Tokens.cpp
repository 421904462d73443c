#include "util/Tokens.h"

namespace traxel {

namespace {

// Checked in this order; the last one found wins, so a text such as "a,b;c"
// whose fields contain commas is still split at its ";".
const char* const kSeparatorOrder[] = {",", "<br>", "|", ";", "\t"};

// One separator for a whole text: an empty argument is detected once, on
// the whole text, so every token of one text is cut at the same separator.
std::string EffectiveSeparator(std::string_view text, std::string_view separator) {
    return separator.empty() ? DetectSeparator(text) : std::string(separator);
}

}  // namespace

std::string DetectSeparator(std::string_view text, std::string_view preference) {
    if (!preference.empty()) {
        for (char c : preference)
            if (text.find(c) != std::string_view::npos) return std::string(1, c);
        return std::string(1, preference[0]);
    }
    std::string found = "\t";
    for (const char* candidate : kSeparatorOrder)
        if (text.find(candidate) != std::string_view::npos) found = candidate;
    return found;
}

std::string CutToken(std::string& text, std::string_view separator) {
    std::string sep = EffectiveSeparator(text, separator);
    size_t at = text.find(sep);
    std::string token;
    if (at == std::string::npos) {
        token.swap(text);
        text.clear();
    } else {
        token = text.substr(0, at);
        text.erase(0, at + sep.size());
    }
    return token;
}

std::vector<std::string> SplitTokens(std::string_view text, std::string_view separator) {
    std::string sep = EffectiveSeparator(text, separator);
    std::string rest(text);
    std::vector<std::string> tokens;
    while (!rest.empty()) tokens.push_back(CutToken(rest, sep));
    return tokens;
}

std::string JoinTokens(const std::vector<std::string>& tokens, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        if (i) out.append(separator);
        out += tokens[i];
    }
    return out;
}

std::string Token(std::string_view text, std::string_view separator, int n) {
    if (n < 1) return "";
    std::string sep = EffectiveSeparator(text, separator);
    std::string rest(text);
    std::string token;
    for (int i = 0; i < n; ++i) {
        // Fewer tokens than asked for: cutting an empty rest yields nothing.
        if (rest.empty()) return "";
        token = CutToken(rest, sep);
    }
    return token;
}

std::string WithoutToken(std::string_view text, std::string_view separator, int n) {
    std::string sep = EffectiveSeparator(text, separator);
    std::vector<std::string> tokens = SplitTokens(text, sep);
    if (n >= 1 && size_t(n) <= tokens.size()) tokens.erase(tokens.begin() + (n - 1));
    return JoinTokens(tokens, sep);
}

}  // namespace traxel
