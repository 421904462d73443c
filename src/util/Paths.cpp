#include "util/Paths.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/OsFile.h"
#include "platform/RunningProgram.h"

namespace traxel {

namespace {

const char* const kProgramFolderMacro = "#p";

// A Windows drive ("C:") has no meaning here: it stands for the root, so
// "C:\data\x.db" is "/data/x.db" and "C:\\x" (doubled slash) is "/x".
std::string WithoutDrive(std::string path) {
    if (path.size() >= 2 && std::isalpha(uint8_t(path[0])) && path[1] == ':') {
        path.erase(0, 2);
        size_t slashes = path.find_first_not_of('/');
        path = "/" + (slashes == std::string::npos ? std::string() : path.substr(slashes));
    }
    return path;
}

// A base that names a file rather than a folder: its last component has an
// extension (a "." that is not the first character, so hidden folders such
// as ".config" stay folders) and the base holds no "..".
bool NamesAFile(const std::string& base) {
    if (base.find("..") != std::string::npos) return false;
    std::string last = ExtractFileName(base);
    size_t dot = last.find_last_of('.');
    return dot != std::string::npos && dot > 0;
}

// The folder above a folder given with a trailing "/"; the root stays the
// root and a single relative folder becomes the current folder ("").
std::string ParentFolder(std::string folder) {
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    size_t slash = folder.find_last_of('/');
    if (slash == std::string::npos) return "";
    return folder.substr(0, slash + 1);
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string ProgramFileName() {
    static const std::string path = RunningProgramPath();
    return path;
}

std::string ProgramFolder() { return IncludeTrailingSlash(ExtractFileDir(ProgramFileName())); }

std::string ProgramName() { return ChangeFileExt(ExtractFileName(ProgramFileName()), ""); }

std::string ResolvePath(const std::string& nameIn, const std::string& baseIn) {
    std::string name = WithoutDrive(NormalizeSlashes(nameIn));
    if (name.empty()) return ProgramFileName();

    std::string base = WithoutDrive(NormalizeSlashes(baseIn));
    if (base.empty() || base == kProgramFolderMacro)
        base = ProgramFolder();
    else if (NamesAFile(base))
        base = ExtractFileDir(base);
    base = IncludeTrailingSlash(base);

    if (StartsWith(name, "./")) {
        // Explicitly relative: to the base, like every other relative name.
        name.erase(0, 2);
    } else if (name[0] == '.' && name.find("..") == std::string::npos && name.find('/') == std::string::npos) {
        // An extension alone stands for the program's own name with it.
        name = ChangeFileExt(ExtractFileName(ProgramFileName()), name);
    }
    while (StartsWith(name, "../")) {
        name.erase(0, 3);
        base = ParentFolder(base);
    }
    if (!StartsWith(name, "/")) name = base + name;
    return name;
}

std::string AbsolutePath(const std::string& name) {
    std::string path = NormalizeSlashes(name);
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (ec) return path;
    return IncludeTrailingSlash(cwd.string()) + path;
}

}  // namespace traxel
