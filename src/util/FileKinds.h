#pragma once
// Files and BLOB contents recognised by their first bytes rather than by
// their names, and the file listing of a folder tree.
#include <string>
#include <string_view>
#include <vector>

#include "platform/ByteIO.h"

namespace traxel {

// The header is the first 12 bytes of a file or BLOB.
constexpr size_t kHeaderKindSize = 12;

// The kind of a header ("bmp", "jpg", "wmf", "ico", "gif", "pdf", "exe",
// "rtf", "qdr", "tsrd", "cds", "mdb", "doc"), empty when no signature
// matches. A header shorter than 12 bytes is compared zero-filled.
std::string HeaderKind(const uint8_t* header, size_t size);
std::string HeaderKind(const Bytes& header);
std::string HeaderKind(std::string_view header);

// The kind of a file's header: empty when the file does not exist or cannot
// be opened, "-" when another process holds it exclusively.
std::string FileKind(const std::string& path);

// True when the file's kind is a database kind and the component's class
// name begins with the text that kind needs ("tsrd": "TTsrD", "qdr":
// "TQdr", "cds": "TClient", "mdb": "TADO").
bool FileFitsDatabase(const std::string& className, const std::string& path);
template <typename Component>
    requires requires(const Component& c) { c.ClassName(); }
bool FileFitsDatabase(const Component& component, const std::string& path) {
    return FileFitsDatabase(std::string(component.ClassName()), path);
}

// Appends folder + name of every file in the pattern's folder whose name
// matches the pattern's name part ("*" and "?", without regard to letter
// case; "*.*" matches every name); with depth above 0 every subfolder is
// searched the same way with depth - 1. Names are taken in name order, the
// files of a folder before its subfolders. Returns the number added.
int ListFiles(std::vector<std::string>& list, const std::string& pattern, int depth = 0);

// The wildcard match ListFiles uses.
bool MatchesFilePattern(std::string_view name, std::string_view pattern);

}  // namespace traxel
