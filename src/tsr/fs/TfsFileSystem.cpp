/*
 * Gives the file systems their shared parts: a default scatter read built on the virtual FileRead,
 * message texts for fs_error numbers, and wildcard matching of names. Matching cuts both texts
 * into UTF-8 characters first and compares them without regard to case.
 */
#include "tsr/fs/TfsFileSystem.h"

#include "platform/CodePage.h"
#include "tsr/fs/TsrSliceBySlice.h"

namespace traxel {

namespace {
constexpr size_t kScratchSize = 65535;

// Matches one character of a name against one of a pattern, ignoring case.
bool SameChar(const std::string& a, const std::string& b) { return SameText(a, b); }

// Splits UTF-8 text into its characters, so "?" stands for one letter even
// when that letter takes two bytes.
std::vector<std::string> Characters(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        size_t n = 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length; a stray continuation byte counts as one character, so
        // each round moves on.
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        // A character cut off at the end of the text is taken as short as it is.
        n = std::min(n, s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}
}  // namespace

TfsFileSystem::TfsFileSystem() : scratch_(kScratchSize) {}
TfsFileSystem::~TfsFileSystem() = default;

int32_t TfsFileSystem::FileReadScatter(TfsHandle handle, const IoSlice* slices, int count, int64_t position) {
    return ReadSliceBySlice(slices, count, position, [&](void* buffer, int32_t want, int64_t at) {
        return FileRead(handle, buffer, want, at);
    });
}

std::string FsErrorText(int error) {
    switch (error) {
        case fs_error::None: return "The operation completed successfully.";
        case fs_error::FileNotFound: return "The system cannot find the file specified.";
        case fs_error::PathNotFound: return "The system cannot find the path specified.";
        case fs_error::AccessDenied: return "Access is denied.";
        case fs_error::InvalidHandle: return "The handle is invalid.";
        case fs_error::SharingViolation:
            return "The process cannot access the file because it is being used by another process.";
        case fs_error::DiskFull: return "There is not enough space on the disk.";
        case fs_error::AlreadyExists: return "Cannot create a file when that file already exists.";
        default: return "I/O error " + std::to_string(error) + ".";
    }
}

// An empty pattern matches only an empty name, and "*.*" needs a dot, so it does not match
// "readme".
bool FsMatchesPattern(const std::string& name, const std::string& pattern) {
    const std::vector<std::string> n = Characters(name), p = Characters(pattern);
    // Iterative wildcard match with one backtrack point: linear in practice
    // and never recursive, whatever the pattern.
    size_t i = 0, j = 0, star = std::string::npos, mark = 0;
    while (i < n.size()) {
        if (j < p.size() && (p[j] == "?" || (p[j] != "*" && SameChar(n[i], p[j])))) {
            ++i;
            ++j;
        } else if (j < p.size() && p[j] == "*") {
            star = j++;
            mark = i;
        } else if (star != std::string::npos) {
            // Lets the last star take one more character and tries again: for "abcb" and "a*b",
            // mark goes from 1 to 2 to 3, where the final b matches.
            j = star + 1;
            i = ++mark;
        } else {
            return false;
        }
    }
    while (j < p.size() && p[j] == "*") ++j;
    // Anything but stars left in the pattern has no character to match.
    return j == p.size();
}

}  // namespace traxel
