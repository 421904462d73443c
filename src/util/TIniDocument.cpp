/*
 * Keeps an INI file as a list of text lines and edits single lines in place, so comments, blank
 * lines and lines it cannot parse stay in the file. Nothing is indexed: a lookup scans for the
 * section header with FindBlock, then for the key inside that block with FindKeyLine, and the
 * edits start with the same steps. Changes live in memory until Save writes the whole text, so the
 * usual order is Load, Set or a delete, then Save.
 */
#include "util/TIniDocument.h"

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "platform/TextLines.h"
#include "platform/TextTrim.h"
#include "util/TextFiles.h"

namespace traxel {

namespace {

// Settings files are small; anything beyond this is not one of ours.
constexpr uint64_t kMaxIniFileSize = 64u << 20;

bool IsComment(std::string_view trimmed) { return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#'); }

// "[name]" gives name; false for any other line.
bool ParseSectionLine(const std::string& line, std::string& name) {
    std::string t = TrimSpaceTab(line);
    if (t.size() < 2 || t[0] != '[') return false;
    // The last "]" closes the name, so "[a]b]" gives "a]b", and text behind it is ignored: "[Grid]
    // x" gives "Grid".
    size_t close = t.find_last_of(']');
    if (close == std::string::npos || close == 0) return false;
    name = TrimSpaceTab(std::string_view(t).substr(1, close - 1));
    return true;
}

// "key=value" gives both; false for comments and lines without "=".
bool ParseKeyLine(const std::string& line, std::string& key, std::string& value) {
    std::string t = TrimSpaceTab(line);
    if (t.empty() || IsComment(t) || t[0] == '[') return false;
    // Only the first "=" splits the line, so "a=b=c" gives key "a" and value "b=c".
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = TrimSpaceTab(std::string_view(t).substr(0, eq));
    value = TrimSpaceTab(std::string_view(t).substr(eq + 1));
    // A value is quoted when it must keep blanks at its ends or is itself
    // quoted; one pair of quotes is taken off.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return !key.empty();
}

// Counterpart of the unquoting in ParseKeyLine. A value that already has quotes gets a second
// pair: "x" with its quotes is written as ""x"", and reading takes off one pair and returns the
// quoted text unchanged.
std::string EncodeValue(std::string_view value) {
    bool quote = TrimSpaceTab(value) != value ||
                 (value.size() >= 2 && value.front() == '"' && value.back() == '"');
    return quote ? "\"" + std::string(value) + "\"" : std::string(value);
}

// The explicit length 3 makes the NUL part of the searched set; a plain literal would end before
// it.
bool HasLineBreakOrNul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

}  // namespace

// Keeps out names that a key line would not give back. A key "a=b" would return as "a", blanks at
// the ends would be trimmed away, and a leading "[", ";" or "#" would stop the line from being
// read as a key. Section names follow the same rule.
bool IsStorableIniName(std::string_view name) {
    if (name.empty() || HasLineBreakOrNul(name) || name.find('=') != std::string_view::npos) return false;
    if (TrimSpaceTab(name) != name) return false;
    return name[0] != '[' && name[0] != ';' && name[0] != '#';
}

bool IsStorableIniValue(std::string_view value) { return !HasLineBreakOrNul(value); }

TIniDocument TIniDocument::Parse(std::string_view text) {
    TIniDocument doc;
    size_t firstBreak = text.find('\n');
    // The first line break decides for the whole document: Text() ends every line with that one
    // kind, so mixed endings become uniform on saving.
    doc.crlf_ = firstBreak != std::string_view::npos && firstBreak > 0 && text[firstBreak - 1] == '\r';
    doc.lines_ = SplitLines(text);
    return doc;
}

TIniDocument TIniDocument::Load(const std::string& path) {
    // A missing file is an empty document, which lets a first Set and Save create it.
    if (!FileExists(path)) return TIniDocument();
    return Parse(ReadTextFile(path, kMaxIniFileSize));
}

std::string TIniDocument::Text() const {
    std::string out;
    const char* eol = crlf_ ? "\r\n" : "\n";
    for (const std::string& line : lines_) {
        out += line;
        out += eol;
    }
    return out;
}

void TIniDocument::Save(const std::string& path) const { WriteFileAtomically(path, Text()); }

// Takes the first section whose name matches. The block's end is exclusive: the next header of
// whatever name, or the end of the lines. For "[A]", "x=1", "", "[B]" the block of A is header 0,
// end 3, so the blank line belongs to A.
bool TIniDocument::FindBlock(std::string_view section, Block& block) const {
    std::string name;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (!ParseSectionLine(lines_[i], name) || !SameText(name, section)) continue;
        size_t end = i + 1;
        while (end < lines_.size() && !ParseSectionLine(lines_[end], name)) ++end;
        block = {i, end};
        return true;
    }
    return false;
}

// The first matching key wins when a key is repeated; comments and lines without "=" are passed
// over.
bool TIniDocument::FindKeyLine(const Block& block, std::string_view key, size_t& line) const {
    std::string k, v;
    for (size_t i = block.header + 1; i < block.end; ++i) {
        if (ParseKeyLine(lines_[i], k, v) && SameText(k, key)) {
            line = i;
            return true;
        }
    }
    return false;
}

// Leaves value untouched when the section or key is missing. IniWrite and RegWrite count on this:
// their empty start text then stands for an absent value.
bool TIniDocument::Find(std::string_view section, std::string_view key, std::string& value) const {
    Block block;
    size_t line;
    if (!FindBlock(section, block) || !FindKeyLine(block, key, line)) return false;
    std::string k;
    ParseKeyLine(lines_[line], k, value);
    return true;
}

bool TIniDocument::HasSection(std::string_view section) const {
    Block block;
    return FindBlock(section, block);
}

// Names come in file order, repeated ones included. The result is a separate list, so RegDelete
// can walk it while deleting sections, and a section that occurs twice is deleted twice.
std::vector<std::string> TIniDocument::SectionNames() const {
    std::vector<std::string> names;
    std::string name;
    for (const std::string& line : lines_)
        if (ParseSectionLine(line, name)) names.push_back(name);
    return names;
}

std::vector<std::string> TIniDocument::KeyNames(std::string_view section) const {
    std::vector<std::string> names;
    Block block;
    if (!FindBlock(section, block)) return names;
    std::string k, v;
    for (size_t i = block.header + 1; i < block.end; ++i)
        if (ParseKeyLine(lines_[i], k, v)) names.push_back(k);
    return names;
}

void TIniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
    // Checked before a line is touched, so a refused setting leaves the document unchanged.
    if (!IsStorableIniName(section) || !IsStorableIniName(key) || !IsStorableIniValue(value))
        throw EConvertError("Setting cannot be stored in a line: [" + std::string(section) + "] " + std::string(key));
    Block block;
    size_t line;
    if (FindBlock(section, block)) {
        if (FindKeyLine(block, key, line)) {
            // Keep the key's own spelling and place.
            std::string k, v;
            ParseKeyLine(lines_[line], k, v);
            lines_[line] = k + "=" + EncodeValue(value);
            return;
        }
        // After the section's last non-blank line, so the blank line that
        // separates it from the next section stays where it is.
        size_t at = block.end;
        while (at > block.header + 1 && TrimSpaceTab(lines_[at - 1]).empty()) --at;
        // With the header at 4, a key at 5, a blank line at 6 and end 7, at drops to 6 and the new
        // key lands between the key and the blank line. In an empty section it lands right under
        // the header.
        lines_.insert(lines_.begin() + long(at), std::string(key) + "=" + EncodeValue(value));
        return;
    }
    // A new section is set off by one blank line, unless the document is empty or already ends
    // with a blank line.
    if (!lines_.empty() && !TrimSpaceTab(lines_.back()).empty()) lines_.emplace_back();
    lines_.push_back("[" + std::string(section) + "]");
    lines_.push_back(std::string(key) + "=" + EncodeValue(value));
}

// Removes just the key's line; the section header stays even when no key is left under it.
bool TIniDocument::DeleteKey(std::string_view section, std::string_view key) {
    Block block;
    size_t line;
    if (!FindBlock(section, block) || !FindKeyLine(block, key, line)) return false;
    lines_.erase(lines_.begin() + long(line));
    return true;
}

bool TIniDocument::DeleteSection(std::string_view section) {
    Block block;
    if (!FindBlock(section, block)) return false;
    // The range runs up to the next header, so blank lines and comments standing just above that
    // header go too.
    lines_.erase(lines_.begin() + long(block.header), lines_.begin() + long(block.end));
    return true;
}

}  // namespace traxel
