#pragma once
// Settings in the program's own INI files (the same reader and writer as the
// settings store).
#include <string>

#include "platform/Variant.h"

namespace traxel {

// The file the INI routines use: file (default ".ini", the program's name
// with that extension) resolved against folder (default the program's).
std::string IniFilePath(const std::string& folder = "", const std::string& file = "");

// The stored text; the default when the file, the section or the key does
// not exist. The section defaults to the program's name.
std::string IniRead(const std::string& section, const std::string& key, const std::string& defaultValue = "",
                    const std::string& folder = "", const std::string& file = "");
// Stores the value as text (VarText) when it differs from the stored one,
// creating missing folders and writing the file at once. True also when
// nothing had to be written; false when the file could not be written or
// the text cannot be held in one line.
bool IniWrite(const std::string& section, const std::string& key, const Variant& value,
              const std::string& folder = "", const std::string& file = "");

}  // namespace traxel
