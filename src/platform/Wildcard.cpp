/*
 * Walks both strings once, returning to the latest "many" on a mismatch to let it take one
 * character more.
 */
#include "platform/Wildcard.h"

namespace traxel {

bool WildcardMatch(const std::u32string& text, const std::u32string& pattern, char32_t many, char32_t one) {
    size_t t = 0, p = 0, starP = std::u32string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == one || pattern[p] == text[t])) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == many) {
            starP = p++;
            starT = t;
        } else if (starP != std::u32string::npos) {
            // For "aab" against "*ab", the mismatch at t = 1 restarts with p = 1 and t = 1, and
            // "ab" then matches.
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == many) ++p;
    return p == pattern.size();
}

}  // namespace traxel
