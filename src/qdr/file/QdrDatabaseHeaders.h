#pragma once
// The fixed headers at the start of a database file:
//   Base + 0    main header (76 bytes)
//   Base + 76   password-check header (280 bytes)
//   Base + 356  lock header (20 bytes; its bytes are only lock targets)
//   Base + 376  `NextObjectID` counter (int32)
//   Base + 380  page 0, then every further page of `PageSize` bytes
// When a file is opened the positions are not assumed: each header's own
// size field leads to the next one.
#include <cstdint>
#include <string>

namespace traxel {

namespace qdrfile {

inline constexpr char kSignature[] = "QUADERDATABASE01";
inline constexpr uint32_t kSignatureSize = 16;
inline constexpr double kVersion = 5.14;
// Files with an older format version are reported as needing repair.
inline constexpr double kMinVersionWithoutRepair = 2.99;
inline constexpr uint16_t kDefaultPageSize = 4096;
inline constexpr uint16_t kDefaultExtentPageCount = 8;
inline constexpr uint8_t kFileStateCommitting = 1;
inline constexpr uint8_t kFileStateConsistent = 2;
inline constexpr uint8_t kEncrypted = 0xFF;

// Main header.
inline constexpr uint32_t kMainHeaderSize = 76;
inline constexpr uint32_t kOffSignature = 0;
inline constexpr uint32_t kOffHeaderSize = 16;       // int16
inline constexpr uint32_t kOffVersion = 18;          // float64
inline constexpr uint32_t kOffPageSize = 26;         // uint16
inline constexpr uint32_t kOffExtentPageCount = 28;  // uint16
inline constexpr uint32_t kOffTotalPageCount = 30;   // int32
inline constexpr uint32_t kOffLastUsedPageNo = 34;   // int32
inline constexpr uint32_t kOffCommitCounter = 38;    // int32
inline constexpr uint32_t kOffFileState = 42;        // uint8
inline constexpr uint32_t kOffEncryptionFlag = 43;   // uint8
inline constexpr uint32_t kOffMainReserved = 44;     // 32 zero bytes

// Password-check header.
inline constexpr uint32_t kPasswordHeaderSize = 280;
inline constexpr uint32_t kOffPwSize = 0;       // int16, 280
inline constexpr uint32_t kOffPwCipher = 2;     // uint8
inline constexpr uint32_t kOffPwCheckBlock = 4; // 256 bytes
inline constexpr uint32_t kPwCheckBlockSize = 256;
inline constexpr uint32_t kOffPwCheckCRC = 260; // uint32

// Lock header: int16 own size, then zero bytes used only as lock targets.
inline constexpr uint32_t kLockHeaderSize = 20;
inline constexpr uint32_t kOffLockDatabaseTables = 3;  // database-tables lock byte
inline constexpr uint32_t kOffLockAllocation = 4;      // allocation lock byte
// The lock header must at least reach the two lock bytes.
inline constexpr uint32_t kMinLockHeaderSize = 5;
inline constexpr uint32_t kMaxLockHeaderSize = 4096;

inline constexpr uint32_t kObjectIDSize = 4;  // `NextObjectID`, int32

// Where the database is searched for when it does not start at offset 0.
inline constexpr uint32_t kLocateWindow = 10000;

}  // namespace qdrfile

// Decoded main header.
struct TQdrMainHeader {
    std::string Signature;
    int16_t HeaderSize = int16_t(qdrfile::kMainHeaderSize);
    double Version = qdrfile::kVersion;
    uint16_t PageSize = qdrfile::kDefaultPageSize;
    uint16_t ExtentPageCount = qdrfile::kDefaultExtentPageCount;
    int32_t TotalPageCount = 0;
    int32_t LastUsedPageNo = -1;
    int32_t CommitCounter = 0;
    uint8_t FileState = qdrfile::kFileStateConsistent;
    uint8_t EncryptionFlag = 0;

    // `buf` holds kMainHeaderSize bytes.
    void Read(const uint8_t* buf);
    void Write(uint8_t* buf) const;
};

}  // namespace traxel
