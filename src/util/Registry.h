#pragma once
// Small settings kept in the settings store that stands in for the Windows
// registry: one INI file per root key under $XDG_CONFIG_HOME/Morvane/
// (default ~/.config/Morvane/), one section per key named by the key's full
// path ("\Software\Morvane\Traxel\Grid"), string values only.
#include <cstdint>
#include <string>

namespace traxel {

// Root keys, numbered as the classic platform numbers them.
enum THKey : uint32_t {
    HKEY_CLASSES_ROOT = 0x80000000u,
    HKEY_CURRENT_USER = 0x80000001u,
    HKEY_LOCAL_MACHINE = 0x80000002u,
    HKEY_USERS = 0x80000003u,
    HKEY_CURRENT_CONFIG = 0x80000005u
};

// "HKEY_CURRENT_USER" and so on.
std::string RootKeyName(THKey root);
// The folder of the store, with a trailing "/".
std::string RegistryFolder();
// The INI file that holds the keys of one root.
std::string RegistryFileName(THKey root);

// Replaces "#t" (the application title), "#v" (the title + "\Var") and "#n"
// (the program's name) everywhere, and places a path that does not start
// with a backslash under "\Software\Morvane\". "#t\Grid" becomes
// "\Software\Morvane\Traxel\Grid".
std::string ExpandKeyPath(const std::string& keyPath);

// The string value of the key; the default for an absent key, an absent
// value or an empty string. Never fails. An empty value name is the key's
// default value.
std::string RegRead(const std::string& keyPath, const std::string& valueName, const std::string& defaultValue = "",
                    THKey root = HKEY_CURRENT_USER);
// Writes the string value, creating the key; true without writing when the
// value is already stored; false on any failure.
bool RegWrite(const std::string& keyPath, const std::string& valueName, const std::string& value,
              THKey root = HKEY_CURRENT_USER);
// Deletes the named value of the key, or with an empty name the whole key
// with its sub-keys (under HKEY_CURRENT_USER). False when there was nothing
// to delete or the store could not be written.
bool RegDelete(const std::string& keyPath, const std::string& valueName);

}  // namespace traxel
