#pragma once
// The active sessions file: N bytes, N = the maximum number of connections.
// A connected session holds a byte-range lock on its byte; the byte's
// position is its session number. The bytes themselves are never written.
#include <cstdint>

#include "qdr/multiuser/TQdrInternalDBDirectAccessFile.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {
inline constexpr int32_t kDefaultMaxConnections = 500;

class TQdrActiveSessionsFile : public TQdrInternalDBDirectAccessFile {
public:
    explicit TQdrActiveSessionsFile(TQdrDiskPageManager& pages);

    // Creates the file with one byte per connection; returns its start page.
    int32_t Create(int32_t maxConnections) { return TQdrInternalDBDirectAccessFile::Create(maxConnections); }
    int32_t MaxConnections() const { return GetSize(); }

    // Multi-user: takes the first free session byte; raises
    // "Cannot connect session. Maximum connections quantity exceeded or
    // database is open in single-user mode" when none is free.
    int32_t ConnectSession();
    void DisconnectSession(int32_t sessionNo);
    // Single-user opening: locks every byte when none is locked (true);
    // false when any session is connected elsewhere.
    bool LockAllSessions();
    void UnlockAllSessions();

private:
    void TakeMutex(const qdrerr::TQdrError& locked);
    void ReleaseMutex(const qdrerr::TQdrError& notUnlocked);
    bool allLocked_ = false;
};

}  // namespace traxel
