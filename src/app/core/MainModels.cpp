/*
 * Runs an open dialog on copies of the settings and path, so a cancelled dialog leaves FileName
 * unchanged.
 */
#include "app/core/MainModels.h"

#include "util/TApplication.h"

namespace traxel {

bool TOpenDialogModel::Execute() {
    FileDialogRequest request = Request;
    ApplyDialogDefaults(request);
    std::string path = FileName;
    if (!Ui().OpenDialog(request, path)) return false;
    FileName = path;
    return true;
}

}  // namespace traxel
