#pragma once
// The whole content of a file as the tests compare it, byte for byte; empty
// when the file cannot be read.
#include <fstream>
#include <iterator>
#include <string>

namespace traxel {

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace traxel
