/*
 * Turns the text of a field map into a list of entries and takes single entries apart.
 * SplitFieldMap does the main work: it finds the map's separator, puts the field names in place of
 * a star, splits, and then removes exclusions and duplicates. The entry functions work on the
 * resulting strings alone and need no dataset.
 */
#include "datautil/FieldMap.h"

#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "util/TextSearch.h"
#include "util/Tokens.h"

namespace traxel {

namespace {

const std::string kRename = "->";

// The unsigned type matters: as signed values, bytes above 127 would be negative and count as
// control characters.
bool NeedsWrapping(const std::string& name) {
    for (unsigned char c : name)
        if (c <= 32 || c == ';') return true;
    return false;
}

}  // namespace

std::vector<std::string> SplitPieces(const std::string& text, const std::string& sep, bool keepLastEmpty) {
    std::vector<std::string> out;
    // An empty separator would be found at every position without moving forward, so the loop
    // would not end.
    if (sep.empty()) return {text};
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(sep, pos);
        if (hit == std::string::npos) break;
        out.push_back(text.substr(pos, hit - pos));
        pos = hit + sep.size();
    }
    // "a;b;" gives "a" and "b", and a third empty piece only with keepLastEmpty. An empty text
    // still gives one empty piece.
    if (pos < text.size() || keepLastEmpty || out.empty()) out.push_back(text.substr(pos));
    return out;
}

void AllFieldNames(TDataSet& dataSet, std::vector<std::string>& list) {
    list.clear();
    // The list is already cleared here, so a caller that catches the error holds no old names.
    if (!dataSet.Active()) throw EDatabaseError("Cannot perform this operation on a closed dataset");
    for (int i = 0; i < dataSet.FieldCount(); ++i) list.push_back(dataSet.Fields(i).FieldName());
}

std::string FieldNamesText(TDataSet& dataSet) {
    std::vector<std::string> names;
    AllFieldNames(dataSet, names);
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) text += ';';
        const std::string& n = names[i];
        // "Order No" becomes " Order  No ".
        text += NeedsWrapping(n) ? " " + ReplaceText(n, " ", "  ") + " " : n;
    }
    return text;
}

void SplitFieldMap(TDataSet& dataSet, std::vector<std::string>& list, const std::string& map) {
    list.clear();
    // The plain full list returns before any splitting, so names with blanks or separators stay
    // exactly as the dataset has them.
    if (map.empty() || map == "*") {
        AllFieldNames(dataSet, list);
        return;
    }
    const std::string sep = DetectSeparator(map);
    const std::string normalized = ReplaceText(map, sep, ",");
    std::string expanded = map;
    // Only the first star is replaced.
    size_t star = expanded.find('*');
    if (star != std::string::npos) {
        std::string names = FieldNamesText(dataSet);
        // The inserted names must use the map's own separator, or the split below would take them
        // as one entry.
        names = ReplaceText(names, DetectSeparator(names), sep);
        expanded.replace(star, 1, names);
    }
    list = SplitPieces(expanded, sep, false);
    // From the last entry to the first, so that of equal entries the first
    // one stays.
    for (size_t i = list.size(); i-- > 0;) {
        const std::string& e = list[i];
        bool drop = !e.empty() && e[0] == '-';
        // The exclusion is looked up in the map as it was written, which still holds every "-Name"
        // even after that entry has left the list. With fields A, B, C and the map "*,-B" the list
        // is first A, B, C, -B; "-B" goes as an exclusion, B goes because "-B" is in the map, and
        // A and C stay.
        if (!drop) drop = InList("-" + e, normalized, false);
        for (size_t j = 0; !drop && j < i; ++j) drop = SameText(list[j], e);
        if (drop) list.erase(list.begin() + std::ptrdiff_t(i));
    }
}

std::string FieldListText(TDataSet& dataSet, const std::string& map) {
    std::vector<std::string> list;
    SplitFieldMap(dataSet, list, map);
    return JoinTokens(list, ",");
}

CopyEntry ParseCopyEntry(const std::string& entry) {
    CopyEntry e;
    size_t eq = entry.find('=');
    e.HasValue = eq != std::string::npos;
    e.Name = e.HasValue ? entry.substr(0, eq) : entry;
    if (e.HasValue) e.Value = entry.substr(eq + 1);
    // "->" is searched only before the "=", so a value may hold one: "A->B=x->y" gives source A,
    // target B and value "x->y".
    size_t arrow = e.Name.find(kRename);
    e.Source = arrow == std::string::npos ? e.Name : e.Name.substr(0, arrow);
    e.Target = arrow == std::string::npos ? e.Name : e.Name.substr(arrow + kRename.size());
    return e;
}

std::string CopyEntryValue(const std::vector<std::string>& entries, const std::string& name) {
    for (const std::string& entry : entries) {
        size_t eq = entry.find('=');
        // The whole text before the "=" is compared, and the first match decides.
        if (eq != std::string::npos && SameText(std::string_view(entry).substr(0, eq), name))
            return entry.substr(eq + 1);
    }
    return "";
}

std::string EntrySourceField(const std::string& entry) {
    size_t arrow = entry.find(kRename);
    return arrow == std::string::npos ? entry : entry.substr(0, arrow);
}

std::string EntryHeading(const std::string& entry) {
    size_t arrow = entry.find(kRename);
    return arrow == std::string::npos ? entry : entry.substr(arrow + kRename.size());
}

}  // namespace traxel
