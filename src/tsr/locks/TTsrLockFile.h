#pragma once
// Coordination of the connections that use one table at the same time,
// through two files beside the database: the lock file (".net") lists the
// connections with their table and record locks, the move file (".mov")
// logs records that deletions moved to another number.
//
// Every change of the lock file happens under a byte-range lock on its
// bytes 0..3. Each connection keeps a byte-range lock on the liveness byte
// of its own slot while it lives: a slot whose liveness byte can be locked
// by somebody else belongs to a process that has gone, and is freed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/OsFile.h"

namespace traxel {

// Identity of an engine session towards lock files.
struct TTsrConnection {
    int32_t Id = 0;    // random, non-zero, 31 bits
    std::string Name;  // shown to other users

    // A new identity: a random id and, for an empty name, "Conn" and a
    // random number 1..999.
    static TTsrConnection MakeNew(const std::string& name = {});
};

// One registered connection, for display.
struct TTsrLockUser {
    int Slot = 0;
    int32_t Id = 0;
    std::string Name;
    int TableLock = 0;
    int WaitLock = 0;
    int32_t RecordLock = 0;
};

class TTsrLockFile {
public:
    enum LockKind { LockNone = 0, LockRead = 1, LockWrite = 2 };

    explicit TTsrLockFile(TTsrConnection connection, bool alternativeNames = false);
    ~TTsrLockFile();
    TTsrLockFile(const TTsrLockFile&) = delete;
    TTsrLockFile& operator=(const TTsrLockFile&) = delete;

    // Base names: single-file database "<db without extension>!<table>" in
    // the database's folder; directory database "<folder>/<table>".
    static std::string BaseNameForSingleFile(const std::string& databaseFile, const std::string& tableName);
    static std::string BaseNameForDirectory(const std::string& folder, const std::string& tableName);

    void Register(const std::string& baseName);
    void Unregister();
    bool IsRegistered() const { return ownSlot_ >= 0; }

    // Acquires the read (1) or write (2) lock; an upgrade from read to write
    // keeps the read lock until the write lock is granted. With wait, tries
    // for up to 4000 rounds of 5 ms. False when not granted.
    bool AcquireTableLock(int held, int wanted, bool wait);
    // Rounds of 5 ms that a waiting AcquireTableLock tries (4000 by default).
    void SetTableLockRounds(int rounds) { tableLockRounds_ = rounds > 0 ? rounds : 1; }
    int TableLockRounds() const { return tableLockRounds_; }
    // Connections that waited for a table lock when the file was last read.
    int WaitingCount() const { return header_.Waiting; }
    // Releases `held`, or lowers it to `newKind` (write to read without a gap).
    void ReleaseTableLock(int held, int newKind);
    int HeldKind() const { return held_; }

    bool AcquireRecordLock(int32_t record);
    void ReleaseRecordLock();
    void RenumberRecordLocks(int32_t oldNumber, int32_t newNumber);

    // Whether the modification counter moved past the snapshot; TakeSnapshot
    // adopts the current counter.
    bool TableChanged();
    void TakeSnapshot();
    uint64_t ModificationCounter();

    void LogMove(int32_t oldNumber, int32_t newNumber);
    bool NextMove(int32_t& newNumber, int32_t& oldNumber);

    void SetIndexCount(int count);
    int IndexCount();
    std::vector<TTsrLockUser> Users();

    // Frees the slots of connections whose process has gone. True when one
    // was freed.
    bool RemoveDeadConnections();
    // Run when a dead connection's slot was freed (the table's recovery of
    // changes the dead connection left unfinished).
    void SetRecoveryHandler(std::function<void()> handler) { recovery_ = std::move(handler); }

    const std::string& LockFileName() const { return lockPath_; }
    const std::string& MoveFileName() const { return movePath_; }
    int OwnSlot() const { return ownSlot_; }

private:
    struct Header {
        uint32_t Magic = 0;
        uint16_t Version = 0;
        uint64_t ModCounter = 0;
        int16_t IndexCount = 0;
        int16_t LockState = 0;
        int16_t Waiting = 0;
        int16_t UpgradeWaiting = 0;
        int16_t SlotCount = 0;
        int16_t Registered = 0;
    };
    struct Slot {
        int32_t Id = 0;
        int32_t SecondId = 0;
        std::string Name;
        uint8_t TableLock = 0;
        uint8_t WaitLock = 0;
        int32_t RecordLock = 0;
        bool Used() const { return Id != 0 || SecondId != 0; }
    };
    class FileLockGuard;

    void TakeFileLock();
    void ReleaseFileLock();
    void ReadHeader();
    void WriteHeader();
    Slot ReadSlot(int index);
    void WriteSlot(int index, const Slot& slot);
    void ClearSlot(int index);
    bool TryGrant(int held, int wanted);
    void CreateLockFile();
    void OpenLockFile();
    void OpenMoveFile();
    void CloseFiles();
    [[noreturn]] void RaiseIo(int16_t reason, const std::string& path);

    TTsrConnection connection_;
    bool alternative_;
    std::string lockPath_;
    std::string movePath_;
    OsFile lock_;
    OsFile move_;
    Header header_;
    Slot own_;
    int ownSlot_ = -1;
    int held_ = LockNone;
    uint64_t snapshot_ = 0;
    int64_t movePos_ = 0;
    int fileLockDepth_ = 0;
    int recordLockDepth_ = 0;
    int tableLockRounds_;
    std::function<void()> recovery_;
};

}  // namespace traxel
