#pragma once
// Pictures of the program's windows for the documentation: the main window
// after converting a sample set, the browse form with a converted table,
// two pages of the tools dialog and the information box.
#include <string>

namespace traxel {

struct TProgramForms;

// Writes PNG files into the folder (created when missing); 0 when all were
// written.
int WriteScreenshots(TProgramForms& forms, const std::string& folder);

}  // namespace traxel
