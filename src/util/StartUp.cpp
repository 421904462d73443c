#include "util/StartUp.h"

#include <unistd.h>

#include <climits>
#include <cstdio>

#include "platform/TFormatSettings.h"
#include "platform/OsFile.h"
#include "util/TApplication.h"
#include "util/Paths.h"
#include "util/RegionalSettings.h"

#ifndef TRAXEL_VERSION_MAJOR
#error "The build passes the program version in (src/util/CMakeLists.txt)"
#endif

namespace traxel {

std::string AppTitleText;
std::string VersionText;
std::string AboutVersion;
std::string AboutProgram;

namespace {

std::string BuildVersion() {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d.%d.%d.%d", TRAXEL_VERSION_MAJOR, TRAXEL_VERSION_MINOR,
                  TRAXEL_VERSION_PATCH, TRAXEL_VERSION_TWEAK);
    return buf;
}

std::string WorkingFolder() {
    char buf[PATH_MAX];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

}  // namespace

std::string ProgramVersion(const std::string& fileName) {
    std::string path = fileName.empty() ? ProgramFileName() : NormalizeSlashes(fileName);
    if (!FileExists(path)) return "";
    // Version resources do not exist here: the program's own file carries
    // the version it was built with, every other file none.
    if (CanonicalPath(path) == CanonicalPath(ProgramFileName())) return BuildVersion();
    return "0";
}

void StartUtilities() {
    TApplication& app = Application();
    app.DialogFolder = WorkingFolder();
    AboutProgram.clear();
    AppTitleText = app.Title;
    VersionText = ProgramVersion();
    if (AboutVersion.empty()) AboutVersion = VersionText;
    LoadRegionalOverrides();
    // Currency values show as plain numbers: no symbol, and the (empty)
    // symbol placed before the amount without a blank.
    FormatSettings().CurrencyString.clear();
    FormatSettings().CurrencyFormat = 0;
    if (!app.HelpFile.empty()) app.HelpFile = ResolvePath(app.HelpFile, "#p");
}

}  // namespace traxel
