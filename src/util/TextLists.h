#pragma once
// Lists of texts kept in files (search histories, recent entries).
#include <concepts>
#include <string>
#include <vector>

namespace traxel {

// Adds text to the list unless it is empty or already there (compared
// without regard to letter case unless caseSensitive): at the end when
// position is below 0, else inserted at position (at most the end). When a
// file is named the list is saved to it (resolved with ResolvePath); when
// that fails the error "Datei kann nicht gesichert werden!" is shown.
// Returns true when the text was added.
bool AddUnique(const std::string& text, std::vector<std::string>& list, const std::string& file = "",
               int position = -1, bool caseSensitive = false);

// The combo-box form: adds the combo's current text to its own item list.
// Any control with Text() and a std::vector<std::string>& Items() will do.
template <typename Combo>
    requires requires(Combo& c) {
        { c.Items() } -> std::same_as<std::vector<std::string>&>;
        c.Text();
    }
bool AddUnique(Combo& combo, const std::string& file = "", int position = -1) {
    return AddUnique(std::string(combo.Text()), combo.Items(), file, position);
}

// Writes the lines as Windows-1252 text with CR LF line ends, replacing the
// file atomically. Throws EInOutError.
void SaveLinesToFile(const std::vector<std::string>& lines, const std::string& path);
// Reads the lines of a text file: UTF-8 when the file is valid UTF-8, else
// Windows-1252. Throws EInOutError when it cannot be read.
std::vector<std::string> LoadLinesFromFile(const std::string& path);

}  // namespace traxel
