#pragma once
// Where the running program's file is: the program folder holds its
// settings and the engines' driver modules.
#include <string>

namespace traxel {

// Full path of the running executable, as the system reports it; empty when
// it cannot be found out.
std::string RunningProgramPath();

}  // namespace traxel
