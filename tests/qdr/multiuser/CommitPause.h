#pragma once
// The choreography of the tests where another process changes the catalogue
// (drops or replaces a table) while this one opens: the child stops inside
// its change at a commit, and the parent lets it finish exactly while one of
// its own opens is taking a lock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/OsFile.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/multiuser/ChildProcess.h"
#include "support/QdrFixtures.h"

namespace traxel::qdrtest {

// In the child: from now on, the first commit stops before its writes, tells
// the parent 'w' and goes on when the parent answers 'g' (any other answer
// ends the child with status 3). The caller clears the hook afterwards.
inline void PauseAtFirstCommit(const ChildProcess::Channel& ch) {
    auto stopped = std::make_shared<bool>(false);
    SetCommitHook([&ch, stopped](int32_t) {
        if (*stopped) return;
        *stopped = true;
        ch.Send('w');
        if (ch.Receive() != 'g') ::_exit(3);
    });
}

// In the parent: the next lock call of this process lets the paused child go
// on ('g') and waits for its 'd', which it sends once its change is done;
// `finished` tells whether that came. The caller clears the hook afterwards.
inline void FinishChildAtNextLock(ChildProcess& child, bool& finished) {
    auto used = std::make_shared<bool>(false);
    SetIoFaultHook([&child, &finished, used](IoOp op, const std::string&) {
        if (op != IoOp::Lock || *used) return;
        *used = true;
        child.Send('g');
        finished = child.Receive() == 'd';
    });
}

// While the child is paused inside its change: the table is still listed on
// disk, and its lock keeps every open of this process out.
inline void ExpectListedButLocked(TQdrDiskDatabaseData& db, int32_t session, const std::string& table) {
    EXPECT_TRUE(db.TableExists(table));
    TQdrDiskTableData t(db, table);
    EXPECT_EQ(::qdrtest::NativeErrorOf([&] { t.OpenTable(session, false); }), qdrerr::kTableLocked.Number);
    EXPECT_FALSE(t.IsOpen());
}

}  // namespace traxel::qdrtest
