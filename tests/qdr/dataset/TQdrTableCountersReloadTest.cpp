// The table counters a post starts from: a process that appends record after
// record keeps its own committed counters, but must still see the values
// another process committed in between and must hand out again an
// auto-increment value taken by a post that failed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdr/multiuser/ChildProcess.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/errors/EQdrEngineError.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

void OpenDb(TQdrDatabase& db, const std::string& name, const std::string& path) {
    db.SetDatabaseName(name);
    db.SetDatabaseFileName(path);
    db.MultiUser = true;
    db.Open();
}

void Append(TQdrTable& t, const std::string& code) {
    t.Append();
    t.FieldByName("Code").SetValue(code);
    t.Post();
}

std::vector<int64_t> Numbers(TQdrTable& t) {
    std::vector<int64_t> nr;
    for (t.First(); !t.Eof(); t.Next()) nr.push_back(t.FieldByName("Nr").Value().AsInteger());
    return nr;
}

class TQdrTableCountersReload : public ::testing::Test {
protected:
    void SetUp() override {
        TQdrDatabase db;
        db.SetDatabaseName("countersetup");
        db.SetDatabaseFileName(path_);
        db.MaxConnections = 10;
        db.MultiUser = true;
        db.CreateDatabase();
        TQdrQuery q;
        q.SetDatabaseName("countersetup");
        q.SetSQLText("CREATE TABLE T (Nr AUTOINC, Code VARCHAR(10), PRIMARY KEY (Nr), UNIQUE INDEX uCode (Code));");
        q.Execute();
    }
    TempDir dir_;
    std::string path_ = dir_.File("counters.qdb");
};

TEST_F(TQdrTableCountersReload, ValuesCommittedByAnotherProcessBetweenPostsAreSeen) {
    // The child opens the file on its own (its own handle and locks) and
    // appends between the parent's posts.
    std::string path = path_;
    qdrtest::ChildProcess child([path](const qdrtest::ChildProcess::Channel& ch) {
        if (ch.Receive() != 'g') return 2;
        {
            TQdrDatabase db;
            OpenDb(db, "counterchild", path);
            TQdrTable t;
            t.SetDatabaseName("counterchild");
            t.SetTableName("T");
            t.Open();
            Append(t, "child1");
            Append(t, "child2");
        }
        ch.Send('d');
        return 0;
    });
    TQdrDatabase db;
    OpenDb(db, "counterparent", path_);
    TQdrTable t;
    t.SetDatabaseName("counterparent");
    t.SetTableName("T");
    t.Open();
    Append(t, "a");
    Append(t, "b");
    child.Send('g');
    ASSERT_EQ(child.Receive(), 'd');
    ASSERT_EQ(child.Wait(), 0);
    // Without rereading the counters the parent would give 3 again and fail
    // on the primary key.
    Append(t, "c");
    Append(t, "d");
    EXPECT_EQ(Numbers(t), (std::vector<int64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t.RecordCount(), 6);
}

TEST_F(TQdrTableCountersReload, PagesKeptAfterOwnCommitsAreCheckedAfterAnotherProcessCommitted) {
    // A cache of a few pages is full at once, so every page the parent
    // writes is kept in place of older ones; the child then writes into the
    // same record page and index pages.
    std::string path = path_;
    qdrtest::ChildProcess child([path](const qdrtest::ChildProcess::Channel& ch) {
        for (char round = '1'; round <= '3'; ++round) {
            if (ch.Receive() != round) return 2;
            TQdrDatabase db;
            OpenDb(db, std::string("keptchild") + round, path);
            TQdrTable t;
            t.SetDatabaseName(std::string("keptchild") + round);
            t.SetTableName("T");
            t.Open();
            Append(t, std::string("child") + round);
            ch.Send('d');
        }
        return 0;
    });
    TQdrDatabase db;
    OpenDb(db, "keptparent", path_);
    db.DiskData().PageManager().SetCacheCapacity(4);
    TQdrTable t;
    t.SetDatabaseName("keptparent");
    t.SetTableName("T");
    t.Open();
    std::vector<std::string> expected;
    for (char round = '1'; round <= '3'; ++round) {
        for (int i = 0; i < 3; ++i) {
            std::string code = std::string("p") + round + char('a' + i);
            Append(t, code);
            expected.push_back(code);
        }
        child.Send(round);
        ASSERT_EQ(child.Receive(), 'd');
        expected.push_back(std::string("child") + round);
    }
    ASSERT_EQ(child.Wait(), 0);
    Append(t, "last");
    expected.push_back("last");
    std::vector<std::string> codes;
    for (t.First(); !t.Eof(); t.Next()) codes.push_back(t.FieldByName("Code").Value().AsString());
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(Numbers(t).back(), int64_t(expected.size()));
    EXPECT_EQ(t.RecordCount(), int64_t(expected.size()));
}

TEST_F(TQdrTableCountersReload, ValueOfAFailedPostIsGivenAgain) {
    TQdrDatabase db;
    OpenDb(db, "counterfail", path_);
    TQdrTable t;
    t.SetDatabaseName("counterfail");
    t.SetTableName("T");
    t.Open();
    Append(t, "a");
    Append(t, "b");
    // The duplicate code fails after the auto-increment value 3 was taken.
    t.Append();
    t.FieldByName("Code").SetValue(std::string("a"));
    EXPECT_THROW(t.Post(), EQdrEngineError);
    t.Cancel();
    Append(t, "c");
    EXPECT_EQ(Numbers(t), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(t.RecordCount(), 3);
    // Closing and reopening reads what was committed.
    t.Close();
    db.Close();
    TQdrDatabase again;
    OpenDb(again, "counterfail2", path_);
    TQdrTable t2;
    t2.SetDatabaseName("counterfail2");
    t2.SetTableName("T");
    t2.Open();
    Append(t2, "d");
    EXPECT_EQ(Numbers(t2), (std::vector<int64_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace traxel
