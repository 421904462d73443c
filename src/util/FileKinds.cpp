/*
 * Tells files apart by their leading bytes and lists files by pattern. FileKind reads a short
 * header and HeaderKind compares it with the signature table; FileFitsDatabase builds on that
 * result and checks it against a class name. ListFiles splits a pattern into folder and name part,
 * and ListFolder walks the tree with them. Unreadable files and folders give empty results instead
 * of exceptions.
 */
#include "util/FileKinds.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "platform/Wildcard.h"

namespace traxel {

namespace {

// The length is stored because signatures may contain zero bytes, where strlen would stop. It must
// not exceed kHeaderKindSize, or the comparison in HeaderKind would read past its buffer.
struct Signature {
    const char* bytes;
    size_t length;
    const char* kind;
};

// In order: the first signature that matches gives the kind.
const Signature kSignatures[] = {
    {"BM", 2, "bmp"},
    {"\xFF\xD8\xFF", 3, "jpg"},
    {"\xD7\xCD\xC6\x9A", 4, "wmf"},
    {"\x00\x00\x01\x00\x01\x00\x20\x20\x04", 9, "ico"},
    {"GIF89a", 6, "gif"},
    {"%PDF-", 5, "pdf"},
    {"MZ", 2, "exe"},
    {"{\\rtf1\\", 7, "rtf"},
    {"QUADERDATABA", 12, "qdr"},
    {"\x81\x75\xE4\x39\x01\x00", 6, "tsrd"},
    {"\x96\x19\xE0\xBD\x01\x00", 6, "cds"},
    {"\x00\x01\x00\x00Standard", 12, "mdb"},
    {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00", 9, "doc"},
};

struct DatabaseKind {
    const char* kind;
    const char* classPrefix;
};

const DatabaseKind kDatabaseKinds[] = {
    {"cds", "TClient"},
    {"qdr", "TQdr"},
    {"tsrd", "TTsrD"},
    {"mdb", "TADO"},
};

// No signature uses this text as its kind, so it cannot be mistaken for a recognised file.
const char* const kHeldByOtherProcess = "-";

struct DirEntry {
    std::string name;
    bool isFolder;
};

// The entries of a folder in name order; "." and ".." left out. Links are
// followed, so a linked file counts as a file.
std::vector<DirEntry> ReadFolder(const std::string& folder) {
    std::vector<DirEntry> entries;
    // The folder must be empty or end in a slash, as names are appended directly. A folder that
    // cannot be opened looks like an empty one.
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return entries;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st;
        // Entries that stat cannot resolve, such as links to a missing target, are skipped.
        if (::stat((folder + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode))
            entries.push_back({name, true});
        else if (S_ISREG(st.st_mode))
            entries.push_back({name, false});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) {
        int c = CompareText(a.name, b.name);
        // Names that CompareText holds equal are ordered by their bytes, which keeps the listing
        // the same from run to run.
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return entries;
}

// Matching works on code points, so "?" stands for one whole character such as "ä" and not for one
// of its two UTF-8 bytes.
std::u32string LowerCodePoints(std::string_view text) {
    std::u32string out;
    size_t pos = 0;
    while (pos < text.size()) out += LowerChar(NextCodePoint(text, pos));
    return out;
}

// Depth 0 lists this folder alone, depth 1 also its direct subfolders. Since links are followed,
// the falling depth is what ends the walk when a link leads back to a parent folder.
int ListFolder(std::vector<std::string>& list, const std::string& folder, const std::string& namePattern,
               int depth) {
    int added = 0;
    std::vector<DirEntry> entries = ReadFolder(folder);
    for (const DirEntry& e : entries)
        if (!e.isFolder && MatchesFilePattern(e.name, namePattern)) {
            list.push_back(folder + e.name);
            ++added;
        }
    if (depth > 0)
        for (const DirEntry& e : entries)
            if (e.isFolder) added += ListFolder(list, folder + e.name + "/", namePattern, depth - 1);
    return added;
}

}  // namespace

std::string HeaderKind(const uint8_t* header, size_t size) {
    // The zero filling can complete a signature: the first five bytes of the "tsrd" signature
    // match on their own, because its sixth byte is zero.
    uint8_t padded[kHeaderKindSize] = {};
    std::memcpy(padded, header, std::min(size, kHeaderKindSize));
    for (const Signature& s : kSignatures)
        if (std::memcmp(padded, s.bytes, s.length) == 0) return s.kind;
    return "";
}

std::string HeaderKind(const Bytes& header) { return HeaderKind(header.data(), header.size()); }

std::string HeaderKind(std::string_view header) {
    return HeaderKind(reinterpret_cast<const uint8_t*>(header.data()), header.size());
}

std::string FileKind(const std::string& path) {
    OsFile file;
    int error = 0;
    // Just the sharing violation is told apart; every other failure to open gives the empty kind.
    if (!file.TryOpen(path, OpenMode::ReadOnly, &error)) return error == kSharingViolation ? kHeldByOtherProcess : "";
    uint8_t header[kHeaderKindSize] = {};
    try {
        size_t n = file.ReadAt(0, header, sizeof header);
        return HeaderKind(header, n);
    } catch (const Exception&) {
        return "";
    }
}

bool FileFitsDatabase(const std::string& className, const std::string& path) {
    std::string kind = FileKind(path);
    // An empty kind, "-" and kinds such as "pdf" are not in the table and end in false, so a file
    // held by another process fits no class.
    for (const DatabaseKind& k : kDatabaseKinds)
        if (kind == k.kind) return className.rfind(k.classPrefix, 0) == 0;
    return false;
}

bool MatchesFilePattern(std::string_view name, std::string_view pattern) {
    // "*.*" is every name, also one without an extension, as on the
    // classic file system.
    if (pattern == "*.*") return true;
    return WildcardMatch(LowerCodePoints(name), LowerCodePoints(pattern), U'*', U'?');
}

int ListFiles(std::vector<std::string>& list, const std::string& pattern, int depth) {
    std::string normalized = NormalizeSlashes(pattern);
    std::string folder = ExtractFileDir(normalized);
    // ListFolder joins folder and name without a separator, hence the slash. An empty folder part
    // stays empty, which ReadFolder takes as the current folder; the listed names then carry no
    // prefix.
    if (!folder.empty()) folder = IncludeTrailingSlash(folder);
    return ListFolder(list, folder, ExtractFileName(normalized), depth);
}

}  // namespace traxel
