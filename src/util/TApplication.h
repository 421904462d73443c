#pragma once
// The few application-wide facts the utilities need: the title shown in
// captions and used in settings keys, the help file, and the folder that
// open and save dialogs start in.
#include <string>

#include "platform/UiServices.h"

namespace traxel {

struct TApplication {
    // The program entry sets it; "Traxel" is this program's title.
    std::string Title = "Traxel";
    std::string HelpFile;
    // Where open and save dialogs start when the caller names no folder
    // (set to the working folder by StartUtilities).
    std::string DialogFolder;
};

TApplication& Application();

// Fills the request's initial folder from Application().DialogFolder when
// the caller gave none.
void ApplyDialogDefaults(FileDialogRequest& request);

}  // namespace traxel
