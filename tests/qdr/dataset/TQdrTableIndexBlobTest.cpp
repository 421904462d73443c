// Indexes added to and dropped from tables that hold records, DDL through a
// query while a table dataset of the same process is open, memo and BLOB
// values through SQL INSERT and through BLOB streams.
#include <gtest/gtest.h>

#include <string>

#include "platform/CodePage.h"
#include "qdr/dataset/TQdrBLOBStream.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/errors/EQdrEngineError.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/multiuser/ChildProcess.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

using ::qdrtest::NativeErrorOf;

constexpr char kDb[] = "qdindex";

class TQdrTableIndexBlob : public ::testing::Test {
protected:
    void SetUp() override {
        db_.SetDatabaseName(kDb);
        db_.SetDatabaseFileName(dir_.File("index.qdb"));
        db_.MaxConnections = 50;
        db_.MultiUser = true;
        db_.CreateDatabase();
    }
    void Run(const std::string& script) {
        TQdrQuery q;
        q.SetDatabaseName(kDb);
        q.SetSQLText(script);
        q.Execute();
    }
    void OpenTable(TQdrTable& t, const std::string& name) {
        t.SetDatabaseName(kDb);
        t.SetTableName(name);
        t.Open();
    }
    // Records (Nr, Code, Name): Code repeats every `period` records.
    void Fill(const std::string& table, int count, int period) {
        TQdrTable t;
        OpenTable(t, table);
        for (int i = 0; i < count; ++i) {
            t.Append();
            t.FieldByName("Nr").SetValue(int64_t(i));
            t.FieldByName("Code").SetValue(int64_t(i % period));
            t.FieldByName("Name").SetValue(std::string(i % 2 ? "müller " : "MÜLLER ") + std::to_string(count - i));
            t.Post();
        }
    }
    // The table object of the process, and a full check of one index's tree.
    std::shared_ptr<TQdrDiskTableData> Table(const std::string& name) {
        return db_.DiskData().AcquireTable(name);
    }
    int64_t IndexEntries(TQdrDiskTableData& t, const std::string& index) {
        int k = 0;
        for (const auto& def : t.IndexDefs()) {
            if (def.Temporary || def.RootPage < 0) continue;
            if (SameText(def.Name, index))
                return CheckBTree(db_.SessionID(), t.RecordIndexes().at(size_t(k))->Tree()).LeafEntries;
            ++k;
        }
        return -1;
    }
    TempDir dir_;
    TQdrDatabase db_;
};

TEST_F(TQdrTableIndexBlob, AddedIndexHoldsEveryRecordInKeyOrderAndSurvivesReopening) {
    Run("CREATE TABLE T (Nr INTEGER, Code INTEGER, Name VARCHAR(30))");
    Fill("T", 700, 700);
    TQdrTable t;
    OpenTable(t, "T");
    t.AddIndex("ixName", "Name;Nr", "Name", "Nr", {});
    auto table = Table("T");
    EXPECT_EQ(IndexEntries(*table, "ixName"), 700);
    // Walk the index: names in case-insensitive order, equal names by Nr descending.
    auto& index = *table->RecordIndexes().back();
    TQdrKeyPath path;
    std::vector<uint8_t> image(size_t(table->FieldDefs().MemoryRecordSize()));
    std::string last;
    int walked = 0;
    for (bool ok = index.First(db_.SessionID(), path); ok; ok = index.Next(db_.SessionID(), path), ++walked) {
        ASSERT_TRUE(table->RecordManager().ReadRecord(db_.SessionID(), index.RecordIDAt(db_.SessionID(), path),
                                                      image.data()));
        std::string name(reinterpret_cast<const char*>(image.data() + table->FieldDefs()[2].MemorySlotOffset));
        EXPECT_LE(CompareText(last, name), 0) << last << " / " << name;
        last = name;
    }
    EXPECT_EQ(walked, 700);
    // A record posted afterwards reaches the new index too.
    t.Append();
    t.FieldByName("Nr").SetValue(int64_t(5000));
    t.FieldByName("Name").SetValue(std::string("Zeta"));
    t.Post();
    t.Close();
    table.reset();
    db_.Close();
    db_.Open();
    TQdrTable again;
    OpenTable(again, "T");
    auto reopened = Table("T");
    ASSERT_GE(reopened->IndexDefs().FindByName("ixName"), 0);
    EXPECT_EQ(IndexEntries(*reopened, "ixName"), 701);
}

TEST_F(TQdrTableIndexBlob, UniqueIndexOverCollidingRecordsIsRefusedAndTheTableStaysAsItWas) {
    Run("CREATE TABLE T (Nr INTEGER, Code INTEGER, Name VARCHAR(30))");
    Fill("T", 200, 150);
    int32_t pagesBefore = db_.DiskData().PageManager().GetTotalPageCount();
    TQdrTable t;
    t.SetDatabaseName(kDb);
    t.SetTableName("T");
    try {
        t.AddIndex("uCode", "Code", "", "", TQdrIndexOptions{false, true});
        FAIL() << "colliding unique index built";
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 30320);
        EXPECT_NE(std::string(e.what()).find("C_Unique$Code"), std::string::npos) << e.what();
    }
    OpenTable(t, "T");
    auto table = Table("T");
    EXPECT_EQ(table->IndexDefs().Count(), 0);
    EXPECT_EQ(table->ConstraintDefs().Count(), 0);
    EXPECT_EQ(db_.DiskData().PageManager().GetTotalPageCount(), pagesBefore);
    t.Close();
    // A primary key over a column without values is refused as a post would be.
    Run("CREATE TABLE N (Nr INTEGER, Code INTEGER, Name VARCHAR(30)); INSERT INTO N (Nr) VALUES (1)");
    TQdrTable n;
    n.SetDatabaseName(kDb);
    n.SetTableName("N");
    EXPECT_EQ(NativeErrorOf([&] { n.AddIndex("pk", "Code", "", "", TQdrIndexOptions{true, false}); }), 30330);
    // The refused index leaves the table usable: the unique index on Nr is fine.
    n.AddIndex("uNr", "Nr", "", "", TQdrIndexOptions{false, true});
    n.Open();
    EXPECT_EQ(IndexEntries(*Table("N"), "uNr"), 1);
}

TEST_F(TQdrTableIndexBlob, IndexOperationErrors) {
    Run("CREATE TABLE T (Nr INTEGER, Code INTEGER, Name VARCHAR(30), UNIQUE INDEX uNr (Nr))");
    TQdrTable t;
    t.SetDatabaseName(kDb);
    t.SetTableName("T");
    struct Case {
        const char* Name;
        const char* Fields;
        int32_t Error;
    };
    for (const Case& c : {Case{"", "Nr", 20046}, Case{"i", "", 20047}, Case{"i", "Nr;Missing", 20050},
                          Case{"UNR", "Code", 20052}})
        EXPECT_EQ(NativeErrorOf([&] { t.AddIndex(c.Name, c.Fields, "", "", {}); }), c.Error) << c.Name << c.Fields;
    EXPECT_EQ(NativeErrorOf([&] { t.DeleteIndex("nope"); }), 30056);
    db_.StartTransaction();
    EXPECT_EQ(NativeErrorOf([&] { t.AddIndex("", "Code", "", "", {}); }), 20046);
    EXPECT_EQ(NativeErrorOf([&] { t.AddIndex("i", "Code", "", "", {}); }), 20175);
    EXPECT_EQ(NativeErrorOf([&] { t.DeleteIndex("uNr"); }), 20177);
    db_.Rollback();
}

TEST_F(TQdrTableIndexBlob, DdlThroughAQueryIsSeenByAnOpenTableOfTheProcess) {
    Run("CREATE TABLE T (Nr INTEGER, Code INTEGER, Name VARCHAR(30))");
    Fill("T", 10, 100);
    TQdrTable t;
    OpenTable(t, "T");
    Run("CREATE UNIQUE INDEX uCode ON T (Code)");
    t.Append();
    t.FieldByName("Code").SetValue(int64_t(3));
    try {
        t.Post();
        FAIL() << "duplicate stored past an index added by a query";
    } catch (const EQdrEngineError& e) {
        EXPECT_EQ(e.ErrorCode, -8);
        EXPECT_NE(std::string(e.what()).find("30320"), std::string::npos) << e.what();
    }
    t.Cancel();
    // An INSERT statement is held to the same key.
    // The row is posted through the table component, so the refusal is
    // the post's engine error (-8) carrying the native message.
    try {
        Run("INSERT INTO T (Nr, Code) VALUES (50, 4)");
        FAIL() << "duplicate inserted past an index added by a query";
    } catch (const EQdrEngineError& e) {
        EXPECT_EQ(e.ErrorCode, -8);
        EXPECT_NE(std::string(e.what()).find("30320"), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.RecordCount(), 10);
    // A table open in the process cannot be dropped or replaced under it.
    try {
        Run("DROP TABLE T");
        FAIL() << "open table dropped";
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 30250);
        EXPECT_NE(std::string(e.what()).find("open by another dataset"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Run("CREATE TABLE T (X INTEGER)"), EQdrException);
    Run("DROP INDEX T.uCode");
    t.Append();
    t.FieldByName("Code").SetValue(int64_t(3));
    t.Post();
    EXPECT_EQ(t.RecordCount(), 11);
    // Records a query inserts are counted by the open table at once.
    Run("INSERT INTO T (Nr, Code) VALUES (99, 99)");
    EXPECT_EQ(t.RecordCount(), 12);
    t.Close();
    Run("DROP TABLE T");
    EXPECT_FALSE(t.Exists());
}

TEST_F(TQdrTableIndexBlob, DroppingAKeyIndexDropsItsConstraintAndFreesItsTree) {
    Run("CREATE TABLE T (Nr INTEGER, Code INTEGER, Name VARCHAR(30), PRIMARY KEY (Nr))");
    Fill("T", 400, 3);
    int32_t pages = db_.DiskData().PageManager().GetTotalPageCount();
    TQdrTable t;
    t.SetDatabaseName(kDb);
    t.SetTableName("T");
    t.AddIndex("ixCode", "Code", "", "", {});
    t.DeleteIndex("ixCode");
    t.DeleteIndex("C_PK$Nr");
    OpenTable(t, "T");
    auto table = Table("T");
    EXPECT_EQ(table->IndexDefs().Count(), 0);
    EXPECT_EQ(table->ConstraintDefs().Count(), 0);
    EXPECT_LE(db_.DiskData().PageManager().GetTotalPageCount(), pages);
    t.Append();
    t.FieldByName("Nr").SetValue(int64_t(1));  // no key any more: a repeated Nr is stored
    t.Post();
    EXPECT_EQ(t.RecordCount(), 401);
}

// --- memo and BLOB values --------------------------------------------------

std::string LongText(size_t n) {
    std::string s;
    for (size_t i = 0; s.size() < n; ++i) s += "Zeile " + std::to_string(i) + " äöü\n";
    return s;
}

TEST_F(TQdrTableIndexBlob, SqlInsertStoresMemoAndBlobValuesSmallAndLarge) {
    Run("CREATE TABLE B (Nr INTEGER, M MEMO, G BLOB)");
    std::string big = LongText(200000);
    Run("INSERT INTO B (Nr, M, G) VALUES (1, 'kurz äö', 'bytes'); INSERT INTO B (Nr, M) VALUES (2, '" + big +
        "'); INSERT INTO B (Nr, M) VALUES (3, '')");
    TQdrTable t;
    OpenTable(t, "B");
    t.First();
    EXPECT_EQ(t.FieldByName("M").Value().AsString(), "kurz äö");
    EXPECT_EQ(t.FieldByName("G").Value().AsBytes(), Bytes({'b', 'y', 't', 'e', 's'}));
    t.Next();
    EXPECT_TRUE(t.FieldByName("M").Value().AsString() == big);
    EXPECT_TRUE(t.FieldByName("G").Value().IsNull());
    t.Next();
    // An empty text is null only in text columns; a memo keeps it.
    EXPECT_FALSE(t.FieldByName("M").IsNull());
    EXPECT_EQ(t.FieldByName("M").Value().AsString(), "");
    // Reading keeps the current record's value cached; moving on drops it.
    t.First();
    EXPECT_EQ(Table("B")->BlobManager()->LiveHandleCount(), 0u);
}

TEST_F(TQdrTableIndexBlob, BlobStreamsWriteInInsertStateAndReadBack) {
    Run("CREATE TABLE B (Nr INTEGER, M MEMO, G BLOB)");
    TQdrTable t;
    OpenTable(t, "B");
    int g = t.FieldByName("G").Index();
    int m = t.FieldByName("M").Index();
    // Writing needs the insert or edit state.
    EXPECT_EQ(NativeErrorOf([&] { t.CreateBlobStream(g, TBlobStreamMode::bmWrite); }), 10111);
    Bytes data(300000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 + i / 256);
    t.Append();
    t.FieldByName("Nr").SetValue(int64_t(1));
    {
        auto s = t.CreateBlobStream(g, TBlobStreamMode::bmWrite);
        for (size_t at = 0; at < data.size(); at += 65536)
            s->Write(data.data() + at, int64_t(std::min<size_t>(65536, data.size() - at)));
        s->Close();
        auto memo = t.CreateBlobStream(m, TBlobStreamMode::bmWrite);
        std::string text = Utf8ToCp1252("Grüße");
        memo->Write(text.data(), int64_t(text.size()));
    }
    EXPECT_TRUE(t.Modified());
    t.Post();
    t.Close();
    OpenTable(t, "B");
    EXPECT_EQ(t.FieldByName("M").Value().AsString(), "Grüße");
    auto r = t.CreateBlobStream(g, TBlobStreamMode::bmRead);
    EXPECT_EQ(r->Size(), int64_t(data.size()));
    Bytes chunk(1000);
    r->Seek(299500, TSeekOrigin::soBeginning);
    EXPECT_EQ(r->Read(chunk.data(), 1000), 500);
    EXPECT_TRUE(std::equal(chunk.begin(), chunk.begin() + 500, data.begin() + 299500));
    EXPECT_EQ(NativeErrorOf([&] { r->Write("x", 1); }), 10115);
    EXPECT_EQ(NativeErrorOf([&] { r->SetSize(0); }), 10116);
    r.reset();
    // Read-write in edit state: the tail is cut and the record changes at post.
    t.Edit();
    {
        auto rw = t.CreateBlobStream(g, TBlobStreamMode::bmReadWrite);
        EXPECT_EQ(rw->ReadAll(), data);
        rw->SetSize(10);
    }
    t.Post();
    EXPECT_EQ(t.FieldByName("G").Value().AsBytes(), Bytes(data.begin(), data.begin() + 10));
    // A read-only dataset refuses writing streams.
    t.Close();
    t.ReadOnly = true;
    t.Open();
    EXPECT_EQ(NativeErrorOf([&] { t.CreateBlobStream(g, TBlobStreamMode::bmReadWrite); }), 10107);
}

// --- an edit conflict between two processes -----------------------------------

TEST_F(TQdrTableIndexBlob, EditOfARecordAnotherProcessChangedFailsWithMinus4UntilRefreshed) {
    Run("CREATE TABLE T (Nr INTEGER, Code INTEGER, Name VARCHAR(30))");
    Fill("T", 3, 100);
    // Nothing of the file may be open at the fork: the child opens it on
    // its own handle, so its locks are another process's locks.
    db_.Close();
    std::string path = dir_.File("index.qdb");
    qdrtest::ChildProcess child([&](const qdrtest::ChildProcess::Channel& ch) {
        TQdrDatabase other;
        other.SetDatabaseName("qdchild");
        other.SetDatabaseFileName(path);
        other.MultiUser = true;
        other.Open();
        TQdrTable t;
        t.SetDatabaseName("qdchild");
        t.SetTableName("T");
        t.Open();
        if (ch.Receive() != 'r') return 1;
        t.First();
        t.Edit();
        t.FieldByName("Name").SetValue(std::string("vom Kind"));
        t.Post();
        t.Close();
        other.Close();
        ch.Send('d');
        return 0;
    });
    db_.Open();
    TQdrTable t;
    OpenTable(t, "T");
    t.First();
    child.Send('r');
    ASSERT_EQ(child.Receive(), 'd');
    try {
        t.Edit();
        FAIL() << "edit of a record changed by another process";
    } catch (const EQdrEngineError& e) {
        EXPECT_EQ(e.ErrorCode, -4);
        EXPECT_NE(std::string(e.what()).find(" # -4 "), std::string::npos) << e.what();
    }
    EXPECT_EQ(t.State(), TDataSetState::dsBrowse);
    t.Refresh();
    EXPECT_EQ(t.FieldByName("Name").Value().AsString(), "vom Kind");
    t.Edit();
    t.FieldByName("Name").SetValue(std::string("vom Vater"));
    t.Post();
    EXPECT_EQ(child.Wait(), 0);
    t.Close();
    OpenTable(t, "T");
    EXPECT_EQ(t.FieldByName("Name").Value().AsString(), "vom Vater");
}

}  // namespace
}  // namespace traxel
