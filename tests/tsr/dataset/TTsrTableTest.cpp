// Tables opened through the dataset layer: every record and field value of
// tables of levels 3 to 5 with indexes, in a container and in a folder; the
// connection rules; an index that does not fit its table (-28) and the
// repair sequence that rewrites the table so it opens normally.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/OsFile.h"
#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/index/TsrIndexBuilder.h"
#include "tsr/index/TsrIndexNames.h"
#include "tsr/pages/TTsrPageManager.h"
#include "tsr/restructure/TsrRestructureTable.h"

#include <fstream>

using namespace traxel;
using tsrfix::Col;

namespace {

TTsrIndexSpec IndexOn(const std::string& name, const std::string& columns, bool unique) {
    TTsrIndexSpec s;
    s.Name = name;
    s.Columns = columns;
    s.Unique = unique;
    return s;
}

struct Case {
    int Level;
    tsrfix::TsrTestDb::Kind Kind;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& p) {
    return "Level" + std::to_string(p.param.Level) +
           (p.param.Kind == tsrfix::TsrTestDb::Container ? "Container" : "Folder");
}

class TTsrTableTest : public ::testing::TestWithParam<Case> {
protected:
    int Level() const { return GetParam().Level; }
    std::string Location() const {
        return GetParam().Kind == tsrfix::TsrTestDb::Container ? Db.ContainerPath() : Db.Folder();
    }
    void Connect(TTsrDatabase& db) {
        Db.Shut();
        db.Name = "Db";
        db.DatabaseName = "TestDb" + std::to_string(Level());
        db.Location = Location();
        db.Open();
    }
    tsrfix::TsrTestDb Db{GetParam().Kind};
};

// The value a TTsrTable shows for a written value: a link column refers to
// a record of the table itself, whose display column is its AutoInc id.
Variant Shown(const TTsrTableSpec& spec, size_t col, const Variant& written, int rowNumber) {
    if (spec.Columns[col].TypeCode == tsrcode::Link && !written.IsClear())
        return Variant(std::to_string(written.AsInt64()));
    return tsrfix::Expected(spec, col, written, rowNumber);
}

TEST_P(TTsrTableTest, DeliversEveryRecordAndFieldValue) {
    TTsrTableSpec spec = tsrfix::AllTypesSpec(Level());
    const std::string table = "Alltypes";
    spec.Indexes = {AutoIncIndexName(table, Level()), Level() <= 3 ? "ByName.ind" : "ByName"};
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 7; ++i) rows.push_back(tsrfix::AllTypesRow(spec, i));
    BuildTable(Db.Fs(), spec, rows);
    BuildTableIndexes(Db.Fs(), "Alltypes.dat",
                      {IndexOn(spec.Indexes[0], "Id", true), IndexOn(spec.Indexes[1], "Name", false)});

    TTsrDatabase db;
    Connect(db);
    EXPECT_EQ(db.DatabaseType, GetParam().Kind == tsrfix::TsrTestDb::Container ? TTsrDatabaseType::dbtSingleFile
                                                                                : TTsrDatabaseType::dbtDirectory);
    TTsrTable t;
    t.Database = &db;
    t.TableName = table;
    t.Open();
    EXPECT_EQ(t.TableLevel, Level());
    ASSERT_EQ(t.FieldCount(), int(spec.Columns.size()));
    ASSERT_EQ(t.RecordCount(), int(rows.size()));
    int n = 0;
    for (t.First(); !t.Eof(); t.Next(), ++n) {
        ASSERT_LT(n, int(rows.size()));
        for (size_t c = 0; c < spec.Columns.size(); ++c) {
            const Variant want = Shown(spec, c, rows[size_t(n)][c], n + 1);
            const Variant got = t.Fields(int(c)).Value();
            EXPECT_TRUE(tsrfix::SameValue(got, want))
                << "row " << n << " column " << spec.Columns[c].Name << ": " << got.AsString() << " vs "
                << want.AsString();
        }
    }
    EXPECT_EQ(n, int(rows.size()));
    // The Tessera definitions carry what the plain ones cannot.
    const TTsrFieldDefs& defs = t.FieldDefsTsr();
    EXPECT_EQ(defs[defs.IndexOf("Colour")].Specification, "rot,grün,blau");
    EXPECT_EQ(defs[defs.IndexOf("Id")].Specification, "Id");
    EXPECT_EQ(defs[defs.IndexOf("Name")].Size, 20);
    EXPECT_EQ(defs[defs.IndexOf("Parent")].Size, 255);
    t.Close();
}

// The dataset refills a text field in place from record to record: a
// shorter text after a longer one, NULL, an empty text and a text with
// characters outside ASCII read exactly as written, forwards and backwards.
TEST_P(TTsrTableTest, TextsRefilledRecordAfterRecordKeepNoTailOfTheTextBefore) {
    TTsrTableSpec spec;
    spec.TableName = "Texte";
    spec.Level = Level();
    spec.Columns = {tsrfix::Col("Text", tsrcode::String, 60), tsrfix::Col("Zahl", tsrcode::Integer)};
    const std::vector<Variant> texts = {Variant(std::string(58, 'x') + "yz"), Variant("kurz"), Variant::Null(),
                                        Variant(""), Variant("Zürich Straße 12"), Variant("a")};
    std::vector<std::vector<Variant>> rows;
    for (size_t i = 0; i < texts.size(); ++i) rows.push_back({texts[i], Variant(int(i))});
    BuildTable(Db.Fs(), spec, rows);
    TTsrDatabase db;
    Connect(db);
    TTsrTable t;
    t.Database = &db;
    t.TableName = "Texte";
    t.Open();
    // A string column without indicator byte in levels 1-3 has no NULL:
    // it reads as the empty text there.
    auto expected = [&](size_t i) {
        const bool noNull = Level() <= 3 && texts[i].IsNull();
        return noNull ? Variant("") : texts[i];
    };
    size_t n = 0;
    for (t.First(); !t.Eof(); t.Next(), ++n) {
        ASSERT_LT(n, texts.size());
        EXPECT_EQ(t.Fields(0).IsNull(), expected(n).IsNull()) << n;
        EXPECT_EQ(t.Fields(0).Value().AsString(), expected(n).AsString()) << n;
        EXPECT_EQ(t.Fields(1).Value().AsInt64(), int64_t(n));
    }
    EXPECT_EQ(n, texts.size());
    for (t.Last(); !t.Bof(); t.Prior()) {
        --n;
        EXPECT_EQ(t.Fields(0).Value().AsString(), expected(n).AsString()) << n;
    }
    EXPECT_EQ(n, 0u);
    t.Close();
}

// Records are read ahead in blocks of several pages' worth. Whatever way
// the cursor moves (forwards, backwards, jumps into the middle of a block
// and across its ends) each record arrives with its own values.
TEST_P(TTsrTableTest, RecordsReadAheadArriveRightWhicheverWayTheCursorMoves) {
    constexpr int kRecords = 2500;  // a dozen blocks and more
    BuildTable(Db.Fs(), tsrfix::NumberedSpec(Level()), tsrfix::NumberedRows(kRecords));
    TTsrDatabase db;
    Connect(db);
    TTsrTable t;
    t.Database = &db;
    t.TableName = "Posten";
    t.Open();
    auto expectOn = [&](int n, const char* how) {
        ASSERT_EQ(t.RecNo(), n) << how;
        EXPECT_EQ(t.Fields(0).Value().AsInt64(), n) << how;
        EXPECT_EQ(t.Fields(1).Value().AsString(), "Satz " + std::to_string(n)) << how;
    };
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) expectOn(++n, "forwards");
    EXPECT_EQ(n, kRecords);
    for (t.Last(); !t.Bof(); t.Prior()) expectOn(n--, "backwards");
    EXPECT_EQ(n, 0);
    // Jumps, each followed by steps both ways across where a block read
    // from the jump's target would begin or end.
    for (int target : {1250, 7, kRecords - 3, 600, 599, 2}) {
        t.SetRecNo(target);
        expectOn(target, "after a jump");
        for (int i = 1; i <= 300 && target + i <= kRecords; ++i) {
            t.Next();
            expectOn(target + i, "forwards after a jump");
        }
        t.SetRecNo(target);
        for (int i = 1; i <= 300 && target - i >= 1; ++i) {
            t.Prior();
            expectOn(target - i, "backwards after a jump");
        }
    }
    t.Refresh();
    expectOn(t.RecNo(), "after Refresh");
    t.Close();
}

// A connection announces its share of the process-wide page cache while it
// is connected. Without it the limit is 0 and every tile load drops all the
// others: a table read twice would come from the disk twice, and no read
// could run ahead.
TEST_P(TTsrTableTest, ConnectionKeepsWhatItReadInItsShareOfThePageCache) {
    TTsrTableSpec spec = tsrfix::AllTypesSpec(Level());
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 1500; ++i) rows.push_back(tsrfix::AllTypesRow(spec, i % 20));
    BuildTable(Db.Fs(), spec, rows);

    TTsrPageManager& pm = TTsrPageManager::Instance();
    const int64_t before = pm.CacheLimit();
    const int64_t share = TTsrDatabase::kSessionCacheKB * 1024;
    {
        TTsrDatabase db;
        Connect(db);
        EXPECT_EQ(pm.CacheLimit(), before + share);
        TTsrDatabase other;
        other.DatabaseName = "Other";
        other.Location = Location();
        other.Open();
        EXPECT_EQ(pm.CacheLimit(), before + 2 * share);
        other.Close();
        EXPECT_EQ(pm.CacheLimit(), before + share);

        TTsrTable t;
        t.Database = &db;
        t.TableName = "Alltypes";
        t.Open();
        int64_t read = 0;
        for (t.First(); !t.Eof(); t.Next()) ++read;
        EXPECT_EQ(read, 1500);
        // The whole table stays cached, far more than the one or two tiles
        // a site pins (the table is well below the share).
        const int64_t tableBytes = 1500 * int64_t(t.Files()->Data().RecordSize());
        ASSERT_LT(tableBytes, share);
        EXPECT_GE(pm.CacheUsed(), tableBytes);
        t.Close();
    }
    EXPECT_EQ(pm.CacheLimit(), before);
}

TEST_P(TTsrTableTest, TableNamesAndExists) {
    TTsrTableSpec a = tsrfix::AllTypesSpec(Level(), "Kunden");
    TTsrTableSpec b = tsrfix::AllTypesSpec(Level(), "Artikel");
    BuildTable(Db.Fs(), a, {});
    BuildTable(Db.Fs(), b, {tsrfix::AllTypesRow(b, 0)});
    TTsrDatabase db;
    Connect(db);
    std::vector<std::string> names;
    db.GetTableNames(names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Artikel", "Kunden"}));
    db.GetTableNames(names, true);
    EXPECT_TRUE(names.empty());

    TTsrTable t;
    t.Database = &db;
    EXPECT_FALSE(t.Exists());
    t.TableName = "Fehlt";
    EXPECT_FALSE(t.Exists());
    t.TableName = "Kunden";
    EXPECT_TRUE(t.Exists());
    t.Open();
    EXPECT_TRUE(t.Eof());
    EXPECT_EQ(t.RecordCount(), 0);
}

// Kunden with an AutoInc column, a display index whose stored key
// description gives the date column the wrong size, and a user index.
void BuildDamagedDisplayIndex(TfsFileSystem* fs, int level, int records) {
    TTsrTableSpec s;
    s.TableName = "Kunden";
    s.Level = level;
    s.Columns = {Col("Id", tsrcode::AutoInc), Col("Name", tsrcode::String, 20), Col("Born", tsrcode::Date)};
    const std::string byName = level <= 3 ? "ByName.ind" : "ByName";
    s.Indexes = {AutoIncIndexName("Kunden", level), DisplayIndexName("Kunden", level), byName};
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < records; ++i)
        rows.push_back({Variant(), Variant("Name " + std::to_string(records - i)),
                        Variant::FromDateTime(EncodeDate(1980 + i % 30, 1 + i % 12, 1 + i % 28))});
    BuildTable(fs, s, rows);
    TTsrIndexSpec display;
    display.Name = s.Indexes[1];
    display.RawParts = {TTsrKeyPart{3, 3, tsrcode::Date}};  // a date is 4 or 5 bytes
    BuildTableIndexes(fs, "Kunden.dat", {IndexOn(s.Indexes[0], "Id", true), display, IndexOn(byName, "Name", false)});
}

std::vector<std::vector<Variant>> AllValues(TTsrTable& t) {
    std::vector<std::vector<Variant>> out;
    for (t.First(); !t.Eof(); t.Next()) {
        std::vector<Variant> row;
        for (int i = 0; i < t.FieldCount(); ++i) row.push_back(t.Fields(i).Value());
        out.push_back(row);
    }
    return out;
}

TEST_P(TTsrTableTest, InconsistentIndexIsMinus28AndTheRepairSequenceMendsIt) {
    BuildDamagedDisplayIndex(Db.Fs(), Level(), 25);
    const auto before = tsrfix::ReadAllRows(Db.Fs(), "Kunden.dat");
    TTsrDatabase db;
    Connect(db);
    TTsrTable t;
    t.Name = "TsrTab1";
    t.Database = &db;
    t.TableName = "Kunden";
    try {
        t.Open();
        FAIL() << "opened";
    } catch (const ETesseraError& e) {
        EXPECT_EQ(e.ReasonCode, -28);
        EXPECT_NE(std::string(e.what()).find("Opening table \"Kunden\""), std::string::npos) << e.what();
    }
    EXPECT_FALSE(t.Active());

    // The repair sequence: repair mode, AutoInc indications cleared,
    // restructure, database closed, repair mode off.
    int lastPercent = -1;
    t.OnProgress = [&](TTsrDataSet&, int percent) { lastPercent = percent; };
    t.RepairMode = true;
    t.Open();
    tsrfix::ClearAutoIncIndications(t);
    t.AlterTable();
    EXPECT_EQ(lastPercent, 100);
    db.Close();
    t.RepairMode = false;

    t.Open();
    EXPECT_EQ(t.FieldDefsTsr()[0].Specification, "");
    const auto after = AllValues(t);
    ASSERT_EQ(after.size(), before.size());
    for (size_t r = 0; r < after.size(); ++r)
        for (size_t c = 0; c < after[r].size(); ++c)
            EXPECT_TRUE(tsrfix::SameValue(after[r][c], before[r][c])) << r << "/" << c;
    t.Close();
    db.Close();
    // No display index any more, the user index kept, no temporary table left.
    Db.Reopen();
    TTsrTableFiles files(Db.Fs(), "Kunden.dat");
    files.Open(true, false, "");
    const auto& idx = files.Header().Indexes;
    EXPECT_EQ(std::count(idx.begin(), idx.end(), DisplayIndexName("Kunden", Level())), 0);
    EXPECT_EQ(std::count(idx.begin(), idx.end(), Level() <= 3 ? "ByName.ind" : "ByName"), 1);
    EXPECT_EQ(files.Header().AutoIncCounter, 26);
    files.Close();
    TTsrTableFiles temp(Db.Fs(), "~unden.dat");
    EXPECT_ANY_THROW(temp.Open(true, false, ""));
}

TEST_P(TTsrTableTest, RestructureAddsAnEmptyColumnAndKeepsTheRest) {
    BuildDamagedDisplayIndex(Db.Fs(), Level(), 5);
    TTsrDatabase db;
    Connect(db);
    TTsrTable t;
    t.Database = &db;
    t.TableName = "Kunden";
    t.RepairMode = true;
    t.Open();
    TTsrFieldDef& extra = t.FieldDefsTsr().Add();
    extra.Name = "Ort";
    extra.DataTypeTsr = TTsrDataType::dtString;
    extra.Size = 30;
    t.FieldDefsTsr()[0].Specification.clear();
    // Born becomes a text column fed from the old dates.
    t.FieldDefsTsr()[2].DataTypeTsr = TTsrDataType::dtString;
    t.FieldDefsTsr()[2].Size = 30;
    t.AlterTable();
    ASSERT_TRUE(t.Active());
    ASSERT_EQ(t.FieldCount(), 4);
    int n = 0;
    for (t.First(); !t.Eof(); t.Next(), ++n) {
        EXPECT_EQ(t.Fields(0).Value().AsInt64(), n + 1);
        EXPECT_EQ(t.Fields(1).Value().AsString(), "Name " + std::to_string(5 - n));
        EXPECT_FALSE(t.Fields(2).Value().AsString().empty());
        EXPECT_TRUE(t.Fields(3).Value().IsClear() || t.Fields(3).Value().AsString().empty());
    }
    EXPECT_EQ(n, 5);
}

INSTANTIATE_TEST_SUITE_P(Levels, TTsrTableTest,
                         ::testing::Values(Case{3, tsrfix::TsrTestDb::Container},
                                           Case{4, tsrfix::TsrTestDb::Container},
                                           Case{5, tsrfix::TsrTestDb::Container},
                                           Case{3, tsrfix::TsrTestDb::Directory},
                                           Case{5, tsrfix::TsrTestDb::Directory}),
                         CaseName);

TEST(TTsrTableDatabase, ConnectionRules) {
    TempDir dir;
    TTsrDatabase a, b;
    a.Name = "A";
    b.Name = "B";
    a.DatabaseName = b.DatabaseName = "Same";
    a.Location = b.Location = dir.Path();
    a.Open();
    try {
        b.Open();
        FAIL() << "second database of the same name connected";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Duplicate database name: \"B\"");
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/" + std::filesystem::path(dir.Path()).filename().string() +
                                        ".tsrd"));
    a.Close();

    // Any other existing file connects to its folder.
    const std::string other = dir.File("notes.txt");
    { std::ofstream(other) << "x"; }
    b.Location = other;
    b.Open();
    EXPECT_EQ(b.DatabaseType, TTsrDatabaseType::dbtDirectory);
    b.Close();

    TTsrDatabase c;
    c.Location = dir.File("missing/folder");
    try {
        c.Open();
        FAIL() << "connected to a missing folder";
    } catch (const ETesseraError& e) {
        EXPECT_EQ(e.ErrorCode, -58);
        EXPECT_NE(std::string(e.what()).find("Opening database"), std::string::npos);
    }

    TTsrTable t;
    t.Name = "T";
    t.Database = &a;
    EXPECT_THROW(t.Open(), EDatabaseError);  // no table name
}

TEST(TTsrTableRestructure, TemporaryName) {
    EXPECT_EQ(RestructureTempName("Kunden.dat"), "~unden.dat");
    EXPECT_EQ(RestructureTempName("A.dat"), "~.dat");
    EXPECT_EQ(RestructureTempName("sub/Kunden.dat"), "sub/~unden.dat");
}

// A table whose files cannot be closed (the disk fails) still leaves its
// database: the database must not close it again once it is gone.
TEST(TTsrTableClose, AFailedCloseStillLeavesTheDatabase) {
    tsrfix::TsrTestDb files{tsrfix::TsrTestDb::Container};
    TTsrTableSpec s;
    s.TableName = "Akten";
    s.Level = 4;
    s.Columns = {Col("Id", tsrcode::AutoInc), Col("Notiz", tsrcode::Memo)};
    BuildTable(files.Fs(), s, {{Variant(), Variant("eins")}});
    files.Shut();
    TTsrDatabase db;
    db.Name = "Db";
    db.DatabaseName = "CloseFails";
    db.Location = files.ContainerPath();
    db.Open();
    auto t = std::make_unique<TTsrTable>();
    t->Database = &db;
    t->TableName = "Akten";
    t->Open();
    ASSERT_EQ(db.DataSetCount(), 1);
    // Locks stay: a refused lock is waited for, not failed at once.
    SetIoFaultHook([](IoOp op, const std::string&) {
        if (op != IoOp::Lock) throw EInOutError("disk failed", EIO);
    });
    EXPECT_THROW(t->Close(), Exception);
    SetIoFaultHook(nullptr);
    EXPECT_FALSE(t->Active());
    EXPECT_EQ(db.DataSetCount(), 0);
    t.reset();
    db.Close();  // would close the destroyed table again
}

}  // namespace
