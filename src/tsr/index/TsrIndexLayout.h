#pragma once
// Byte layout of index files. Page 0 holds the header and the index
// description; pages 1 .. page count hold the tree, page 1 being the root.
// Two header families exist: one for table levels 1-3 (16-bit numbers,
// 2-byte child pointers) and one for levels 4-5 (a magic number, 32-bit
// page numbers and child pointers).
#include <cstdint>

namespace traxel::tsridx {

// Levels 4-5 header.
inline constexpr uint32_t Magic = 0x00E537AFu;
inline constexpr int H5Magic = 0;
inline constexpr int H5Level = 4;
inline constexpr int H5PageSize = 6;
inline constexpr int H5KeySize = 10;
inline constexpr int H5EntrySize = 12;
inline constexpr int H5Height = 14;
inline constexpr int H5PageCount = 16;
inline constexpr int H5MinEntries = 20;
inline constexpr int H5MaxEntries = 22;
inline constexpr int H5FreePage = 24;
inline constexpr int H5Description = 30;

// Levels 4-5 index description, relative to H5Description.
inline constexpr int D5KeyCount = 0;
inline constexpr int D5NoDuplicates = 4;
inline constexpr int D5Expression = 5;
inline constexpr int D5Unique = 6;
inline constexpr int D5PartCount = 7;
inline constexpr int D5Parts = 9;
inline constexpr int D5ExprType = 9;
inline constexpr int D5ExprSize = 10;
inline constexpr int D5ExprLength = 12;
inline constexpr int D5ExprText = 14;

// Levels 1-3 header.
inline constexpr int H3PageSize = 0;
inline constexpr int H3KeySize = 2;
inline constexpr int H3EntrySize = 4;
inline constexpr int H3Height = 6;
inline constexpr int H3PageCount = 8;
inline constexpr int H3MinEntries = 10;
inline constexpr int H3MaxEntries = 12;
inline constexpr int H3Description = 14;
// The free-page head of level 3 lies in the last two bytes of page 0.
inline constexpr int H3FreePageFromEnd = 2;

// Levels 1-3 index description, relative to H3Description (57 bytes).
inline constexpr int D3Parts = 0;
inline constexpr int D3PartSlots = 10;
inline constexpr int D3PartsBytes = 50;
inline constexpr int D3ExprText = 10;  // length byte, then up to 39 characters
inline constexpr int D3ExprMaxChars = 39;
inline constexpr int D3NoDuplicates = 50;
inline constexpr int D3KeyCount = 51;
inline constexpr int D3KeySize = 55;
inline constexpr int D3Length = 57;

// One key part as stored: column (16 bits), size (16 bits), type (8 bits).
inline constexpr int KeyPartBytes = 5;
inline constexpr int MaxKeyParts = 256;
inline constexpr uint16_t ExpressionColumn = 0xFFFF;
inline constexpr uint16_t DescendingBit = 0x8000;
inline constexpr uint8_t LinkedRecordType = 25;
// The tenth part of a levels 1-3 description {0, 0, 255} marks a unique index.
inline constexpr uint8_t UniqueMarkType = 255;
// An expression key counts this many bytes in the key-length check.
inline constexpr int ExpressionKeyWeight = 256;

// Tree pages: leftmost child, entry count, entries (child pointer, key).
inline constexpr int T5CountOffset = 4;
inline constexpr int T5EntriesStart = 6;
inline constexpr int T5ChildBytes = 4;
inline constexpr int T3CountOffset = 2;
inline constexpr int T3EntriesStart = 4;
inline constexpr int T3ChildBytes = 2;

// The record number that starts every key.
inline constexpr int RecordNumberBytes = 4;

// Limits.
inline constexpr int32_t MinPageSize = 256;
inline constexpr int32_t MaxPageSize3 = 32768;
inline constexpr int32_t MaxPageSize5 = 16777216;
inline constexpr int64_t MaxPages3 = 32766;
inline constexpr int64_t MaxPages5 = 0x3FFFFFFE;
inline constexpr int MaxKeyLength3 = 512;
inline constexpr int MaxKeyLength5 = 32767;
inline constexpr int MaxHeight = 30;
// New index files: start at this size and double until enough entries fit.
inline constexpr int32_t NewPageSizeStart = 4096;
inline constexpr int32_t MinEntriesPerNewPage = 40;  // page size div entry size + 1

inline bool IsLevel5Family(int tableLevel) { return tableLevel >= 4; }

}  // namespace traxel::tsridx
