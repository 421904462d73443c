/*
 * Finds, replaces, trims and pads UTF-8 text by working on its bytes. Searches that ignore case
 * run on lower-cased copies of exactly the same length, so an offset found in a copy can be used
 * on the original. The position functions return that offset plus one, which leaves 0 free to mean
 * not found.
 */
#include "util/TextSearch.h"

#include <algorithm>

#include "platform/CodePage.h"

namespace traxel {

std::string FoldCaseSameLength(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        // NextCodePoint moves pos past the character, so pos - start is its length in the
        // original.
        size_t start = pos;
        char32_t lower = LowerChar(NextCodePoint(text, pos));
        std::string encoded;
        AppendUtf8(encoded, lower);
        if (encoded.size() == pos - start)
            out += encoded;
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

size_t Utf8Length(std::string_view text) {
    size_t count = 0;
    for (char c : text)
        if ((uint8_t(c) & 0xC0) != 0x80) ++count;
    return count;
}

size_t PosText(std::string_view part, std::string_view text) { return PosTextFrom(part, text, 0); }

size_t LastPosText(std::string_view part, std::string_view text) {
    if (part.empty() || text.empty() || part.size() > text.size()) return 0;
    size_t at = FoldCaseSameLength(text).rfind(FoldCaseSameLength(part));
    return at == std::string::npos ? 0 : at + 1;
}

size_t PosTextFrom(std::string_view part, std::string_view text, size_t skip) {
    if (part.empty() || text.empty() || skip >= text.size()) return 0;
    // The search starts at skip but the offset counts from the start of the text: looking for "b"
    // in "abcb" with skip 2 finds offset 3 and returns 4.
    size_t at = FoldCaseSameLength(text).find(FoldCaseSameLength(part), skip);
    return at == std::string::npos ? 0 : at + 1;
}

bool InList(std::string_view item, std::string_view list, bool ignoreCase) {
    // Both texts are folded once here, so the scan itself compares plain bytes.
    if (ignoreCase) return InList(FoldCaseSameLength(item), FoldCaseSameLength(list), false);
    // "," + item + "," within "," + list + ",": the item starts where an
    // entry starts and ends where one ends (an item with commas matches a
    // run of entries). Looked for in place, as command words are tested
    // record after record.
    for (size_t at = 0;;) {
        // For "b" in "ab,b" the first try at 0 fails, the comma at 2 moves at to 3, and there the
        // entry matches up to the end of the list. After a trailing comma at equals list.size(),
        // which compare still accepts. An empty item matches an empty entry.
        const size_t end = at + item.size();
        if (end <= list.size() && list.compare(at, item.size(), item) == 0 &&
            (end == list.size() || list[end] == ','))
            return true;
        at = list.find(',', at);
        if (at == std::string_view::npos) return false;
        ++at;
    }
}

bool IsDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string RemoveAll(std::string_view text, std::string_view part) {
    std::string s(text);
    // An empty part would be found again and again without shortening the text, so the loop would
    // never end.
    if (part.empty()) return s;
    // Always the leftmost occurrence is removed. Nothing before it changes,
    // so a new occurrence can only start within part.size()-1 bytes before
    // the removal point: the search resumes there, keeping the work linear.
    size_t from = 0;
    for (;;) {
        size_t at = s.find(part, from);
        if (at == std::string::npos) break;
        s.erase(at, part.size());
        // Removing "ab" from "aabb" at offset 1 leaves "ab"; stepping back one byte to 0 finds the
        // new occurrence, and the result is empty.
        from = at >= part.size() - 1 ? at - (part.size() - 1) : 0;
    }
    return s;
}

std::string ReplaceText(std::string_view text, std::string_view oldPart, std::string_view newPart,
                        bool ignoreCase) {
    if (oldPart.empty()) return std::string(text);
    // These strings are declared outside the branch because hay and needle point into them during
    // the whole loop.
    std::string folded, foldedOld;
    std::string_view hay = text, needle = oldPart;
    if (ignoreCase) {
        folded = FoldCaseSameLength(text);
        foldedOld = FoldCaseSameLength(oldPart);
        hay = folded;
        needle = foldedOld;
    }
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t at = hay.find(needle, from);
        if (at == std::string_view::npos) break;
        // The match is found in hay but the pieces are cut from text, so the parts that stay keep
        // their letter case.
        out.append(text.substr(from, at - from));
        out.append(newPart);
        // The search goes on behind the match and never looks at inserted text: replacing "aa" by
        // "a" in "aaa" gives "aa".
        from = at + oldPart.size();
    }
    out.append(text.substr(from));
    return out;
}

std::string TrimSeparators(std::string_view text, std::string_view separator) {
    if (separator.empty()) return std::string(text);
    // Only whole separators are removed, so "--" taken from "---a" leaves "-a". The size test in
    // the loop below also keeps the subtraction from wrapping around when little text is left.
    while (text.size() >= separator.size() && text.substr(0, separator.size()) == separator)
        text.remove_prefix(separator.size());
    while (text.size() >= separator.size() && text.substr(text.size() - separator.size()) == separator)
        text.remove_suffix(separator.size());
    return std::string(text);
}

std::string PadRight(std::string_view text, size_t width, char fill) {
    std::string out(text);
    // The width counts characters, not bytes: "für" padded to 5 gets two fill characters although
    // it already has 4 bytes.
    size_t length = Utf8Length(text);
    if (length < width) out.append(width - length, fill);
    return out;
}

}  // namespace traxel
