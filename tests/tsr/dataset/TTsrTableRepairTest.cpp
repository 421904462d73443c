// The repair sequence (repair mode, AutoInc indications cleared,
// restructure) on tables damaged the ways real files get damaged: a
// secondary index whose stored key description does not fit its table (by
// size, by type, by total length, by a column that is gone), a damaged
// display index, a memo or BLOB file that cannot be opened, and column
// names with umlauts in an old level. Every record reads back equal, with
// the values of a file that could not be read empty.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/index/TsrIndexBuilder.h"
#include "tsr/index/TsrIndexNames.h"

using namespace traxel;
using tsrfix::Col;

namespace {

enum class Damage { SecondaryBySize, SecondaryByType, SecondaryByLength, DisplayIndex, GoneColumn, MemoFile, BlobFile };

struct RepairCase {
    const char* Name;
    Damage Kind;
    int Level;
    int16_t Reason;           // of the first, normal open
    int MissingColumn = -1;   // whose values could not be read and come back empty
    bool Warning = false;     // an index is left out with a warning
};

std::string IndexName(const std::string& name, int level) { return level <= 3 ? name + ".ind" : name; }

// A table with an AutoInc column, a text column with an umlaut in its name
// in every level, a date, a memo and a BLOB.
TTsrTableSpec Spec(int level) {
    TTsrTableSpec s;
    s.TableName = "Kunden";
    s.Level = level;
    s.BlobBlockSize = 512;
    s.Columns = {Col("Id", tsrcode::AutoInc), Col("Straße", tsrcode::String, 20), Col("Geburtstag", tsrcode::Date),
                 Col("Notiz", tsrcode::Memo), Col("Bild", tsrcode::Blob)};
    s.Columns[4].RawBlob = true;
    s.AutoIncIndication = {"Straße"};
    s.Indexes = {AutoIncIndexName("Kunden", level), DisplayIndexName("Kunden", level), IndexName("NachName", level)};
    return s;
}

void Build(tsrfix::TsrTestDb& db, const RepairCase& c) {
    TTsrTableSpec s = Spec(c.Level);
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 30; ++i)
        rows.push_back({Variant(), Variant("Müller " + std::to_string(30 - i)),
                        Variant::FromDateTime(EncodeDate(1850 + i, 1 + i % 12, 1 + i % 28)),
                        Variant("Notiz " + std::to_string(i)), Variant(tsrfix::PictureBytes(i, 700))});
    BuildTable(db.Fs(), s, rows);
    TTsrIndexSpec autoInc(s.Indexes[0], "Id", true);
    TTsrIndexSpec display(s.Indexes[1], "Straße");
    TTsrIndexSpec secondary(s.Indexes[2], "Straße");
    // The damage lies in the stored key description only: the index files
    // are written with parts that do not fit the columns.
    switch (c.Kind) {
        case Damage::SecondaryBySize: secondary.RawParts = {TTsrKeyPart{3, 3, tsrcode::Date}}; break;
        case Damage::SecondaryByType: secondary.RawParts = {TTsrKeyPart{2, 4, tsrcode::Integer}}; break;
        case Damage::SecondaryByLength: secondary.RawParts = {TTsrKeyPart{2, 600, tsrcode::String}}; break;
        case Damage::DisplayIndex: display.RawParts = {TTsrKeyPart{3, 3, tsrcode::Date}}; break;
        case Damage::GoneColumn: secondary.RawParts = {TTsrKeyPart{9, 4, tsrcode::Integer}}; break;
        case Damage::MemoFile:
        case Damage::BlobFile: break;
    }
    BuildTableIndexes(db.Fs(), "Kunden.dat", {autoInc, display, secondary});
    db.Shut();
    const std::string folder = db.Folder();
    if (c.Kind == Damage::MemoFile) {
        OsFile f(folder + "/Kunden.mmo", OpenMode::ReadWrite);
        f.Truncate(0);  // the header is gone
    }
    if (c.Kind == Damage::BlobFile) {
        OsFile f(folder + "/Kunden.blb", OpenMode::ReadWrite);
        uint8_t size[4];
        le::put32(size, 70000);  // a block size no file can have
        f.WriteAt(8, size, 4);
    }
    db.Reopen();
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

class TTsrTableRepair : public ::testing::TestWithParam<RepairCase> {};

}  // namespace

TEST_P(TTsrTableRepair, RepairedTableOpensWithEveryRecordEqual) {
    const RepairCase c = GetParam();
    tsrfix::TsrTestDb files(tsrfix::TsrTestDb::Directory);
    {
        // The values before the damage, read with every file intact.
        RepairCase intact = c;
        intact.Kind = Damage::DisplayIndex;
        tsrfix::TsrTestDb clean(tsrfix::TsrTestDb::Directory);
        Build(clean, intact);
        clean.Shut();
        TTsrDatabase db;
        db.DatabaseName = std::string("Clean") + c.Name;
        db.Location = clean.Folder();
        TTsrTable t;
        t.Database = &db;
        t.TableName = "Kunden";
        t.RepairMode = true;
        t.Open();
        const auto before = AllValues(t);
        t.Close();
        db.Close();

        Build(files, c);
        files.Shut();
        TTsrDatabase damaged;
        damaged.DatabaseName = std::string("Damaged") + c.Name;
        damaged.Location = files.Folder();
        TTsrTable d;
        d.Database = &damaged;
        d.TableName = "Kunden";
        try {
            d.Open();
            FAIL() << "a damaged table opened";
        } catch (const ETesseraError& e) {
            EXPECT_EQ(e.ReasonCode, -c.Reason) << e.what();
        }
        d.RepairMode = true;
        d.Open();
        tsrfix::ClearAutoIncIndications(d);
        d.AlterTable();
        if (c.Warning) {
            ASSERT_EQ(d.RestructureWarnings.size(), 1u);
            EXPECT_NE(d.RestructureWarnings[0].find("NachName"), std::string::npos) << d.RestructureWarnings[0];
        } else {
            EXPECT_TRUE(d.RestructureWarnings.empty()) << d.RestructureWarnings.front();
        }
        damaged.Close();
        d.RepairMode = false;

        d.Open();  // normally now
        const auto after = AllValues(d);
        ASSERT_EQ(after.size(), before.size());
        for (size_t r = 0; r < after.size(); ++r)
            for (size_t k = 0; k < after[r].size(); ++k) {
                if (int(k) == c.MissingColumn) {
                    EXPECT_TRUE(after[r][k].IsClear()) << "row " << r;
                    continue;
                }
                EXPECT_TRUE(tsrfix::SameValue(after[r][k], before[r][k]))
                    << "row " << r << " column " << k << ": " << after[r][k].AsString() << " / " << before[r][k].AsString();
            }
        EXPECT_EQ(d.FieldDefsTsr()[1].Name, "Straße");
        d.Close();
        damaged.Close();
    }
    // The user index is made again from its key column unless it could not
    // be; the stored description now fits.
    files.Reopen();
    TTsrTableFiles table(files.Fs(), "Kunden.dat");
    table.Open(true, false, "");
    const auto& idx = table.Header().Indexes;
    EXPECT_EQ(std::count(idx.begin(), idx.end(), IndexName("NachName", c.Level)), c.Warning ? 0 : 1);
    table.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Damages, TTsrTableRepair,
    ::testing::Values(RepairCase{"SecondaryBySize3", Damage::SecondaryBySize, 3, 28},
                      RepairCase{"SecondaryBySize5", Damage::SecondaryBySize, 5, 28},
                      RepairCase{"SecondaryByType4", Damage::SecondaryByType, 4, 28},
                      RepairCase{"SecondaryByLength3", Damage::SecondaryByLength, 3, 28},
                      RepairCase{"DisplayIndex3", Damage::DisplayIndex, 3, 28},
                      RepairCase{"GoneColumn5", Damage::GoneColumn, 5, 28, -1, true},
                      RepairCase{"MemoFile3", Damage::MemoFile, 3, 31, 3},
                      RepairCase{"BlobFile5", Damage::BlobFile, 5, 111, 4}),
    [](const ::testing::TestParamInfo<RepairCase>& p) { return std::string(p.param.Name); });
