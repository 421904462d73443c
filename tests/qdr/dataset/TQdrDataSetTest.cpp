// Database, table and query components over a real file: creating and
// opening, running a script, appending records with defaults, auto-increment
// values, constraint errors and the stored form of dates and times.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/DateTime.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/errors/EQdrEngineError.h"
#include "qdr/dataset/QdrFieldValues.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/records/QdrRecordImage.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

// Gives each test a new database file in its own temporary directory. Queries and tables reach db_
// through the name "qdtest", not through a pointer, so the name set in SetUp must match the one
// used in Run and OpenTable.
class TQdrDataSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_.SetDatabaseName("qdtest");
        db_.SetDatabaseFileName(dir_.File("test.qdb"));
        db_.MaxConnections = 50;
        db_.MultiUser = true;
        // Creating the file does not connect the component; the first query or table that names
        // the database opens it.
        db_.CreateDatabase();
    }
    // Executes the whole script through a query that lives only for this call. Errors leave as
    // exceptions, so a failed CREATE TABLE ends the test at once.
    void Run(const std::string& script) {
        TQdrQuery q;
        q.SetDatabaseName("qdtest");
        q.SetSQLText(script);
        q.Execute();
    }
    void OpenTable(TQdrTable& t, const std::string& name) {
        t.SetDatabaseName("qdtest");
        t.SetTableName(name);
        t.Open();
    }
    // Declared before db_ and so destroyed after it: the directory outlasts the component that has
    // a file in it.
    TempDir dir_;
    TQdrDatabase db_;
};

TEST(TQdrDataSetDatabase, NewDatabaseHasDocumentedDefaults) {
    TQdrDatabase db;
    EXPECT_EQ(db.MaxConnections, 500);
    EXPECT_TRUE(db.KeepConnection());
    EXPECT_FALSE(db.MultiUser);
    EXPECT_FALSE(db.Exclusive);
    // Setting the version has no effect on what is read back; the expected text ends in a space.
    db.SetCurrentVersion("1.0");
    EXPECT_EQ(db.CurrentVersion(), "5.14 ");
    EXPECT_EQ(db.ClassName(), "TQdrDatabase");
}

// Takes one component through its refusals in order: no name, no file, creation while already
// connected. Each step relies on the state the one before left behind.
TEST(TQdrDataSetDatabase, CreateAndOpenRefusals) {
    TempDir dir;
    TQdrDatabase db;
    db.SetDatabaseFileName(dir.File("x.qdb"));
    try {
        db.CreateDatabase();
        // FAIL returns from the test rather than throwing, so it is reached only when the call
        // succeeded and the catch below never sees it.
        FAIL() << "created without a name";
    } catch (const EDatabaseError& e) {
        EXPECT_STREQ(e.what(), "Database name missing");
    }
    db.SetDatabaseName("qdrefusals");
    try {
        db.Open();
        FAIL() << "opened a missing file";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Database file '" + dir.File("x.qdb") + "' does not exist");
    }
    db.CreateDatabase();
    EXPECT_FALSE(db.Connected());
    db.Open();
    EXPECT_TRUE(db.Connected());
    // The component is connected and its file exists at this point, so the check does not tell
    // which of the two brings the refusal.
    EXPECT_THROW(db.CreateDatabase(), EDatabaseError);
    // A new file name closes the open database, so the component is never connected to one file
    // while naming another.
    db.SetDatabaseFileName(dir.File("y.qdb"));
    EXPECT_FALSE(db.Connected());
}

TEST_F(TQdrDataSetTest, EmptyQueryFailsWith20034) {
    TQdrQuery q;
    q.SetDatabaseName("qdtest");
    try {
        q.Execute();
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 20034);
    }
}

TEST_F(TQdrDataSetTest, ScriptLeavesDatabaseOpenAndTableExists) {
    Run("CREATE TABLE Person (Nr AUTOINC, Name VARCHAR(20) NOT NULL, Anstellung FLOAT DEFAULT 100 NOT NULL, "
        "PRIMARY KEY (Nr));");
    EXPECT_TRUE(db_.Connected());
    TQdrTable t;
    t.SetDatabaseName("qdtest");
    // The table was created as "Person"; finding it in lower case shows that the lookup ignores
    // case.
    t.SetTableName("person");
    EXPECT_TRUE(t.Exists());
    t.SetTableName("Nobody");
    EXPECT_FALSE(t.Exists());
    TQdrTable missing;
    // This names a database by the path of a file that was never created. Exists answers false
    // here instead of raising.
    missing.SetDatabaseName(dir_.File("missing.qdb"));
    missing.SetTableName("Person");
    EXPECT_FALSE(missing.Exists());
}

TEST_F(TQdrDataSetTest, DefaultsReadBeforeAnyValueAndAutoincSequence) {
    Run("CREATE TABLE Person (Nr AUTOINC, Name VARCHAR(20) NOT NULL, Anstellung FLOAT DEFAULT 100 NOT NULL, "
        "PRIMARY KEY (Nr));");
    TQdrTable t;
    OpenTable(t, "Person");
    // A null entry means the field is left untouched, so the engine numbers the record. The first
    // two get 1 and 2, the given 10 is kept and moves the counter, and the last gets 11, not 3.
    const Variant given[] = {Variant::Null(), Variant::Null(), Variant(10), Variant::Null()};
    const int64_t expected[] = {1, 2, 10, 11};
    for (const Variant& nr : given) {
        t.Append();
        // Read straight after Append, before any field is set: the default is already in the new
        // record, not filled in at Post.
        EXPECT_DOUBLE_EQ(t.FieldByName("Anstellung").Value().AsFloat(), 100.0);
        if (!nr.IsClear()) t.FieldByName("Nr").SetValue(nr);
        t.FieldByName("Name").SetValue(std::string("A"));
        t.Post();
    }
    std::vector<int64_t> read;
    for (t.First(); !t.Eof(); t.Next()) {
        read.push_back(t.FieldByName("Nr").Value().AsInteger());
        EXPECT_DOUBLE_EQ(t.FieldByName("Anstellung").Value().AsFloat(), 100.0);
    }
    EXPECT_EQ(read, std::vector<int64_t>(std::begin(expected), std::end(expected)));
    t.Close();
    // The values survive closing and reopening the database.
    db_.Close();
    TQdrTable again;
    // Nothing calls Open on db_ after its Close; opening a table by the database's name connects
    // it again.
    OpenTable(again, "Person");
    EXPECT_EQ(again.RecordCount(), 4);
}

TEST_F(TQdrDataSetTest, CycledAutoincRestartsAtMinimumAndUncycledFails) {
    // Both columns stop at 2 and differ only in CYCLED. The two posts in the loop use up 1 and 2,
    // so the third needs a restart for S and has no value left for N.
    Run("CREATE TABLE C (S AUTOINC(SMALLINT MAXVALUE 2 CYCLED), N AUTOINC(SMALLINT MAXVALUE 2), X INTEGER);");
    TQdrTable t;
    OpenTable(t, "C");
    for (int i = 0; i < 2; ++i) {
        t.Append();
        t.Post();
    }
    t.Append();
    try {
        t.Post();
        FAIL() << "third value beyond the maximum";
    } catch (const EQdrEngineError& e) {
        EXPECT_EQ(e.ErrorCode, -8);
        EXPECT_NE(std::string(e.what()).find("Autoinc max value exceeded for field 'N'"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("20160"), std::string::npos);
    }
    // The failed post keeps the record in insert state, so it can be corrected and posted again
    // without a new Append.
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    // A given value spares N the exhausted counter, and 0 is within its range.
    t.FieldByName("N").SetValue(0);
    t.Post();
    t.Last();
    // S restarts at 0, its minimum, although its first value was 1. It is 0 and not 1, so the
    // failed post did not use up a step of the cycle.
    EXPECT_EQ(t.FieldByName("S").Value().AsInteger(), 0);
}

TEST_F(TQdrDataSetTest, DuplicatePrimaryKeyKeepsInsertState) {
    Run("CREATE TABLE K (ID VARCHAR(3), Titel VARCHAR(20), PRIMARY KEY (ID));");
    TQdrTable t;
    OpenTable(t, "K");
    t.Append();
    t.FieldByName("ID").SetValue(std::string("A1"));
    t.Post();
    t.Append();
    t.FieldByName("ID").SetValue(std::string("A1"));
    try {
        t.Post();
        FAIL() << "duplicate key stored";
    } catch (const EQdrEngineError& e) {
        EXPECT_EQ(e.ErrorCode, -8);
        std::string msg = e.what();
        // rfind with position 0 tests for a prefix. The script gives the key no name, so the
        // comparison stops at the quote where the constraint's name begins.
        EXPECT_EQ(msg.rfind("Quader Engine Error # -8 Primary Key constraint '", 0), 0u) << msg;
        EXPECT_NE(msg.find("30319"), std::string::npos) << msg;
        EXPECT_FALSE(e.IsStorageFailure());
    }
    EXPECT_EQ(t.State(), TDataSetState::dsInsert);
    // Drops the refused record; the count of 1 then covers only the first post.
    t.Cancel();
    EXPECT_EQ(t.RecordCount(), 1);
}

// A post that the disk makes fail is told apart from a refused record: the
// error says the storage failed, so that a copy does not go on as if one
// record had merely been refused.
TEST_F(TQdrDataSetTest, PostThatTheDiskMakesFailIsAStorageFailure) {
    Run("CREATE TABLE K (ID VARCHAR(3), PRIMARY KEY (ID));");
    TQdrTable t;
    OpenTable(t, "K");
    t.Append();
    t.FieldByName("ID").SetValue(std::string("A1"));
    // Set only now, so that creating and opening the table write normally and the fault meets the
    // post alone. Reads and other operations still pass.
    SetIoFaultHook([](IoOp op, const std::string&) {
        if (op == IoOp::Write) throw EInOutError("No space left on device", ENOSPC);
    });
    bool raised = false;
    try {
        t.Post();
    } catch (const Exception& e) {
        raised = true;
        // EXPECT and not ASSERT, because ASSERT would return before the hook is cleared.
        EXPECT_TRUE(e.IsStorageFailure()) << e.ClassName() << ": " << e.what();
    }
    // Must be cleared before the test ends, or closing the table and database, and later tests,
    // would meet the same fault.
    SetIoFaultHook(nullptr);
    EXPECT_TRUE(raised) << "a post whose writes failed was taken as done";
}

TEST_F(TQdrDataSetTest, EmptyTextIsNullAndFailsRequiredField) {
    Run("CREATE TABLE R (Name VARCHAR(20) NOT NULL, Bem VARCHAR(20));");
    TQdrTable t;
    OpenTable(t, "R");
    t.Append();
    t.FieldByName("Name").SetValue(std::string(""));
    try {
        t.Post();
        FAIL() << "empty required text stored";
    } catch (const EDatabaseError& e) {
        // The refusal is a plain EDatabaseError from the required-field check. The record stays in
        // edit, so the lines below fill the name and post the same record.
        EXPECT_STREQ(e.what(), "Feld 'Name' muss einen Wert haben");
    }
    t.FieldByName("Name").SetValue(std::string("x"));
    t.FieldByName("Bem").SetValue(std::string(""));
    t.Post();
    EXPECT_EQ(t.RecordCount(), 1);
    t.First();
    EXPECT_TRUE(t.FieldByName("Bem").IsNull());
}

TEST_F(TQdrDataSetTest, DateAndTimeStoredAsDayNumberAndMilliseconds) {
    TQdrFieldDefs defs;
    auto& d = static_cast<TQdrFieldDef&>(defs.CreateAndAdd());
    d.Name = "D";
    d.SetType(TQdrColumnType::ctDate, 0);
    auto& tm = static_cast<TQdrFieldDef&>(defs.CreateAndAdd());
    tm.Name = "T";
    tm.SetType(TQdrColumnType::ctTime, 0);
    // Needs all field definitions in place, and must run before the image is sized and before any
    // MemorySlotOffset is used.
    defs.ComputeLayout();
    std::vector<uint8_t> image(size_t(defs.MemoryRecordSize()), 0);
    StoreFieldValue(defs[0], 0, Variant::FromDateTime(EncodeDate(2000, 1, 1)), image.data(), nullptr);
    StoreFieldValue(defs[1], 1, Variant::FromDateTime(EncodeTime(13, 45, 30, 500)), image.data(), nullptr);
    // Days are counted with 1 January of year 1 as day 1, which makes 1 January 2000 day 730120.
    EXPECT_EQ(int32_t(le::get32(image.data() + defs[0].MemorySlotOffset)), 730120);
    // 13 h 45 min 30 s are 49530 seconds; times 1000 plus 500 gives 49530500.
    EXPECT_EQ(int32_t(le::get32(image.data() + defs[1].MemorySlotOffset)), 49530500);
    Variant back;
    ASSERT_TRUE(ReadFieldValue(defs[1], 1, image.data(), nullptr, 0, back));
    // The difference is in days: 1e-9 is about 0.09 ms, so an error of a single millisecond would
    // fail.
    EXPECT_NEAR(back.AsDateTime(), EncodeTime(13, 45, 30, 500), 1e-9);
}

TEST_F(TQdrDataSetTest, TableOperations) {
    Run("CREATE TABLE A (X INTEGER);");
    TQdrTable t;
    t.SetDatabaseName("qdtest");
    t.SetTableName("A");
    // Renames the table in the file and the component's own TableName with it, so the calls below
    // go on with "B".
    t.RenameTable("B");
    EXPECT_EQ(t.TableName(), "B");
    EXPECT_TRUE(t.Exists());
    t.Open();
    t.Append();
    t.FieldByName("X").SetValue(5);
    t.Post();
    t.Close();
    // Runs on the closed table and removes the records but keeps the table, which opens again with
    // a count of 0.
    t.EmptyTable();
    t.Open();
    EXPECT_EQ(t.RecordCount(), 0);
    t.Close();
    t.DeleteTable();
    EXPECT_FALSE(t.Exists());
    try {
        t.DeleteTable();
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 20132);
    }
}

TEST(TQdrDataSetEngineError, MessagesCarryCodeAndText) {
    EXPECT_STREQ(EQdrEngineError(-4).what(),
                 "Quader Engine Error # -4 Error updating record - record was modified by other process");
    // A text passed in stands after the code.
    EXPECT_STREQ(EQdrEngineError(-8, "boom").what(), "Quader Engine Error # -8 boom");
    // A code without a known text still gives the prefix, ending in a space.
    EXPECT_STREQ(EQdrEngineError(-99).what(), "Quader Engine Error # -99 ");
    EXPECT_EQ(EQdrEngineError(-13).ErrorCode, -13);
}

// Texts into text columns take a shorter road into the record image; the
// bytes in the slot are the same the engine value's road leaves there.
TEST(TQdrDataSetFieldValues, TextsLandInTheirSlotAsTheEngineValueWouldPutThem) {
    TQdrFieldDefs defs;
    // With sizes 5 and 30 the texts fall short of the column, fill it exactly ("abcde") or exceed
    // it: the last one has 40 characters and is too long for both.
    for (int size : {5, 30}) {
        auto& f = static_cast<TQdrFieldDef&>(defs.CreateAndAdd());
        f.Name = "V" + std::to_string(size);
        f.SetType(TQdrColumnType::ctString, size);
    }
    defs.ComputeLayout();
    // The length 3 keeps the zero character, where a plain literal would end. The last text is
    // split in two because the "e" would otherwise be read as part of the hex escape.
    const std::string texts[] = {"abc", "Z\xC3\xBCrich", "abcd", "abcde", "abcdefghij", std::string("a\0b", 3),
                                 "\xE2\x82\xAC 5", "Stra\xC3\x9F" "e 12, 8000 Z\xC3\xBCrich, Schweiz und mehr"};
    for (int i = 0; i < 2; ++i) {
        for (const std::string& text : texts) {
            // Filled with 0xEE rather than zeros, so that a zero written by one road and left out
            // by the other shows up as a difference.
            std::vector<uint8_t> direct(size_t(defs.MemoryRecordSize()), 0xEE);
            std::vector<uint8_t> general = direct;
            StoreFieldValue(defs[i], i, Variant(text), direct.data(), nullptr);
            StoreEngineValue(defs[i], i, TQdrVariant::FromVariant(Variant(text)), general.data());
            EXPECT_EQ(direct, general) << defs[i].Name << ": " << text;
            Variant back;
            ASSERT_TRUE(ReadFieldValue(defs[i], i, direct.data(), nullptr, 0, back));
            EXPECT_EQ(defs[i].StorageType, TQdrStorageType::stString);
        }
    }
}

// The same for texts into memos: the bytes handed to the BLOB store are
// the ones the engine value's road gives, for texts with letters beyond
// ASCII, characters the code page lacks, a zero character and none at all;
// values of other kinds keep that road.
TEST(TQdrDataSetFieldValues, TextsIntoMemosAreTheBytesTheEngineValueWouldStore) {
    TQdrFieldDefs defs;
    static_cast<TQdrFieldDef&>(defs.CreateAndAdd()).SetType(TQdrColumnType::ctMemo, 0);
    defs.ComputeLayout();
    const TQdrFieldDef& memo = defs[0];
    ASSERT_EQ(memo.StorageType, TQdrStorageType::stMemo);
    const Variant values[] = {Variant("Bemerkung"), Variant("Z\xC3\xBCrich \xE2\x82\xAC"), Variant("\xE4\xB8\xAD ok"),
                              Variant(std::string("vor\0nach", 8)), Variant(std::string(5000, 'x')),
                              Variant(int64_t(4711)), Variant(2.5), Variant(true)};
    for (const Variant& value : values) {
        // The longer road done by hand: wrap the value, convert it to the memo's storage type,
        // take its bytes.
        TQdrVariant v = TQdrVariant::FromVariant(value);
        v.ConvertTo(memo.StorageType);
        EXPECT_EQ(BlobFieldBytes(memo, value), v.AsBytes()) << value.AsString();
    }
    const Bytes umlaut = BlobFieldBytes(memo, Variant("Z\xC3\xBCrich"));
    // Fixed bytes, since the loop would also pass if both roads were wrong in the same way. The ü
    // is the single byte 0xFC, giving 6 bytes where the UTF-8 input has 7.
    EXPECT_EQ(umlaut, (Bytes{'Z', 0xFC, 'r', 'i', 'c', 'h'}));
}

}  // namespace
}  // namespace traxel
