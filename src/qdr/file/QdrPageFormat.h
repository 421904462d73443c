#pragma once
// Layout of one page: a 40-byte header followed by the data area, and the
// page types the engine knows. Every page starts with the signature "QDRP".
#include <cstdint>
#include <string>

namespace traxel {

// Page numbers are signed 32-bit; -1 means "no page".
inline constexpr int32_t kNoPage = -1;

namespace qdrpage {

inline constexpr uint32_t kHeaderSize = 40;  // `PageHeaderSize`
inline constexpr char kSignature[4] = {'Q', 'D', 'R', 'P'};

// Byte offsets inside the page header.
inline constexpr uint32_t kOffSignature = 0;        // 4 bytes "QDRP"
inline constexpr uint32_t kOffPageVersion = 4;      // int32 change stamp
inline constexpr uint32_t kOffPageType = 8;         // int16
inline constexpr uint32_t kOffNextPageNo = 10;      // int32, -1 = none
inline constexpr uint32_t kOffDataCRC32 = 14;       // int32, encrypted pages only
inline constexpr uint32_t kOffReserved18 = 18;      // uint8 0
inline constexpr uint32_t kOffReserved19 = 19;      // uint8 0
inline constexpr uint32_t kOffCryptoAlgorithm = 20; // uint8
inline constexpr uint32_t kOffReserved21 = 21;      // uint8 0
inline constexpr uint32_t kOffOwnerID = 22;         // int32 table id, -1 otherwise
inline constexpr uint32_t kOffReserved26 = 26;      // int32 -1
inline constexpr uint32_t kOffReserved30 = 30;      // int32 0
inline constexpr uint32_t kOffReserved34 = 34;      // 6 zero bytes

// `PageVersion` rules: a new page gets a random stamp in 0..kMaxRandomVersion,
// every write adds one, and kWrapVersion is replaced by 0. A freed page (or
// one that could not be read) carries kFreedVersion; any stamp above
// kWrapVersion marks a page that is not live.
inline constexpr int32_t kMaxRandomVersion = 0x3FFFFFFE;
inline constexpr int32_t kWrapVersion = 0x7FFFFFFD;
inline constexpr int32_t kFreedVersion = 0x7FFFFFFF;

}  // namespace qdrpage

// The page types; their names appear in messages.
enum TQdrPageType : int16_t {
    ptUnknown = 0,
    ptEmpty = 1,
    ptEAM = 2,                  // extent allocation map
    ptPFS = 3,                  // page free-space bitmap
    ptFileSystemDirectory = 4,  // system directory
    ptActiveSessionList = 5,    // active sessions file
    ptTableList = 6,            // table list file
    ptTableLocks = 7,           // a table's locks file
    ptTableMetaData = 8,        // a table's definition file
    ptTableMostUpdated = 9,     // a table's counters file
    ptTableRecord = 10,         // record page
    ptTableBlob = 11,           // BLOB page
    ptTableIndex = 12,          // B-tree page
};
inline constexpr int16_t kMaxPageType = ptTableIndex;
// Passed as the expected type when any page type is acceptable.
inline constexpr int kAnyPageType = 255;

// "Unknown Page", "Empty Page", ... ; a type above 12 raises
// "Unknown Page Type: (%d)".
std::string PageTypeName(int pageType);

}  // namespace traxel
