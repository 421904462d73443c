// The recount of the new database after a conversion: a table is verified
// when the file holds what the copy posted (plus the script's own rows) and
// every record read was posted, rejected or skipped.
#include <gtest/gtest.h>

#include "app/core/ConversionVerification.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// Kunden and Artikel; Kunden gets n records.
std::string MakeTarget(const TempDir& dir, int n) {
    const std::string path = dir.File("neu.qdr");
    qdrtest::CreateDatabaseWithTables(path, {{"Kunden", {{"Nr", "INTEGER"}, {"Name", "VARCHAR", 30}}, {}},
                                             {"Artikel", {{"ArtNr", "VARCHAR", 20}}, {}}});
    TQdrDatabase db;
    db.SetDatabaseName("VerifyFixture");
    db.SetDatabaseFileName(path);
    db.Open();
    TQdrTable t;
    t.SetDatabaseName("VerifyFixture");
    t.SetTableName("Kunden");
    t.Open();
    for (int i = 0; i < n; ++i) {
        t.Append();
        t.FieldByName("Nr").SetValue(Variant(int64_t(i)));
        t.FieldByName("Name").SetValue(Variant("Kunde " + std::to_string(i)));
        t.Post();
    }
    t.Close();
    db.Close();
    return path;
}

// Deletes records of Kunden behind the converter's back.
void DeleteRecords(const std::string& path, int n) {
    TQdrDatabase db;
    db.SetDatabaseName("VerifyTamper");
    db.SetDatabaseFileName(path);
    db.Open();
    TQdrTable t;
    t.SetDatabaseName("VerifyTamper");
    t.SetTableName("Kunden");
    t.Open();
    for (int i = 0; i < n; ++i) {
        t.First();
        t.Delete();
    }
    t.Close();
    db.Close();
}

TEST(SafeguardVerification, MatchingCountsVerifyAndRemovedRecordsAreFound) {
    TempDir dir;
    const std::string path = MakeTarget(dir, 6);
    const std::vector<TTableTally> tallies = {{"Kunden", 7, 6, 1, 0, 0}, {"Artikel", 0, 0, 0, 0, 0}};
    TConversionVerification ok = VerifyConversion(path, tallies);
    ASSERT_EQ(ok.Tables.size(), 2u);
    EXPECT_TRUE(ok.AllVerified());
    EXPECT_EQ(ok.Tables[0].Found, 6);
    EXPECT_TRUE(ok.Warnings().empty());

    DeleteRecords(path, 2);
    TConversionVerification bad = VerifyConversion(path, tallies);
    EXPECT_FALSE(bad.AllVerified());
    EXPECT_FALSE(bad.Tables[0].Verified);
    EXPECT_TRUE(bad.Tables[1].Verified);
    EXPECT_EQ(bad.Tables[0].Found, 4);
    ASSERT_EQ(bad.Warnings().size(), 1u);
    EXPECT_EQ(bad.Warnings()[0], "Tabelle Kunden: 4 Datensätze in der neuen Datenbank, 6 erwartet");
}

struct TallyCase {
    const char* Name;
    std::vector<TTableTally> Tallies;
    bool Verified;
    int Warnings;
};

class SafeguardVerificationCases : public ::testing::TestWithParam<TallyCase> {};

TEST_P(SafeguardVerificationCases, JudgesTheFigures) {
    TempDir dir;
    const std::string path = MakeTarget(dir, 5);
    TConversionVerification v = VerifyConversion(path, GetParam().Tallies);
    ASSERT_EQ(v.Tables.size(), 1u);
    EXPECT_EQ(v.Tables[0].Verified, GetParam().Verified);
    EXPECT_EQ(int(v.Warnings().size()), GetParam().Warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Figures, SafeguardVerificationCases,
    ::testing::Values(
        // Two source databases fill one table: their figures add up.
        TallyCase{"TwoSourcesSummed", {{"Kunden", 3, 3, 0, 0, 0}, {"kunden", 2, 2, 0, 0, 0}}, true, 0},
        // The script's own row counts as existing.
        TallyCase{"ScriptRowsExisting", {{"Kunden", 4, 4, 0, 0, 1}}, true, 0},
        TallyCase{"SkippedEmptyRecords", {{"Kunden", 6, 5, 0, 1, 0}}, true, 0},
        // A record read but neither posted nor rejected went missing.
        TallyCase{"ReadNotAccounted", {{"Kunden", 6, 5, 0, 0, 0}}, false, 1},
        TallyCase{"BothWrong", {{"Kunden", 9, 7, 1, 0, 0}}, false, 2},
        TallyCase{"TableMissing", {{"Fehlt", 0, 0, 0, 0, 0}}, false, 1}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(SafeguardVerification, AFileThatCannotBeOpenedLeavesEveryTableUnverified) {
    TempDir dir;
    TConversionVerification v = VerifyConversion(dir.File("fehlt.qdr"), {{"Kunden", 1, 1}, {"Artikel", 0, 0}});
    ASSERT_EQ(v.Tables.size(), 2u);
    EXPECT_FALSE(v.AllVerified());
    EXPECT_EQ(v.Warnings().size(), 2u);
    EXPECT_EQ(v.Tables[0].Found, -1);
}

}  // namespace
