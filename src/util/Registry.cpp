#include "util/Registry.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "util/TApplication.h"
#include "util/TIniDocument.h"
#include "util/Paths.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

const char* const kMakerKey = "\\Software\\Morvane\\";
const char* const kStoreFolder = "Morvane";
// The key's default value has no name; in the file it is written as "@".
const char* const kDefaultValueName = "@";

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid())) return pw->pw_dir;
    return "/tmp";
}

std::string ValueKey(const std::string& valueName) { return valueName.empty() ? kDefaultValueName : valueName; }

// Key paths are names, so "\" stays "\"; doubled and trailing backslashes
// name the same key as single ones.
std::string NormalizeKeyPath(std::string path) {
    std::string out;
    for (char c : path)
        if (!(c == '\\' && !out.empty() && out.back() == '\\')) out += c;
    while (out.size() > 1 && out.back() == '\\') out.pop_back();
    return out;
}

bool ReadStored(THKey root, const std::string& key, const std::string& valueName, std::string& value) {
    try {
        return TIniDocument::Load(RegistryFileName(root)).Find(key, ValueKey(valueName), value);
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace

std::string RootKeyName(THKey root) {
    switch (root) {
        case HKEY_CLASSES_ROOT: return "HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER: return "HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE: return "HKEY_LOCAL_MACHINE";
        case HKEY_USERS: return "HKEY_USERS";
        case HKEY_CURRENT_CONFIG: return "HKEY_CURRENT_CONFIG";
    }
    return "HKEY_CURRENT_USER";
}

std::string RegistryFolder() {
    // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    std::string base = (xdg && xdg[0] == '/') ? std::string(xdg) : HomeFolder() + "/.config";
    return IncludeTrailingSlash(IncludeTrailingSlash(base) + kStoreFolder);
}

std::string RegistryFileName(THKey root) { return RegistryFolder() + RootKeyName(root) + ".ini"; }

std::string ExpandKeyPath(const std::string& keyPath) {
    const std::string& title = Application().Title;
    std::string path = ReplaceText(keyPath, "#t", title);
    path = ReplaceText(path, "#v", title + "\\Var");
    path = ReplaceText(path, "#n", ProgramName());
    if (path.empty() || path[0] != '\\') path = kMakerKey + path;
    return NormalizeKeyPath(path);
}

std::string RegRead(const std::string& keyPath, const std::string& valueName, const std::string& defaultValue,
                    THKey root) {
    std::string value;
    if (!ReadStored(root, ExpandKeyPath(keyPath), valueName, value) || value.empty()) return defaultValue;
    return value;
}

bool RegWrite(const std::string& keyPath, const std::string& valueName, const std::string& value, THKey root) {
    std::string key = ExpandKeyPath(keyPath);
    std::string name = ValueKey(valueName);
    if (!IsStorableIniName(key) || !IsStorableIniName(name) || !IsStorableIniValue(value)) return false;
    try {
        std::string path = RegistryFileName(root);
        TIniDocument doc = TIniDocument::Load(path);
        // Compared under the root being written, so a value stored under
        // another root never stops this one from being written.
        // An absent value reads as an empty text, so writing an empty text
        // over nothing writes nothing.
        std::string current;
        doc.Find(key, name, current);
        if (current == value) return true;
        doc.Set(key, name, value);
        doc.Save(path);
        return true;
    } catch (const Exception&) {
        return false;
    }
}

bool RegDelete(const std::string& keyPath, const std::string& valueName) {
    std::string key = ExpandKeyPath(keyPath);
    try {
        std::string path = RegistryFileName(HKEY_CURRENT_USER);
        TIniDocument doc = TIniDocument::Load(path);
        bool deleted = false;
        if (!valueName.empty()) {
            deleted = doc.DeleteKey(key, valueName);
        } else {
            // The key and every key below it.
            std::string prefix = key + "\\";
            for (const std::string& section : doc.SectionNames())
                if (SameText(section, key) || PosText(prefix, section) == 1) deleted |= doc.DeleteSection(section);
        }
        if (deleted) doc.Save(path);
        return deleted;
    } catch (const Exception&) {
        return false;
    }
}

}  // namespace traxel
