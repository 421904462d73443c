#pragma once
// The header of an internal file: a chain of pages of one type used as a
// byte stream. The first page's data area starts with this 10-byte header;
// the file's bytes follow it and continue at data offset 0 of each further
// page (linked through `NextPageNo`). Byte p of the file lies in chain page
// (p + 10) div D at data offset (p + 10) mod D, D = `PageDataSize`.
#include <cstdint>

namespace traxel::qdrifile {

inline constexpr uint32_t kHeaderSize = 10;
inline constexpr uint32_t kOffHeaderSize = 0;        // uint8, 10
inline constexpr uint32_t kOffStoredSize = 1;        // int32, after compression
inline constexpr uint32_t kOffUncompressedSize = 5;  // int32 (transacted files)
inline constexpr uint32_t kOffAlgorithm = 9;         // uint8, 0 = none

// Pages a file of `size` bytes needs.
inline int64_t PagesNeeded(int64_t size, uint32_t pageDataSize) {
    return (size + kHeaderSize + pageDataSize - 1) / pageDataSize;
}

}  // namespace traxel::qdrifile
