#pragma once
// The maker's web pages and mail address behind the help menu and the
// information box. The base address, the support mail address and the
// maker's lines are settings (key "#t\About"); the paths are fixed.
#include <string>

namespace traxel {

struct TMakerSettings {
    std::string BaseAddress;   // scheme and host, no trailing "/"
    std::string SupportMail;
    std::string MakerName;
    std::string MakerAddress;
    std::string RightsNotice;
};

// The settings, each falling back to its default when not set.
TMakerSettings MakerSettings();

std::string HomepageAddress();
std::string SupportAddress();      // base + "/support"
std::string OnlineShopAddress();   // base + "/mshop"
std::string SupportMailAddress();  // "mailto:" + support mail

// base + "/ver.php?e=" + program file name up to its first "." + "&v=" +
// version + "&n=&t=" + title + "&d=" + date, the whole address passed
// through UrlEscapeUmlauts.
std::string UpdateCheckAddress(const std::string& base, const std::string& programFile, const std::string& version,
                               const std::string& title, const std::string& fileDate);
// The same for the running program: its file name, VersionText,
// AppTitleText and its file's modification date in the short date format.
std::string UpdateCheckAddress();

}  // namespace traxel
