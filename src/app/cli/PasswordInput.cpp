/*
 * Fetches a password as one line and raises an error only when a named file cannot be opened.
 */
#include "app/cli/PasswordInput.h"

#include <fstream>
#include <iostream>

#include "platform/Exception.h"

namespace traxel::cli {

std::string ReadPassword(const std::string& path) {
    std::string line;
    if (path.empty()) {
        std::getline(std::cin, line);
    } else {
        std::ifstream in(path);
        if (!in) throw EInOutError("Cannot read the password file '" + path + "'", errno);
        std::getline(in, line);
    }
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    // An empty source gives an empty password; spaces are kept.
    return line;
}

}  // namespace traxel::cli
