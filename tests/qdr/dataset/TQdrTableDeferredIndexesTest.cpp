// A table's plain indexes set aside for a long run of posts and built after
// it hold exactly what a key per post gives: the same entries in the same
// order, in whole trees. Meanwhile the primary and unique keys are kept and
// checked, and the file is whole at every commit (an index not built is one
// a reader passes over), also when it is closed before the build. A build
// that fails leaves the indexes not built, and after a read failure it can
// be run again.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/dataset/QdrTableIntegrity.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

const char* const kTable = "Adressen";

// Three plain indexes (one over a name longer than the indexed length,
// with letter case ignored; one whose keys come in order), a unique one
// and the primary key.
::qdrtest::Table AddressTable() {
    return {kTable,
            {{"Nr", "AUTOINC"},
             {"Name", "VARCHAR", 60, true},
             {"Ort", "VARCHAR", 30},
             {"Kennung", "VARCHAR", 12},
             {"Lfd", "INTEGER"}},
            {{"C_PK$Nr", "Nr", true},
             {"UKennung", "Kennung", false, true},
             {"AdrName", "Name;Ort", false, false, "Name;Ort"},
             {"AdrOrt", "Ort"},
             {"AdrLfd", "Lfd"}}};
}

// Names share a prefix longer than the indexed length, so their full values
// decide; places repeat in two letter cases, and some are null.
void PostRecord(TQdrTable& t, int i) {
    static const char* places[] = {"Berlin", "berlin", "M\xC3\xBCnchen", "K\xC3\xB6ln", nullptr};
    t.Append();
    t.FieldByName("Name").SetAsString("Gesellschaft fuer Datenverarbeitung " + std::string(1, char('A' + (i * 7919) % 26)) +
                                      std::to_string(i % 97));
    if (const char* place = places[(i * 31) % 5]) t.FieldByName("Ort").SetAsString(place);
    t.FieldByName("Kennung").SetAsString("K" + std::to_string(i));
    t.FieldByName("Lfd").SetAsInteger(i);
    t.Post();
}

class Database {
public:
    Database(const std::string& path, bool multiUser) {
        db_.SetDatabaseName("Deferred");
        db_.SetDatabaseFileName(path);
        db_.MultiUser = multiUser;
        db_.Open();
        table_.SetDatabaseName("Deferred");
        table_.SetTableName(kTable);
        table_.Open();
        data_ = db_.DiskData().AcquireTable(kTable);
    }
    ~Database() {
        table_.Close();
        db_.Close();
    }
    TQdrTable& Table() { return table_; }
    TQdrDiskTableData& Data() { return *data_; }
    int32_t Session() { return db_.SessionID(); }
    // Posts records [from, to) in batches of 250, as the conversion does.
    void Post(int from, int to) {
        for (int i = from; i < to; ++i) {
            if ((i - from) % 250 == 0) table_.BeginBatch();
            PostRecord(table_, i);
            if ((i - from) % 250 == 249 || i + 1 == to) table_.CommitBatch();
        }
    }

private:
    TQdrDatabase db_;
    TQdrTable table_;
    std::shared_ptr<TQdrDiskTableData> data_;  // the table object the cursor uses
};

// Each built index of the closed file: the records' numbers in its order.
// The trees are checked on the way.
std::map<std::string, std::vector<int32_t>> IndexOrders(const std::string& path) {
    std::map<std::string, std::vector<int32_t>> out;
    TQdrDiskDatabaseData db;
    TQdrDatabaseOpenParams params;
    params.FileName = path;
    params.ReadOnly = true;
    db.OpenDatabase(params);
    const int32_t s = db.ConnectSession();
    {
        auto t = db.AcquireTable(kTable);
        t->OpenTable(s, false);
        TQdrDiskRecordManager& records = t->RecordManager();
        const int32_t nrOffset = t->FieldDefs()[0].MemorySlotOffset;
        Bytes image(size_t(t->FieldDefs().MemoryRecordSize()));
        for (int i = 0; i < t->IndexDefs().Count(); ++i) {
            TQdrIndexDef& def = t->IndexDefs()[i];
            if (def.RootPage < 0) continue;
            TQdrBTreeRecordIndex index(db.PageManager(), def, t->FieldDefs(), TQdrBTreeRecordIndex::ReaderOf(records));
            CheckBTree(s, index.Tree());
            std::vector<int32_t>& order = out[def.Name];
            TQdrKeyPath path;
            for (bool ok = index.First(s, path); ok; ok = index.Next(s, path)) {
                EXPECT_TRUE(records.ReadRecord(s, index.RecordIDAt(s, path), image.data()));
                order.push_back(le::getI32(image.data() + nrOffset));
            }
        }
        t->CloseTable(s);
    }
    db.DisconnectSession(s);
    db.CloseDatabase();
    return out;
}

class TQdrTableDeferredIndexes : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        reference_ = dir_.File("reference.qdr");
        deferred_ = dir_.File("deferred.qdr");
        ::qdrtest::CreateDatabaseWithTables(reference_, {AddressTable()});
        ::qdrtest::CreateDatabaseWithTables(deferred_, {AddressTable()});
    }
    // The same records with a key per post.
    void WriteReference(int count) {
        Database db(reference_, GetParam());
        db.Post(0, count);
    }
    TempDir dir_;
    std::string reference_, deferred_;
};

TEST_P(TQdrTableDeferredIndexes, IndexesBuiltAfterThePostsHoldWhatKeysPerPostGive) {
    constexpr int kRecords = 3000;
    WriteReference(kRecords);
    {
        Database db(deferred_, GetParam());
        EXPECT_EQ(db.Table().DeferPlainIndexes(), 3);
        EXPECT_EQ(db.Data().DeferredIndexCount(), 3);
        EXPECT_EQ(db.Table().DeferPlainIndexes(), 0) << "nothing left to set aside";
        db.Post(0, kRecords / 2);
        // The unique key is kept while the plain ones wait.
        db.Table().Append();
        db.Table().FieldByName("Name").SetAsString("Doppelt");
        db.Table().FieldByName("Kennung").SetAsString("K7");
        EXPECT_THROW(db.Table().Post(), Exception);
        db.Table().Cancel();
    }
    // Closed before the build: whole, with the plain indexes not built.
    const qdrtest::TableIntegrity half = qdrtest::CheckTableIntegrity(deferred_, kTable);
    EXPECT_EQ(half.Rows.size(), size_t(kRecords / 2));
    EXPECT_EQ(IndexOrders(deferred_).size(), 2u);
    {
        Database db(deferred_, GetParam());
        EXPECT_EQ(db.Data().DeferredIndexCount(), 3);
        db.Post(kRecords / 2, kRecords);
        // A few pages per commit: the build commits many times on its way.
        db.Data().BuildDeferredIndexes(db.Session(), 8);
        EXPECT_EQ(db.Data().DeferredIndexCount(), 0);
        EXPECT_EQ(db.Data().RecordIndexes().size(), 5u);
        // Posts after the build go into every index again.
        db.Post(kRecords, kRecords + 10);
    }
    {
        Database db(reference_, GetParam());
        db.Post(kRecords, kRecords + 10);
    }
    const auto expected = IndexOrders(reference_);
    ASSERT_EQ(expected.size(), 5u);
    EXPECT_EQ(IndexOrders(deferred_), expected);
    EXPECT_EQ(qdrtest::CheckTableIntegrity(deferred_, kTable).Rows, qdrtest::CheckTableIntegrity(reference_, kTable).Rows);
}

// Fails the database file's reads or writes after the first `after` ones.
// The hook is copied for each call: the count lives here.
class FileFault {
public:
    FileFault(const std::string& path, IoOp op, int after) {
        SetIoFaultHook([this, path, op, after](IoOp o, const std::string& p) {
            if (o != op || p != path) return;
            if (++count_ > after) throw EInOutError("injected failure on " + p, op == IoOp::Write ? ENOSPC : EIO);
        });
    }
    ~FileFault() { SetIoFaultHook(nullptr); }
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;

private:
    int count_ = 0;
};

TEST_P(TQdrTableDeferredIndexes, ABuildThatFailsLeavesTheIndexesNotBuiltAndRunsAgain) {
    constexpr int kRecords = 1200;
    WriteReference(kRecords);
    const struct {
        const char* name;
        IoOp op;
        int after;
    } cases[] = {
        {"read fault in the scan", IoOp::Read, 5},
        {"write fault after commits", IoOp::Write, 12},
    };
    for (const auto& c : cases) {
        ::qdrtest::CreateDatabaseWithTables(deferred_, {AddressTable()});
        {
            Database db(deferred_, GetParam());
            ASSERT_EQ(db.Table().DeferPlainIndexes(), 3);
            db.Post(0, kRecords);
        }
        const int32_t usedBefore = qdrtest::CheckTableIntegrity(deferred_, kTable).UsedPages;
        {
            Database db(deferred_, GetParam());
            {
                FileFault fault(deferred_, c.op, c.after);
                EXPECT_THROW(db.Data().BuildDeferredIndexes(db.Session(), 8), Exception) << c.name;
            }
            EXPECT_EQ(db.Data().DeferredIndexCount(), 3) << c.name;
        }
        // Every record is there, and the indexes that are built agree.
        const qdrtest::TableIntegrity after = qdrtest::CheckTableIntegrity(deferred_, kTable);
        EXPECT_EQ(after.Rows.size(), size_t(kRecords)) << c.name;
        EXPECT_EQ(IndexOrders(deferred_).size(), 2u) << c.name;
        // A read failure is taken back without leaving a page behind. A
        // failed write ends what that open of the file may commit, and may
        // leave map bits of its last commit past the header's last used
        // page; a new open builds all the same.
        if (c.op == IoOp::Read) {
            EXPECT_EQ(after.UsedPages, usedBefore) << c.name;
        }
        {
            Database db(deferred_, GetParam());
            EXPECT_EQ(db.Data().DeferredIndexCount(), 3) << c.name;
            db.Table().BuildDeferredIndexes();
        }
        EXPECT_EQ(IndexOrders(deferred_), IndexOrders(reference_)) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Users, TQdrTableDeferredIndexes, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "MultiUser" : "SingleUser"; });

}  // namespace
}  // namespace traxel
