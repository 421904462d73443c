#pragma once
// The command-line tool as the tests run it: the traxel-cli built beside the
// test programs (build/tests/<subsystem>/ next to build/src/app/), or the
// build the environment variable TRAXEL_CLI names.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/RunningProgram.h"

namespace traxel {

inline std::string CliToolPath() {
    if (const char* env = std::getenv("TRAXEL_CLI")) return env;
    const std::filesystem::path self = RunningProgramPath();
    return (self.parent_path() / "../../src/app/traxel-cli").lexically_normal().string();
}

}  // namespace traxel
