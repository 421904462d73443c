#pragma once
// The program's version text and the start-up steps every run performs
// before the first window is created.
#include <string>

namespace traxel {

// Filled by StartUtilities, read by the About box and the update check.
extern std::string AppTitleText;   // the application title at start-up
extern std::string VersionText;    // the program's version "major.minor.release.build"
extern std::string AboutVersion;   // version shown in the About box
extern std::string AboutProgram;   // program caption of the About box (empty: the title)

// The file's version as "major.minor.release.build". Only the program
// itself carries a version (the build's); any other existing file gives
// "0"; a file that does not exist gives "". An empty name is the program.
std::string ProgramVersion(const std::string& fileName = "");

// Run once by the program entry before the first form is created: dialogs
// start in the working folder, the texts above are filled, the user's
// overrides of the regional settings are applied, currency values show as
// plain numbers, and a help file name is resolved against the
// program's folder.
void StartUtilities();

}  // namespace traxel
