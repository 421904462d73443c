// Creating, opening, emptying, renaming and dropping tables: the table list,
// the table's internal files and the free-space maps stay consistent.
#include <gtest/gtest.h>

#include <set>

#include "platform/OsFile.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/multiuser/TQdrInternalDBTransactedAccessFile.h"
#include "qdr/multiuser/QdrInternalFileFormat.h"
#include "qdr/file/QdrPageFormat.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

using namespace traxel;
using qdrtest::NativeErrorOf;
using qdrtest::MessageOf;

namespace {

constexpr uint64_t kPage0 = 380;
constexpr uint64_t kPageSize = 4096;
// Passed as the session number without a ConnectSession call, because the tests of this fixture
// work alone on their database.
constexpr int32_t kSession = 0;

// Page numbers whose bit is set in the first PFS page.
std::set<int32_t> UsedPages(const std::string& path) {
    // The bitmap comes from the file itself, not from an open database object, so callers close
    // the database first; otherwise changes not yet written would be missed.
    Bytes file = OsFile(path, OpenMode::ReadOnly).ReadAll();
    int32_t total = le::getI32(&file[30]);
    std::set<int32_t> used;
    const uint8_t* bitmap = file.data() + kPage0 + qdrpage::kHeaderSize;
    // One bit per page, lowest bit first: page 10 is bit 2 of byte 1. The loop stays within the
    // first PFS page, which is enough for the small files made here.
    for (int32_t p = 0; p < total; ++p)
        if (bitmap[p / 8] & (1 << (p % 8))) used.insert(p);
    return used;
}

// Each test starts with an empty open database. fresh_ keeps the pages that such a database uses,
// and the leak checks compare against it after closing the file again.
class TQdrDiskTableDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("cat.qdr");
        qdrtest::CreateEmptyDatabase(path_);
        // Must come before Open and before any table is created, since this set is the baseline
        // for "nothing left behind".
        fresh_ = UsedPages(path_);
        Open();
    }
    void Open() { db_.OpenDatabase({path_, {}, false, false, false}); }
    // Forces what follows to work from the stored file instead of from catalogue data held by the
    // open database object.
    void Reopen() {
        db_.CloseDatabase();
        Open();
    }
    Bytes ReadInternalFile(int16_t type, int32_t startPage) {
        TQdrInternalDBTransactedAccessFile f(db_.PageManager(), type);
        f.Open(startPage);
        return f.ReadAll(kSystemSession);
    }
    // Inserts n records whose first field is i and whose BLOB fields (when
    // the table has any) get a value of blobSize bytes.
    void InsertRecords(TQdrDiskTableData& t, int n, size_t blobSize = 0) {
        // Records go straight to the record manager, not through t.InsertRecord, the call that the
        // index test below uses. The first field gets i + 1, so n = 3 stores 1, 2, 3, and a second
        // call on the same table starts at 1 again.
        TQdrRecordLayout layout(t.FieldDefs());
        for (int i = 0; i < n; ++i) {
            Bytes image(size_t(layout.MemoryRecordSize()), 0);
            // All fields start as null and the first is then switched back on, so a record is
            // valid whatever other columns the table has.
            for (int f = 0; f < layout.FieldCount(); ++f) TQdrRecordLayout::SetNull(image.data(), f, true);
            TQdrRecordLayout::SetNull(image.data(), 0, false);
            le::put32(image.data() + layout.Field(0).MemoryOffset, uint32_t(i + 1));
            if (blobSize && t.BlobManager()) {
                // The BLOB values are set, written and released before the image is inserted, so
                // the record is stored with the image that WriteRecordBlobs has already worked on.
                for (int f = 0; f < t.FieldDefs().Count(); ++f)
                    if (IsBlobStorageType(t.FieldDefs()[f].StorageType))
                        t.BlobManager()->SetBlobValue(image.data(), f, Bytes(blobSize, uint8_t('a' + i % 26)));
                t.BlobManager()->WriteRecordBlobs(kSession, image.data());
                t.BlobManager()->ReleaseRecordBlobs(image.data());
            }
            TQdrRecordID id;
            // A failed ASSERT leaves this helper but not the calling test, and the counters and
            // the commit below are then skipped.
            ASSERT_TRUE(t.RecordManager().InsertRecord(kSession, image.data(), id)) << t.RecordManager().LastError();
        }
        // The counters are saved before the commit so that they reach the file in the same
        // transaction as the records they count.
        t.SaveCounters(kSession);
        db_.CommitSession(kSession, false);
    }

    TempDir dir_;
    std::string path_;
    std::set<int32_t> fresh_;
    TQdrDiskDatabaseData db_;
};

}  // namespace

// Pages 0 to 4 belong to the empty database, so the table's pages run from 5 to 12 without a gap.
// Object numbers come from one sequence: the table is 1, its six fields 2 to 7, its two indexes 8
// and 9.
TEST_F(TQdrDiskTableDataTest, FirstTableGetsIdentifiersAndPagesInCreationOrder) {
    qdrtest::CreateTable(db_, qdrtest::CustomerTable());
    TQdrTableListEntry e = db_.TableList().FindTable("Kunden");
    EXPECT_EQ(e.TableID, 1);
    EXPECT_EQ(e.LocksPage, 5);       // 12 x 500 bytes: two pages, 5 and 6
    EXPECT_EQ(e.DefinitionPage, 7);
    EXPECT_EQ(e.CountersPage, 8);
    TQdrDiskTableData t(db_, "kunden");
    t.OpenTable(kSession, false);
    EXPECT_EQ(t.TableName(), "Kunden");
    EXPECT_EQ(t.RecordPageIndexRoot(), 9);
    EXPECT_EQ(t.BlobPageIndexRoot(), 10);
    ASSERT_EQ(t.IndexDefs().Count(), 2);
    EXPECT_EQ(t.IndexDefs()[0].RootPage, 11);
    EXPECT_EQ(t.IndexDefs()[1].RootPage, 12);
    for (int i = 0; i < t.FieldDefs().Count(); ++i) EXPECT_EQ(t.FieldDefs()[i].ObjectID, 2 + i);
    EXPECT_EQ(t.IndexDefs()[0].ObjectID, 8);
    EXPECT_EQ(t.IndexDefs()[1].ObjectID, 9);
    EXPECT_EQ(db_.PageManager().MainHeader().LastUsedPageNo, 12);
    // A new table's counters: every field 0 (the AUTOINC starts at its
    // initial value 0), both counters 0.
    Bytes counters = ReadInternalFile(ptTableMostUpdated, e.CountersPage);
    // A 32-bit field count, one 64-bit value for each of the six fields and two 32-bit counters: 4
    // + 48 + 8 = 60 bytes. The loop below skips the count, the one part that is not zero.
    ASSERT_EQ(counters.size(), 4u + 6 * 8 + 8);
    EXPECT_EQ(le::getI32(counters.data()), 6);
    for (uint8_t b : Bytes(counters.begin() + 4, counters.end())) EXPECT_EQ(b, 0);
    // The definition file is stored compressed with ZLIB.
    TQdrInternalDBTransactedAccessFile def(db_.PageManager(), ptTableMetaData);
    def.Open(e.DefinitionPage);
    TQdrInternalFileSize size = def.GetSize(kSystemSession);
    EXPECT_EQ(size.Algorithm, 1);
    EXPECT_GT(size.UncompressedSize, 0);
    t.CloseTable(kSession);
}

TEST_F(TQdrDiskTableDataTest, DefinitionsReadBackWithResolvedConstraints) {
    qdrtest::CreateTable(db_, qdrtest::CustomerTable());
    // Without this the definitions might come from memory, and the test would not show that they
    // survive being stored.
    Reopen();
    TQdrDiskTableData t(db_, "Kunden");
    t.OpenTable(kSession, false);
    const TQdrFieldDefs& f = t.FieldDefs();
    ASSERT_EQ(f.Count(), 6);
    EXPECT_EQ(f[1].Name, "Name");
    EXPECT_EQ(f[1].ColumnType, TQdrColumnType::ctString);
    EXPECT_EQ(f[1].Size, 40);
    EXPECT_EQ(f[5].StorageType, TQdrStorageType::stMemo);
    EXPECT_EQ(f[1].DiskSlotOffset, 1 + 4);
    const TQdrIndexDefs& ix = t.IndexDefs();
    EXPECT_TRUE(ix[0].Primary);
    EXPECT_EQ(ix[1].Columns.size(), 2u);
    EXPECT_TRUE(ix[1].Columns[1].CaseInsensitive);
    const TQdrConstraintDefs& c = t.ConstraintDefs();
    ASSERT_EQ(c.Count(), 2);
    EXPECT_EQ(c[0].Kind(), TQdrConstraintKind::ckNotNull);
    // Constraints refer to objects by number, not by name. With the numbering of the first test,
    // NOT NULL points to field 3, the primary key to index 8 and its column to field 2.
    EXPECT_EQ(c[0].TargetObjectID, f[1].ObjectID);
    EXPECT_EQ(c[0].TableName, "Kunden");
    EXPECT_EQ(c[1].Kind(), TQdrConstraintKind::ckPrimary);
    EXPECT_EQ(c[1].Name, "C_PK$Nr");
    EXPECT_EQ(c[1].TargetObjectID, ix[0].ObjectID);
    EXPECT_EQ(static_cast<const TQdrConstraintDefPrimary&>(c[1]).Columns[0].FieldObjectID, f[0].ObjectID);
    t.CloseTable(kSession);
}

TEST_F(TQdrDiskTableDataTest, TableNamesCompareWithoutLetterCase) {
    qdrtest::CreateTable(db_, qdrtest::CustomerTable("Kunden"));
    EXPECT_TRUE(db_.TableExists("KUNDEN"));
    EXPECT_EQ(db_.TableList().FindTable("kUnDeN").Name, "Kunden");
    std::string msg = MessageOf([&] { qdrtest::CreateTable(db_, qdrtest::CustomerTable("kunden")); });
    // The message quotes the name as it was requested, while the list keeps the spelling used at
    // creation.
    EXPECT_EQ(msg.substr(0, 47), "Cannot create table. Table 'kunden' already exi");
    EXPECT_EQ(db_.GetTableNames(), std::vector<std::string>{"Kunden"});
    EXPECT_EQ(MessageOf([&] { db_.TableList().FindTable("Lager"); }).substr(0, 25), "Table 'Lager' not exists.");
}

TEST_F(TQdrDiskTableDataTest, DroppingTheFirstOfThreeMovesTheOthersUpAndLeaksNoPages) {
    for (const auto& t : qdrtest::SampleTables()) qdrtest::CreateTable(db_, t);
    // The start page is noted once and used again after the drop, so the test also relies on the
    // list staying at the same place when it shrinks.
    int32_t listPage = db_.TableList().StartPage();
    EXPECT_EQ(ReadInternalFile(ptTableList, listPage).size(), 3u * 272);
    TQdrDiskTableData(db_, "Kunden").DropTable();
    Bytes list = ReadInternalFile(ptTableList, listPage);
    ASSERT_EQ(list.size(), 2u * 272);
    // An entry takes 272 bytes and begins with the length of the name, followed by its characters.
    // After the drop, Artikel has moved from offset 272 to 0 and Journal from 544 to 272.
    EXPECT_EQ(list[0], 7);
    EXPECT_EQ(std::string(list.begin() + 1, list.begin() + 8), "Artikel");
    EXPECT_EQ(list[272], 7);
    EXPECT_EQ(std::string(list.begin() + 273, list.begin() + 280), "Journal");
    EXPECT_EQ(db_.GetTableNames(), (std::vector<std::string>{"Artikel", "Journal"}));
    TQdrDiskTableData(db_, "Artikel").DropTable();
    TQdrDiskTableData(db_, "journal").DropTable();
    db_.CloseDatabase();
    // Comparing the sets and not just their sizes also shows that no system page was freed in
    // place of a table page.
    EXPECT_EQ(UsedPages(path_), fresh_);
}

TEST_F(TQdrDiskTableDataTest, DroppingATableWithRecordsAndBlobsFreesEveryPage) {
    qdrtest::CreateTable(db_, qdrtest::SampleTables()[1]);  // Artikel with a GRAPHIC field
    {
        TQdrDiskTableData t(db_, "Artikel");
        t.OpenTable(kSession, false);
        InsertRecords(t, 30, 100);    // small BLOBs share pages
        // 10000 bytes do not fit into one 4096-byte page, so each of these values needs several,
        // while thirty values of 100 bytes make only 3000 bytes together.
        InsertRecords(t, 3, 10000);   // large BLOBs have pages of their own
        EXPECT_EQ(t.RecordManager().RecordCount, 33);
        t.CloseTable(kSession);
    }
    db_.CloseDatabase();
    // Proves that the records really took up pages; without it the comparison after the drop could
    // pass although hardly anything had to be freed.
    EXPECT_GT(UsedPages(path_).size(), fresh_.size() + 15);
    Open();
    TQdrDiskTableData(db_, "Artikel").DropTable();
    db_.CloseDatabase();
    EXPECT_EQ(UsedPages(path_), fresh_);
}

TEST_F(TQdrDiskTableDataTest, EmptyingKeepsTheCatalogueAndResetsCounters) {
    qdrtest::CreateTable(db_, qdrtest::SampleTables()[1]);
    db_.CloseDatabase();
    // The baseline here is the table just after its creation, not fresh_, because an emptied table
    // keeps its catalogue entry and its internal files.
    std::set<int32_t> afterCreate = UsedPages(path_);
    Open();
    {
        TQdrDiskTableData t(db_, "Artikel");
        t.OpenTable(kSession, false);
        InsertRecords(t, 50, 5000);
        t.EmptyTable(kSession);
        EXPECT_EQ(t.RecordManager().RecordCount, 0);
        TQdrRecordID id;
        EXPECT_FALSE(t.RecordManager().Navigate(kSession, TQdrNavigateRequest::nrFirst, id, nullptr));
        t.CloseTable(kSession);
    }
    db_.CloseDatabase();
    EXPECT_EQ(UsedPages(path_), afterCreate);
    Open();
    TQdrDiskTableData t(db_, "Artikel");
    t.OpenTable(kSession, false);
    EXPECT_EQ(t.RecordManager().RecordCount, 0);
    // Inserting again shows that the emptied structures are usable after reopening and that
    // counting restarts at 0 instead of going on from 50.
    InsertRecords(t, 2);
    EXPECT_EQ(t.RecordManager().RecordCount, 2);
    t.CloseTable(kSession);
}

TEST_F(TQdrDiskTableDataTest, CountersFollowInsertsAndSurviveReopening) {
    qdrtest::CreateTable(db_, qdrtest::SampleTables()[2]);  // Journal: Id AUTOINC first
    {
        TQdrDiskTableData t(db_, "Journal");
        t.OpenTable(kSession, false);
        InsertRecords(t, 3);
        // InsertRecords writes the Id values into the images itself, so the test sets the last
        // AUTOINC value by hand before saving the counters a second time.
        t.AutoincValues()[0] = 3;
        t.SaveCounters(kSession);
        db_.CommitSession(kSession, false);
        t.CloseTable(kSession);
    }
    Reopen();
    TQdrDiskTableData t(db_, "Journal");
    t.OpenTable(kSession, false);
    EXPECT_EQ(t.AutoincValues()[0], 3);
    EXPECT_EQ(t.RecordManager().RecordCount, 3);
    EXPECT_EQ(t.RecordManager().ChangeCounter, 3);
    Bytes counters = ReadInternalFile(ptTableMostUpdated, t.CatalogueEntry().CountersPage);
    // Four fields make 4 + 32 + 4 + 4 = 44 bytes, with the AUTOINC value of the first field at
    // offset 4, ChangeCounter at 36 and RecordCount at 40.
    ASSERT_EQ(counters.size(), size_t(4 + 4 * 8 + 4 + 4));
    EXPECT_EQ(le::getI32(counters.data()), 4);  // one value per field
    EXPECT_EQ(le::getI64(counters.data() + 4), 3);
    EXPECT_EQ(le::getI32(counters.data() + 4 + 4 * 8), 3);      // ChangeCounter
    EXPECT_EQ(le::getI32(counters.data() + 4 + 4 * 8 + 4), 3);  // RecordCount
    t.CloseTable(kSession);
}

TEST_F(TQdrDiskTableDataTest, RenamingOverwritesOnlyTheFrontOfTheNameField) {
    for (const auto& t : qdrtest::SampleTables()) qdrtest::CreateTable(db_, t);
    TQdrDiskTableData(db_, "KUNDEN").RenameTable("Kd");
    Bytes list = ReadInternalFile(ptTableList, db_.TableList().StartPage());
    EXPECT_EQ(list[0], 2);
    // The two new characters replace "Ku" and the old "nden" stays behind them. The length byte,
    // now 2, is what ends the name, so readers must go by it and not by the bytes that follow.
    EXPECT_EQ(std::string(list.begin() + 1, list.begin() + 7), "Kdnden");
    EXPECT_TRUE(db_.TableExists("kd"));
    EXPECT_FALSE(db_.TableExists("Kunden"));
    // Artikel is the name of another table in the list, so the rename is refused.
    EXPECT_EQ(NativeErrorOf([&] { TQdrDiskTableData(db_, "Kd").RenameTable("Artikel"); }), 30395);
    Reopen();
    TQdrDiskTableData t(db_, "KD");
    t.OpenTable(kSession, false);
    EXPECT_EQ(t.TableName(), "Kd");
    EXPECT_EQ(t.FieldDefs().Count(), 6);
    t.CloseTable(kSession);
}

TEST_F(TQdrDiskTableDataTest, FailedCreationsLeaveNothingBehind) {
    struct Case {
        qdrtest::Table table;
        int code;
    } cases[] = {
        {{"Leer", {}, {}}, 10131},
        {{"Riesig", {{"A", "VARCHAR", 4000}, {"B", "VARCHAR", 100}}, {}}, 20174},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NativeErrorOf([&] { qdrtest::CreateTable(db_, c.table); }), c.code) << c.table.Name;
        EXPECT_TRUE(db_.GetTableNames().empty());
    }
    // An unsupported constraint kind is refused before anything is stored.
    class TKindOne : public TQdrConstraintDef {
    public:
        TQdrConstraintKind Kind() const override { return TQdrConstraintKind(1); }
        std::unique_ptr<TQdrMetaObjectDef> NewOfSameKind() const override { return std::make_unique<TKindOne>(); }
    };
    TQdrFieldDefs fields;
    TQdrIndexDefs indexes;
    TQdrConstraintDefs constraints;
    // The definitions are complete and valid up to here, so the refusal can come only from the
    // constraint added next.
    qdrtest::BuildDefinitions(qdrtest::CustomerTable("K1"), fields, indexes, constraints);
    constraints.AddOwned(std::make_unique<TKindOne>());
    std::string msg = MessageOf([&] { TQdrDiskTableData(db_, "K1").CreateTable(fields, indexes, constraints); });
    EXPECT_EQ(msg.substr(0, 19), "Not implemented yet");
    EXPECT_TRUE(db_.GetTableNames().empty());
    db_.CloseDatabase();
    // Covers all three failed creations at once: a page left behind by any of them would show up
    // here.
    EXPECT_EQ(UsedPages(path_), fresh_);
}

TEST_F(TQdrDiskTableDataTest, OpenTablesRefuseExclusiveUseAndDropping) {
    qdrtest::CreateTable(db_, qdrtest::CustomerTable());
    TQdrDiskTableData t(db_, "Kunden");
    t.OpenTable(kSession, false);
    // Opening the same object again adds a cursor, and each successful open needs its own
    // CloseTable before IsOpen turns false.
    t.OpenTable(kSession, false);
    EXPECT_EQ(t.CursorCount(), 2);
    // A refused open must not count as a cursor: the two closes below are enough to close the
    // table.
    EXPECT_EQ(NativeErrorOf([&] { t.OpenTable(kSession, true); }), 20208);
    EXPECT_EQ(MessageOf([&] { t.DropTable(); }).substr(0, 59),
              "Cannot delete table 'Kunden'. Table is open by another data");
    t.CloseTable(kSession);
    t.CloseTable(kSession);
    EXPECT_FALSE(t.IsOpen());
    t.OpenTable(kSession, true);
    // Exclusive use also shuts out a second open through the same object and session.
    EXPECT_EQ(NativeErrorOf([&] { t.OpenTable(kSession, false); }), 20208);
    t.CloseTable(kSession);
    EXPECT_EQ(MessageOf([&] { TQdrDiskTableData(db_, "Fehlt").OpenTable(kSession, false); }).substr(0, 25),
              "Table 'Fehlt' not exists.");
}

TEST_F(TQdrDiskTableDataTest, ADefinitionFileThatDoesNotInflateIsReportedAsCorrupt) {
    qdrtest::CreateTable(db_, qdrtest::CustomerTable());
    int32_t defPage = db_.TableList().FindTable("Kunden").DefinitionPage;
    db_.CloseDatabase();
    {
        OsFile f(path_, OpenMode::ReadWrite);
        Bytes garbage(64, 0xA5);
        // The write starts behind the page header and the internal file header, so the sizes and
        // the algorithm stay valid and only the compressed data is spoiled. For page 7 the page
        // itself begins at 380 + 7 * 4096 = 29052.
        f.WriteAt(kPage0 + uint64_t(defPage) * kPageSize + qdrpage::kHeaderSize + qdrifile::kHeaderSize,
                  garbage.data(), garbage.size());
    }
    Open();
    TQdrDiskTableData t(db_, "Kunden");
    try {
        t.OpenTable(kSession, false);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 20189);
        EXPECT_NE(e.Message().find("Table file decompression error. Probably table is corrupted"), std::string::npos);
    }
    // The error occurs partway through opening, and the object must not be left counting as open.
    EXPECT_FALSE(t.IsOpen());
}

TEST_F(TQdrDiskTableDataTest, FixtureDatabaseHoldsTheSampleTables) {
    db_.CloseDatabase();
    std::string path = dir_.File("fixture.qdr");
    qdrtest::CreateDatabaseWithTables(path, qdrtest::SampleTables());
    TQdrDiskDatabaseData db;
    db.OpenDatabase({path, {}, false, false, false});
    EXPECT_EQ(db.GetTableNames(), (std::vector<std::string>{"Kunden", "Artikel", "Journal"}));
    for (const std::string& name : db.GetTableNames()) {
        TQdrDiskTableData t(db, name);
        t.OpenTable(kSession, false);
        EXPECT_GT(t.FieldDefs().Count(), 0);
        EXPECT_EQ(t.RecordManager().RecordCount, 0);
        t.CloseTable(kSession);
    }
}

TEST_F(TQdrDiskTableDataTest, RepairRebuildsTheRecordIndexWhenCountersCannotBeRead) {
    qdrtest::CreateTable(db_, qdrtest::SampleTables()[2]);
    int32_t countersPage;
    {
        TQdrDiskTableData t(db_, "Journal");
        t.OpenTable(kSession, false);
        InsertRecords(t, 45);
        countersPage = t.CatalogueEntry().CountersPage;
        t.CloseTable(kSession);
    }
    db_.CloseDatabase();
    {
        // The counters file claims a different field count.
        OsFile f(path_, OpenMode::ReadWrite);
        // Read as a little-endian 32-bit number this is 99, while Journal has four fields. It
        // replaces the count at the start of the counters data and leaves the values behind it
        // alone.
        uint8_t bogus[4] = {99, 0, 0, 0};
        f.WriteAt(kPage0 + uint64_t(countersPage) * kPageSize + qdrpage::kHeaderSize + qdrifile::kHeaderSize, bogus, 4);
    }
    Open();
    TQdrDiskTableData t(db_, "Journal");
    EXPECT_EQ(NativeErrorOf([&] { t.OpenTable(kSession, false); }), 20164);
    // The third argument asks for repair. The same object can be used although its first open
    // failed, and the count of 45 has to come from the records, since the counters file was
    // refused.
    t.OpenTable(kSession, false, true);
    EXPECT_EQ(t.RecordManager().RecordCount, 45);
    EXPECT_EQ(t.AutoincValues()[0], 45);  // continues after the highest Id
    t.CloseTable(kSession);
    // Opening again without the repair argument shows that the rebuilt counters were stored and
    // not just held in memory.
    Reopen();
    TQdrDiskTableData again(db_, "Journal");
    again.OpenTable(kSession, false);
    EXPECT_EQ(again.RecordManager().RecordCount, 45);
    again.RecordManager().CheckRecordCount(kSession);
    again.CloseTable(kSession);
}

TEST_F(TQdrDiskTableDataTest, ADefinitionStreamThatEndsEarlyIsANativeError) {
    qdrtest::CreateTable(db_, qdrtest::CustomerTable());
    int32_t defPage = db_.TableList().FindTable("Kunden").DefinitionPage;
    {
        // Rewrite the definition file with only the first half of its stream.
        TQdrInternalDBTransactedAccessFile def(db_.PageManager(), ptTableMetaData);
        def.Open(defPage);
        Bytes stream = def.ReadAll(kSystemSession);
        // Half of the stream is written as a file of its own, so the stored size fits the
        // shortened data and the fault appears only when the definitions are read. The test
        // accepts any EQdrException, not one particular number.
        def.WriteFile(kSystemSession, stream.data(), 1, 1, int32_t(stream.size() / 2));
        db_.CommitSession(kSystemSession, false);
    }
    TQdrDiskTableData t(db_, "Kunden");
    EXPECT_THROW(t.OpenTable(kSession, false), EQdrException);
    EXPECT_FALSE(t.IsOpen());
}

TEST_F(TQdrDiskTableDataTest, StoredRecordsReachEveryIndexAndDropFreesTheTrees) {
    qdrtest::CreateTable(db_, qdrtest::CustomerTable());
    const int n = 700;  // enough keys to split the index pages
    {
        TQdrDiskTableData t(db_, "Kunden");
        t.OpenTable(kSession, false);
        TQdrRecordLayout layout(t.FieldDefs());
        for (int i = 0; i < n; ++i) {
            Bytes image(size_t(layout.MemoryRecordSize()), 0);
            for (int f = 0; f < layout.FieldCount(); ++f) TQdrRecordLayout::SetNull(image.data(), f, true);
            TQdrRecordLayout::SetNull(image.data(), 0, false);
            // Nr runs from 700 down to 1, the reverse of the order expected from the primary key,
            // so the walk below cannot succeed by following insertion order.
            le::put32(image.data() + layout.Field(0).MemoryOffset, uint32_t(n - i));
            TQdrRecordLayout::SetNull(image.data(), 1, false);
            // The remainder is taken before the addition: i = 1 gives Name100007, and i = 100
            // gives 700 % 700 = 0, the same Name100000 as i = 0. The 700 records thus share 100
            // names, seven records to each.
            std::string name = "Name" + std::to_string(100000 + i * 7 % n);
            std::copy(name.begin(), name.end(), image.begin() + layout.Field(1).MemoryOffset);
            TQdrRecordID id;
            ASSERT_TRUE(t.InsertRecord(kSession, image.data(), id));
            // Commits after i = 99, 199 and so on up to 699, so the trees grow over seven
            // transactions and later inserts continue on pages already committed.
            if (i % 100 == 99) db_.CommitSession(kSession, false);
        }
        db_.CommitSession(kSession, false);
        ASSERT_EQ(t.RecordIndexes().size(), 2u);
        // The primary key walks the records by Nr: 1, 2, 3, ...
        TQdrBTreeRecordIndex& pk = *t.RecordIndexes()[0];
        TQdrKeyPath path;
        Bytes image(size_t(layout.MemoryRecordSize()));
        int count = 0;
        for (bool ok = pk.First(kSession, path); ok; ok = pk.Next(kSession, path)) {
            ASSERT_TRUE(t.RecordManager().ReadRecord(kSession, pk.RecordIDAt(kSession, path), image.data()));
            // count goes up inside the comparison, so the k-th record visited must have Nr k; a
            // gap, a repeat or a wrong order stops the test at once.
            ASSERT_EQ(le::getI32(image.data() + layout.Field(0).MemoryOffset), ++count);
        }
        EXPECT_EQ(count, n);
        t.CloseTable(kSession);
    }
    Reopen();
    // The drop runs after reopening and on an object that was never opened, so it has to find the
    // pages of the split trees from what is stored.
    TQdrDiskTableData(db_, "Kunden").DropTable();
    db_.CloseDatabase();
    EXPECT_EQ(UsedPages(path_), fresh_);
}

TEST_F(TQdrDiskTableDataTest, CursorsOfTheProcessShareOneTableObject) {
    qdrtest::CreateTable(db_, qdrtest::CustomerTable());
    auto first = db_.AcquireTable("Kunden");
    // The shared object is found without regard to letter case, as table names are elsewhere.
    // Objects constructed directly, as in the tests above, are separate from it.
    auto second = db_.AcquireTable("KUNDEN");
    EXPECT_EQ(first.get(), second.get());
    first->OpenTable(kSession, false);
    EXPECT_EQ(NativeErrorOf([&] { db_.AcquireTable("kunden")->DropTable(); }), 20017);
    EXPECT_EQ(NativeErrorOf([&] { second->OpenTable(kSession, true); }), 20208);
    first->CloseTable(kSession);
    // No table Artikel exists in this database: acquiring gives an object for the name without
    // requiring that the table is there.
    EXPECT_NE(db_.AcquireTable("Artikel").get(), first.get());
    // first and second still refer to the shared object, but it has no open cursor any more, and
    // open cursors are what blocked the drop above.
    db_.AcquireTable("kunden")->DropTable();
    EXPECT_FALSE(db_.TableExists("Kunden"));
}
