#pragma once
// The Quader DB part of `traxel-cli dump`: opens the file read-only and
// hands every table (or the one asked for) to the DumpWriter.
#include <string>

#include "app/cli/CliCommon.h"
#include "app/cli/DumpWriter.h"

namespace traxel::cli {

// A database password, when the file has one, comes from --password-file
// only; it is never printed.
int DumpQdr(const std::string& path, const Args& args, DumpWriter& writer);

}  // namespace traxel::cli
