// Several real processes changing one table of a multi-user database: one
// updates records, one deletes records while a third inserts. Every change
// rereads the counters under the table's write lock, so afterwards the
// counters count exactly what the table holds (none went backwards), the
// auto-increment counter is above every value used, and every tree is whole.
// Also: a database that another process holds in single-user mode is
// read-only here for every write path, and a file system whose byte-range
// locks fail (rather than conflict) is used as if nobody else were at work.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "qdr/dataset/QdrTableIntegrity.h"
#include "qdr/file/QdrTestDb.h"
#include "qdr/multiuser/ChildProcess.h"
#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrLocalCursor.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/errors/EQdrEngineError.h"
#include "qdr/dataset/QdrFieldValues.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

constexpr int kInitialRecords = 40;
constexpr int kInsertedRecords = 30;
// A child that hangs is ended by the system after this many seconds, so a
// test never waits for ever.
constexpr unsigned kChildTimeLimit = 60;

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child's count travels as decimal digits closed by '.'.
void SendCount(const qdrtest::ChildProcess::Channel& ch, int n) {
    for (char c : std::to_string(n)) ch.Send(c);
    ch.Send('.');
}

int ReceiveCount(qdrtest::ChildProcess& child) {
    std::string digits;
    for (char c = child.Receive(); c >= '0' && c <= '9'; c = child.Receive()) digits += c;
    return digits.empty() ? -1 : std::stoi(digits);
}

class TQdrLocalCursorProcesses : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.File("shared.qdb");

    // Opens the database in this process (multi-user unless told otherwise)
    // and runs work with a cursor on the customer table.
    template <typename Work>
    static int WithCursor(const std::string& path, const std::string& name, Work&& work, bool multiUser = true) {
        TQdrDatabase db;
        db.SetDatabaseName(name);
        db.SetDatabaseFileName(path);
        db.MultiUser = multiUser;
        db.Open();
        int result = 0;
        {
            TQdrLocalCursor cursor(db, "Kunden", false, false);
            cursor.Open();
            result = work(cursor);
            cursor.Close();
        }
        db.Close();
        return result;
    }

    static void Set(TQdrLocalCursor& cursor, const char* field, const Variant& v) {
        int i = cursor.Fields().FindByName(field);
        StoreFieldValue(cursor.Fields()[i], i, v, cursor.Buffer(), cursor.Blobs());
    }

    static int64_t NrOf(TQdrLocalCursor& cursor) {
        int i = cursor.Fields().FindByName("Nr");
        return EngineValueOf(cursor.Fields()[i], i, cursor.Buffer()).AsInt64();
    }

    static int Insert(TQdrLocalCursor& cursor, const std::string& name) {
        cursor.InitRecord();
        Set(cursor, "Name", Variant(name));
        Set(cursor, "Notiz", Variant("Notiz von " + name));
        return cursor.Post(true);
    }
};

TEST_F(TQdrLocalCursorProcesses, UpdatesDeletesAndInsertsKeepCountersAndTrees) {
    ::qdrtest::CreateDatabaseWithTables(path, {::qdrtest::CustomerTable()});
    WithCursor(path, "mp_setup", [](TQdrLocalCursor& c) {
        for (int i = 0; i < kInitialRecords; ++i) EXPECT_EQ(Insert(c, "Kunde " + std::to_string(i)), 0);
        return 0;
    });

    qdrtest::ChildProcess updater([&](const qdrtest::ChildProcess::Channel& ch) {
        ::alarm(kChildTimeLimit);
        ch.Receive();
        int updated = WithCursor(path, "mp_update", [](TQdrLocalCursor& c) {
            int n = 0;
            for (bool ok = c.Navigate(TQdrNavigateRequest::nrFirst); ok; ok = c.Navigate(TQdrNavigateRequest::nrNext)) {
                if (NrOf(c) % 3 != 0) continue;
                // Another process may have changed or deleted the record
                // since it was read: such a record is left alone.
                if (c.Edit() != 0) continue;
                Set(c, "Vorname", Variant("geändert"));
                Set(c, "Notiz", Variant(std::string(4200, 'u')));
                if (c.Post(false) == 0)
                    ++n;
                else
                    c.Cancel(false);
            }
            return n;
        });
        SendCount(ch, updated);
        return 0;
    });
    qdrtest::ChildProcess deleter([&](const qdrtest::ChildProcess::Channel& ch) {
        ::alarm(kChildTimeLimit);
        ch.Receive();
        int deleted = WithCursor(path, "mp_delete", [](TQdrLocalCursor& c) {
            int n = 0;
            for (bool ok = c.Navigate(TQdrNavigateRequest::nrFirst); ok; ok = c.Navigate(TQdrNavigateRequest::nrNext))
                if (NrOf(c) % 4 == 0 && c.Delete() == 0) ++n;
            return n;
        });
        SendCount(ch, deleted);
        return 0;
    });
    qdrtest::ChildProcess inserter([&](const qdrtest::ChildProcess::Channel& ch) {
        ::alarm(kChildTimeLimit);
        ch.Receive();
        int inserted = WithCursor(path, "mp_insert", [](TQdrLocalCursor& c) {
            int n = 0;
            for (int i = 0; i < kInsertedRecords; ++i) n += Insert(c, "Neu " + std::to_string(i)) == 0;
            return n;
        });
        SendCount(ch, inserted);
        return 0;
    });
    for (auto* child : {&updater, &deleter, &inserter}) child->Send('g');
    const int updated = ReceiveCount(updater);
    const int deleted = ReceiveCount(deleter);
    const int inserted = ReceiveCount(inserter);
    EXPECT_EQ(updater.Wait(), 0);
    EXPECT_EQ(deleter.Wait(), 0);
    EXPECT_EQ(inserter.Wait(), 0);
    ASSERT_EQ(inserted, kInsertedRecords);
    ASSERT_GT(deleted, 0);
    ASSERT_GE(updated, 0);

    const qdrtest::TableIntegrity t = qdrtest::CheckTableIntegrity(path, "Kunden");
    EXPECT_EQ(t.CounterRecords, kInitialRecords + inserted - deleted);
    // Every change counted once: no process wrote back a stale counter.
    EXPECT_EQ(t.ChangeCounter, kInitialRecords + inserted + updated + deleted);
    int64_t highest = 0;
    for (const std::string& row : t.Rows) highest = std::max<int64_t>(highest, std::stoll(row.substr(0, row.find('|'))));
    ASSERT_FALSE(t.Autoinc.empty());
    EXPECT_EQ(t.Autoinc[0], kInitialRecords + kInsertedRecords);
    EXPECT_GE(t.Autoinc[0], highest);
    // The file as a whole is still what the engine can read.
    EXPECT_NO_THROW(WithCursor(path, "mp_after", [](TQdrLocalCursor& c) {
        EXPECT_EQ(Insert(c, "danach"), 0);
        return 0;
    }));
}

TEST_F(TQdrLocalCursorProcesses, SingleUserHolderElsewhereMakesEveryWritePathReadOnly) {
    ::qdrtest::CreateDatabaseWithTables(path, {::qdrtest::CustomerTable()});
    WithCursor(path, "ro_setup", [](TQdrLocalCursor& c) { return Insert(c, "Anna"); });
    qdrtest::ChildProcess holder([&](const qdrtest::ChildProcess::Channel& ch) {
        ::alarm(kChildTimeLimit);
        TQdrDatabase db;
        db.SetDatabaseName("ro_holder");
        db.SetDatabaseFileName(path);
        db.Open();  // single-user: holds every session byte
        ch.Send(db.ReadOnly ? 'r' : 'w');
        ch.Receive();
        db.Close();
        return 0;
    });
    ASSERT_EQ(holder.Receive(), 'w');
    const std::string before = ReadFileBytes(path);
    {
        TQdrDatabase db;
        db.SetDatabaseName("ro_here");
        db.SetDatabaseFileName(path);
        db.Open();
        EXPECT_TRUE(db.ReadOnly);
        auto sqlFails = [](const std::string& sql) {
            TQdrQuery q;
            q.SetDatabaseName("ro_here");
            q.SetSQLText(sql);
            EXPECT_THROW(q.Execute(), std::exception) << sql;
        };
        for (const char* sql : {"INSERT INTO Kunden (Name) VALUES ('Beat')", "CREATE TABLE Neu (a INTEGER)",
                                "DROP TABLE Kunden", "CREATE INDEX IxVor ON Kunden (Vorname)",
                                "ALTER TABLE Kunden ADD (Ort VARCHAR(20))", "TRUNCATE TABLE Kunden",
                                "RENAME TABLE Kunden TO Alt"})
            sqlFails(sql);
        TQdrTable t;
        t.SetDatabaseName("ro_here");
        t.SetTableName("Kunden");
        EXPECT_THROW(t.EmptyTable(), std::exception);
        t.Open();
        EXPECT_THROW(t.Append(), std::exception);
        EXPECT_THROW(t.Edit(), std::exception);
        EXPECT_THROW(t.Delete(), std::exception);
        t.Close();
        db.Close();
    }
    EXPECT_EQ(ReadFileBytes(path), before) << "a read-only database was written";
    holder.Send('q');
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_EQ(qdrtest::CheckTableIntegrity(path, "Kunden").Rows.size(), 1u);
}

TEST_F(TQdrLocalCursorProcesses, LockCallsThatFailRatherThanConflictCountAsTaken) {
    ::qdrtest::CreateDatabaseWithTables(path, {::qdrtest::CustomerTable()});
    // A failing lock must not be waited for: short waits turn a regression
    // into a quick "Database is locked" instead of a long wait.
    qdrtest::ShortLockWaits shortWaits;
    SetIoFaultHook([](IoOp op, const std::string&) {
        if (op == IoOp::Lock) throw EInOutError("byte-range locks are not supported here", ENOLCK);
    });
    int posted = 0;
    try {
        posted = WithCursor(path, "nolocks", [](TQdrLocalCursor& c) {
            int n = 0;
            for (int i = 0; i < 5; ++i) n += Insert(c, "Kunde " + std::to_string(i)) == 0;
            return n;
        });
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    SetIoFaultHook(nullptr);
    EXPECT_EQ(posted, 5);
    EXPECT_EQ(qdrtest::CheckTableIntegrity(path, "Kunden").CounterRecords, 5);
}

}  // namespace
}  // namespace traxel
