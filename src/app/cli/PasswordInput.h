#pragma once
// Passwords never come from the command line (where every user of the
// machine can read them): from a file named on the command line, or from the
// first line of standard input.
#include <string>

namespace traxel::cli {

// The first line of the file, or of standard input when path is empty;
// trailing CR/LF removed. Never printed or logged.
std::string ReadPassword(const std::string& path);

}  // namespace traxel::cli
