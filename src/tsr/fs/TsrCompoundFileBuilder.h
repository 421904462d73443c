#pragma once
// Creates a new, empty compound container: the header page with an empty
// FAT and an empty root directory page. The reader opens it like any other
// container; files are then added through TfsCompoundFileIntf.
#include <string>

namespace traxel {

// Fails with EInOutError when the file exists (it never replaces a file).
void CreateCompoundFile(const std::string& path);

}  // namespace traxel
