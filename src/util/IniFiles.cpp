#include "util/IniFiles.h"

#include "platform/OsFile.h"
#include "util/TIniDocument.h"
#include "util/Paths.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

const char* const kDefaultIniFile = ".ini";

std::string SectionOrDefault(const std::string& section) { return section.empty() ? ProgramName() : section; }

}  // namespace

std::string IniFilePath(const std::string& folder, const std::string& file) {
    // The folder argument always names a folder, also when its name has a
    // dot, so it gets its trailing slash before the file is resolved.
    std::string base = folder.empty() ? std::string("#p") : IncludeTrailingSlash(NormalizeSlashes(folder));
    return ResolvePath(file.empty() ? kDefaultIniFile : file, base);
}

std::string IniRead(const std::string& section, const std::string& key, const std::string& defaultValue,
                    const std::string& folder, const std::string& file) {
    try {
        std::string value;
        if (TIniDocument::Load(IniFilePath(folder, file)).Find(SectionOrDefault(section), key, value)) return value;
    } catch (const Exception&) {
        // An unreadable file reads like a missing one.
    }
    return defaultValue;
}

bool IniWrite(const std::string& section, const std::string& key, const Variant& value, const std::string& folder,
              const std::string& file) {
    std::string sectionName = SectionOrDefault(section);
    std::string text = VarText(value);
    if (!IsStorableIniName(sectionName) || !IsStorableIniName(key) || !IsStorableIniValue(text)) return false;
    try {
        std::string path = IniFilePath(folder, file);
        TIniDocument doc = TIniDocument::Load(path);
        // An absent key reads as an empty text, as the classic reading gives.
        std::string current;
        doc.Find(sectionName, key, current);
        if (current == text) return true;
        doc.Set(sectionName, key, text);
        doc.Save(path);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace traxel
