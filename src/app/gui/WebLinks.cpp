/*
 * Builds the addresses of the maker's pages from the settings and a few fixed paths. Each address
 * function calls MakerSettings again and nothing is kept between calls. The update address also
 * carries the running program's name, version, title and file date.
 */
#include "app/gui/WebLinks.h"

#include <sys/stat.h>

#include <ctime>

#include "platform/DateTime.h"
#include "platform/OsFile.h"
#include "util/Escaping.h"
#include "util/Paths.h"
#include "util/Registry.h"
#include "util/StartUp.h"

namespace traxel {

namespace {

const char kSettingsKey[] = "#t\\About";
const char kDefaultBase[] = "https://www.morvane.example";
const char kDefaultMail[] = "support@morvane.example";
const char kDefaultMaker[] = "Morvane";
const char kDefaultAddress[] = "www.morvane.example";
const char kDefaultRights[] = "Alle Rechte vorbehalten.";

constexpr double kSecondsPerDay = 86400.0;
// Days from 1899-12-30 (day 0 of TDateTime) to 1970-01-01.
constexpr double kUnixEpochDay = 25569.0;

std::string TrimTrailingSlash(std::string s) {
    while (!s.empty() && s.back() == '/') s.pop_back();
    return s;
}

// Modification date of the file in local time, as the short date text.
std::string FileDateText(const std::string& path) {
    struct stat st {};
    // A file that cannot be examined gives an empty text, which leaves the "d" value of the update
    // address empty.
    if (::stat(path.c_str(), &st) != 0) return "";
    struct tm local {};
    time_t t = st.st_mtime;
    localtime_r(&t, &local);
    // The file time counts seconds in UTC; adding the zone's offset makes the day change at local
    // midnight. With 82800 seconds and an offset of 3600 the sum is 86400, one full day, so the
    // result is day 25570, 2 January 1970.
    double seconds = double(t) + double(local.tm_gmtoff);
    return DateToStr(TDateTime(kUnixEpochDay + seconds / kSecondsPerDay));
}

}  // namespace

TMakerSettings MakerSettings() {
    TMakerSettings s;
    s.BaseAddress = TrimTrailingSlash(RegRead(kSettingsKey, "BaseAddress", kDefaultBase));
    s.SupportMail = RegRead(kSettingsKey, "SupportMail", kDefaultMail);
    s.MakerName = RegRead(kSettingsKey, "MakerName", kDefaultMaker);
    s.MakerAddress = RegRead(kSettingsKey, "MakerAddress", kDefaultAddress);
    s.RightsNotice = RegRead(kSettingsKey, "RightsNotice", kDefaultRights);
    return s;
}

std::string HomepageAddress() { return MakerSettings().BaseAddress; }
std::string SupportAddress() { return MakerSettings().BaseAddress + "/support"; }
std::string OnlineShopAddress() { return MakerSettings().BaseAddress + "/mshop"; }
std::string SupportMailAddress() { return "mailto:" + MakerSettings().SupportMail; }

std::string UpdateCheckAddress(const std::string& base, const std::string& programFile, const std::string& version,
                               const std::string& title, const std::string& fileDate) {
    const std::string name = ExtractFileName(programFile);
    // "Tool.v2.exe" gives "Tool". Without a dot, find returns npos and substr keeps the whole
    // name.
    const std::string upToDot = name.substr(0, name.find('.'));
    return UrlEscapeUmlauts(base + "/ver.php?e=" + upToDot + "&v=" + version + "&n=" + "&t=" + title + "&d=" +
                            fileDate);
}

std::string UpdateCheckAddress() {
    const std::string program = ProgramFileName();
    return UpdateCheckAddress(MakerSettings().BaseAddress, program, VersionText, AppTitleText,
                              FileDateText(program));
}

}  // namespace traxel
