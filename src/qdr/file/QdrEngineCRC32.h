#pragma once
// The engine's checksum: the reflected CRC with polynomial 0xEDB88320 (the
// table zlib's CRC-32 uses), but started at 0 and without the final
// inversion, so it is NOT the value zlib's crc32() returns ("abc" gives
// 0xCA6598D0 here, 0x352441C2 there).
#include <cstddef>
#include <cstdint>

namespace traxel {

// Continues a checksum over more bytes; start with crc = 0.
uint32_t EngineCRC32(const void* data, size_t count, uint32_t crc = 0);

}  // namespace traxel
