/*
 * Keeps the process's list of sessions and, in each session, the list of its databases. The
 * session list is built on first use with the default session at its front, and its mutex is held
 * during every lookup and addition. Each session is a separate heap object, so references handed
 * out stay valid when the list grows. Databases are plain pointers that the session does not own,
 * so one must be removed before it is destroyed.
 */
#include "qdr/dataset/TQdrSession.h"

#include <algorithm>
#include <mutex>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

constexpr char kDefaultSessionName[] = "Default";

// The process-wide list; the first session in it is the default one.
struct SessionList {
    std::mutex mutex;
    std::vector<std::unique_ptr<TQdrSession>> sessions;
    SessionList() { sessions.push_back(std::make_unique<TQdrSession>(kDefaultSessionName)); }
};

SessionList& List() {
    // A function-local static is constructed once, even when several threads make the first call
    // together.
    static SessionList list;
    return list;
}

}  // namespace

void TQdrSession::AddDatabase(TQdrDatabase* db) {
    CriticalSectionGuard guard(lock_);
    // A database added twice is listed once and keeps its original place in the order.
    if (std::find(databases_.begin(), databases_.end(), db) == databases_.end()) databases_.push_back(db);
}

void TQdrSession::RemoveDatabase(TQdrDatabase* db) {
    CriticalSectionGuard guard(lock_);
    databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

TQdrDatabase* TQdrSession::FindDatabase(const std::string& databaseName) const {
    // Where two names differ only in letter case, the database that joined first is returned.
    for (TQdrDatabase* db : databases_)
        if (SameText(db->DatabaseName(), databaseName)) return db;
    return nullptr;
}

TQdrSession& QdrDefaultSession() {
    SessionList& list = List();
    std::lock_guard<std::mutex> guard(list.mutex);
    return *list.sessions.front();
}

TQdrSession& QdrSessionByName(const std::string& name) {
    SessionList& list = List();
    std::lock_guard<std::mutex> guard(list.mutex);
    if (name.empty()) return *list.sessions.front();
    for (auto& s : list.sessions)
        if (SameText(s->SessionName, name)) return *s;
    throw EQdrException(qdrerr::kInvalidSessionName, {name});
}

TQdrSession& AddQdrSession(const std::string& name) {
    if (name.empty()) throw EDatabaseError("Session name missing");
    SessionList& list = List();
    std::lock_guard<std::mutex> guard(list.mutex);
    // The duplicate check and the append share one hold of the mutex, so two threads cannot both
    // add the same name. Because letter case is ignored, "DEFAULT" is refused as a duplicate of
    // the built-in session.
    for (auto& s : list.sessions)
        if (SameText(s->SessionName, name)) throw EDatabaseError(FormatMessage1("Duplicate session name '%s'", name));
    list.sessions.push_back(std::make_unique<TQdrSession>(name));
    return *list.sessions.back();
}

}  // namespace traxel
