#pragma once
// Sessions: a process-wide list, created with one session named "Default"
// (the default session). A session holds the databases that belong to it
// and a lock that every database operation of the session takes.
#include <memory>
#include <string>
#include <vector>

#include "platform/TCriticalSection.h"

namespace traxel {

class TQdrDatabase;

class TQdrSession {
public:
    explicit TQdrSession(std::string name) : SessionName(std::move(name)) {}

    std::string SessionName;
    bool Active = false;
    bool AutoSessionName = false;
    bool KeepConnections = true;

    // Databases of the session, in the order they joined.
    const std::vector<TQdrDatabase*>& Databases() const { return databases_; }
    void AddDatabase(TQdrDatabase* db);
    void RemoveDatabase(TQdrDatabase* db);
    // Letter case ignored; null when none has that name.
    TQdrDatabase* FindDatabase(const std::string& databaseName) const;
    TCriticalSection& Lock() { return lock_; }

private:
    std::vector<TQdrDatabase*> databases_;
    TCriticalSection lock_;
};

// The session of that name (letter case ignored; empty = the default
// session); an unknown name raises native error 20002.
TQdrSession& QdrSessionByName(const std::string& name);
TQdrSession& QdrDefaultSession();
// Adds a session to the process list ("Duplicate session name '%s'",
// "Session name missing").
TQdrSession& AddQdrSession(const std::string& name);

}  // namespace traxel
