/*
 * Keeps lists free of duplicates and moves them between memory and text files, one entry per line.
 * AddUnique changes the list in memory first and then writes the whole list out again.
 */
#include "util/TextLists.h"

#include <algorithm>

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "platform/TextLines.h"
#include "util/Messages.h"
#include "util/Paths.h"
#include "util/TextFiles.h"

namespace traxel {

namespace {

// Text files of lists are read whole; a list file beyond this is refused
// rather than read into memory.
constexpr uint64_t kMaxListFileSize = 256u << 20;

bool Contains(const std::vector<std::string>& list, const std::string& text, bool caseSensitive) {
    return std::any_of(list.begin(), list.end(), [&](const std::string& entry) {
        return caseSensitive ? entry == text : SameText(entry, text);
    });
}

}  // namespace

bool AddUnique(const std::string& text, std::vector<std::string>& list, const std::string& file, int position,
               bool caseSensitive) {
    if (text.empty() || Contains(list, text, caseSensitive)) return false;
    // The sign is tested before the cast, as a negative position would become a huge size_t. With
    // three entries, 0 inserts at the front and 3 or more appends.
    if (position < 0 || size_t(position) >= list.size())
        list.push_back(text);
    else
        list.insert(list.begin() + position, text);
    if (!file.empty()) {
        try {
            SaveLinesToFile(list, ResolvePath(file));
        } catch (const Exception&) {
            // When saving fails the entry stays in the list and the result is still true.
            ShowError(LangText(ltCannotSaveFile, "Datei kann nicht gesichert werden!"));
        }
    }
    return true;
}

void SaveLinesToFile(const std::vector<std::string>& lines, const std::string& path) {
    std::string text;
    // The last line gets its CR LF too; an empty list gives an empty file.
    for (const std::string& line : lines) text += Utf8ToCp1252(line) + "\r\n";
    WriteFileAtomically(path, text);
}

std::vector<std::string> LoadLinesFromFile(const std::string& path) {
    return SplitLines(ReadTextFile(path, kMaxListFileSize));
}

}  // namespace traxel
