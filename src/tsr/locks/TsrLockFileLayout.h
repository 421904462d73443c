#pragma once
// Byte layout of a table's lock file (".net"): a 26-byte header and one
// 56-byte slot per connection. All integers little-endian.
#include <cstdint>

namespace traxel::lockfile {

constexpr uint32_t kMagic = 0x834BCF55;
constexpr uint16_t kVersion = 5;

constexpr int kOffMagic = 0;
constexpr int kOffVersion = 4;
constexpr int kOffModCounter = 6;      // 8 bytes: raised each time a write lock is released
constexpr int kOffIndexCount = 14;
constexpr int kOffLockState = 16;      // read locks held, -1 while written, 0 free
constexpr int kOffWaiting = 18;
constexpr int kOffUpgradeWaiting = 20;
constexpr int kOffSlotCount = 22;
constexpr int kOffRegistered = 24;
constexpr int kHeaderSize = 26;

constexpr int kSlotSize = 56;
constexpr int kSlotOffId = 0;
constexpr int kSlotOffSecondId = 4;
constexpr int kSlotOffName = 8;        // length byte and up to 40 characters
constexpr int kSlotNameMax = 40;
constexpr int kSlotOffTableLock = 49;  // 0 none, 1 read, 2 write
constexpr int kSlotOffWaitLock = 50;
constexpr int kSlotOffRecordLock = 51;
constexpr int kSlotOffLiveness = 55;   // locked by its owner while connected
constexpr int kSlotClearedBytes = 55;  // a freed slot: everything but the liveness byte zeroed
constexpr uint8_t kLivenessMark = 255;

// Every change of the lock file happens under a byte-range lock on 0..3.
constexpr int kFileLockOffset = 0;
constexpr int kFileLockLength = 4;

// Move file: records of (new number, old number).
constexpr int kMoveRecordSize = 8;

constexpr int64_t SlotOffset(int slot) { return kHeaderSize + int64_t(kSlotSize) * slot; }

}  // namespace traxel::lockfile
