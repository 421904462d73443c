#pragma once
// The one reader and writer of INI-style settings files, used both for the
// settings store that stands in for the registry and for the program's own
// INI files. Lines it does not understand (comments, blank lines, foreign
// entries) are kept as they are; values are UTF-8; a file is replaced
// atomically, so a crash never leaves a half-written settings file.
#include <string>
#include <string_view>
#include <vector>

namespace traxel {

class TIniDocument {
public:
    // A missing file gives an empty document. Throws EInOutError when the
    // file exists but cannot be read.
    static TIniDocument Load(const std::string& path);
    static TIniDocument Parse(std::string_view text);
    std::string Text() const;
    // Writes the whole document to a temporary file beside path, flushes it
    // to the disk and renames it over path; missing folders are created.
    // Throws EInOutError; the old file stays intact on failure.
    void Save(const std::string& path) const;

    // Section and key names compare without regard to letter case.
    bool Find(std::string_view section, std::string_view key, std::string& value) const;
    bool HasSection(std::string_view section) const;
    std::vector<std::string> SectionNames() const;
    std::vector<std::string> KeyNames(std::string_view section) const;
    // Sets the value, keeping the key's line in place (or adding it at the
    // end of its section, or a new section at the end). Throws
    // EConvertError for names or values a line cannot hold.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    bool DeleteKey(std::string_view section, std::string_view key);
    // Removes the section with all its lines; false when there is none.
    bool DeleteSection(std::string_view section);

private:
    struct Block {
        size_t header;  // index of the "[...]" line
        size_t end;     // one past the section's last line
    };
    bool FindBlock(std::string_view section, Block& block) const;
    bool FindKeyLine(const Block& block, std::string_view key, size_t& line) const;

    std::vector<std::string> lines_;
    bool crlf_ = false;
};

// Whether a section name, key name or value can be stored in a line.
bool IsStorableIniName(std::string_view name);
bool IsStorableIniValue(std::string_view value);

}  // namespace traxel
