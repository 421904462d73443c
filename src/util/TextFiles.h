#pragma once
// Whole-file text reading and crash-safe writing, shared by the settings
// files and the list files (their lines: platform/TextLines.h).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace traxel {

// Writes the bytes to a temporary file beside path, flushes it to the disk
// and renames it over path, so a crash leaves either the old or the new
// file, never a half-written one. Missing folders are created. Throws
// EInOutError; on failure the old file stays as it was.
void WriteFileAtomically(const std::string& path, std::string_view bytes);

// Reads a whole text file as UTF-8: a UTF-8 byte-order mark is dropped, and
// a file that is not valid UTF-8 is taken as Windows-1252. Throws
// EInOutError when the file cannot be read or is larger than maxSize.
std::string ReadTextFile(const std::string& path, uint64_t maxSize);

}  // namespace traxel
