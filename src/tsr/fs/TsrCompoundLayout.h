#pragma once
// Byte layout of a compound container: an array of 8192-byte pages. Page 0
// starts with the header and the FAT (the page-chain table), page 1 with the
// root directory; every file inside is a chain of pages linked through the
// FAT. All integers are little-endian.
#include <cstdint>
#include <string>

namespace traxel::compound {

constexpr uint32_t kMagic = 0x39E47581;
constexpr int32_t kFormatVersion = 1;
constexpr int kPageSize = 8192;

// Header fields (offsets in page 0).
constexpr int kOffMagic = 0;
constexpr int kOffFormatVersion = 4;
constexpr int kOffReserved = 8;
constexpr int kOffPageCount = 12;
constexpr int kOffRootDirSize = 16;
constexpr int kOffFirstFreePage = 20;
constexpr int kOffChangeCounter = 24;
constexpr int kHeaderReadSize = 28;

// The lock area carries no data and is never read or written: other
// processes hold byte-range locks on bytes 768..777.
constexpr int kLockAreaStart = 768;
constexpr int kLockAreaEnd = 1024;  // exclusive
constexpr int kLockByteFirst = 768;
constexpr int kLockByteCount = 10;

// FAT entry n lies at byte kFatStart + 4n of the FAT file (which begins in
// page 0 and follows its own chain).
constexpr int kFatStart = 1024;
constexpr int32_t kFatEndOfChain = -1;
constexpr int32_t kFatUnlinked = int32_t(0x80000000);  // cut from the free list while shrinking
constexpr int32_t kNoPage = -1;

constexpr int32_t kFatPage = 0;
constexpr int32_t kRootDirPage = 1;

// Directory entry: 109 bytes, no directory header.
constexpr int kDirEntrySize = 109;
constexpr int kEntryOffName = 0;
constexpr int kEntryNameSize = 80;  // zero-terminated, at most 79 characters
constexpr int kEntryMaxName = 79;
constexpr int kEntryOffAttr = 80;
constexpr int kEntryOffSize = 81;
constexpr int kEntryOffCreated = 89;
constexpr int kEntryOffModified = 97;
constexpr int kEntryOffFirstPage = 105;
constexpr uint8_t kEntryAttrDirectory = 0x01;
constexpr int32_t kDeletedFirstPage = int32_t(0x80000000);

constexpr char kPathDelimiter = '\\';

// Number of FAT entries that fit in a FAT file of `pages` pages.
constexpr int64_t FatCapacity(int64_t pages) { return (pages * kPageSize - kFatStart) / 4; }
// Size of the FAT file for a container of pageCount pages.
constexpr int64_t FatFileSize(int64_t pageCount) { return kFatStart + 4 * pageCount; }

}  // namespace traxel::compound
