/*
 * Holds the one shared application record, created on first use, and fills dialog folders from it.
 */
#include "util/TApplication.h"

namespace traxel {

TApplication& Application() {
    static TApplication application;
    return application;
}

void ApplyDialogDefaults(FileDialogRequest& request) {
    if (request.InitialDir.empty()) request.InitialDir = Application().DialogFolder;
}

}  // namespace traxel
