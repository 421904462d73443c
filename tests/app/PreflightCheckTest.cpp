// The dry run of a conversion: it finds every table with its records and
// target, the tables that need the repair or a password, and the journals
// that would be converted or skipped, and leaves the source folder exactly
// as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "app/core/PreflightCheck.h"
#include "app/core/SampleWriter.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// Every file below the folder with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // Keyed by full path, so two snapshots are equal only if the same files hold the same bytes:
    // an added, removed, renamed or changed file shows.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().string()] = std::string((std::istreambuf_iterator<char>(in)), {});
    }
    return files;
}

// Ignores upper and lower case. The result points into d.Tables, so it is valid only as long as
// the report lives, and it is nullptr when the table is not listed.
const TPreflightTable* Find(const TPreflightDatabase& d, const std::string& table) {
    for (const TPreflightTable& t : d.Tables)
        if (SameText(t.Table, table)) return &t;
    return nullptr;
}

// Writes a sample of 12 records per filled table into the folder. The password is set only
// together with encryption, and the tests must pass the same text to open the tables.
SampleResult Write(const TempDir& dir, const std::string& product, bool damaged, bool encrypted = false) {
    SampleOptions opt;
    opt.Product = product;
    opt.Folder = dir.Path();
    opt.Records = 12;
    if (damaged) opt.Damage = SampleOptions::TDamage::DisplayIndex;
    opt.Encrypted = encrypted;
    opt.Password = encrypted ? "Geheim 1" : "";
    return WriteSample(opt);
}

TEST(PreflightCheck, OrdersSetListsEveryTableAndTouchesNothing) {
    TempDir dir;
    const SampleResult written = Write(dir, "ven", true);
    // Taken after the sample is written and before the dry run, so that any difference comes from
    // the dry run.
    const auto before = Snapshot(dir.Path());
    const TPreflightReport r = PreflightCheck("ven", written.MainFile);
    EXPECT_EQ(Snapshot(dir.Path()), before);

    EXPECT_TRUE(r.Problems.empty()) << r.Problems.front();
    EXPECT_EQ(r.Target, dir.File("vendaro.ven"));
    ASSERT_EQ(r.Databases.size(), 3u);
    int64_t records = 0;
    for (size_t i = 0; i < r.Databases.size(); ++i) {
        // Copied out of the call's result, so it stays valid for the whole pass. The index ties
        // the report to the layout: databases must come in the same order.
        const SampleDatabase layout = SampleLayout("ven")[i];
        EXPECT_EQ(r.Databases[i].File, dir.File(layout.File));
        EXPECT_EQ(r.Databases[i].Tables.size(), layout.Tables.size());
        for (const TPreflightTable& t : r.Databases[i].Tables) {
            EXPECT_TRUE(t.Error.empty()) << t.Table << ": " << t.Error;
            records += t.Records;
            // The version table is listed and counted but not copied: its target is empty and
            // NotCopied holds the reason. The others keep their own name as target.
            if (SameText(t.Table, "version")) {
                EXPECT_TRUE(t.Target.empty());
                EXPECT_FALSE(t.NotCopied.empty());
            } else {
                EXPECT_EQ(t.Target, t.Table);
            }
            // Compares both ways: the damaged table must be flagged and no other may be.
            EXPECT_EQ(t.NeedsRepair, t.Table == DamagedTable("ven")) << t.Table;
        }
    }
    // The sum runs over all tables, the uncopied version table included, and must equal what the
    // writer reported.
    EXPECT_EQ(records, written.Records);
    // The 1 is the damaged table; a table that is merely not copied does not count.
    EXPECT_EQ(r.Attention(), 1);
}

TEST(PreflightCheck, PayrollJournalsFollowTheYearRules) {
    TempDir dir;
    const SampleResult written = Write(dir, "sa", false);
    const auto before = Snapshot(dir.Path());
    const TPreflightReport r = PreflightCheck("sa", written.MainFile);
    EXPECT_EQ(Snapshot(dir.Path()), before);

    std::map<std::string, std::string> outcome;  // journal name -> target or reason
    for (const TPreflightJournal& j : r.Journals)
        outcome[ExtractFileName(j.File)] = j.Converted ? ExtractFileName(j.Target) : j.Reason;
    // Checked before the lookups below, since operator[] would add an empty entry for a missing
    // journal.
    ASSERT_EQ(outcome.size(), 4u);
    EXPECT_EQ(outcome["buch_2004.sa"], "gehalt_2004.sa");
    EXPECT_EQ(outcome["buch_2005a.sa"], "gehalt_2005a.sa");
    // A skipped journal holds its reason in the map instead of a target, and the reason must name
    // what excluded it: the year 1999 here, "bak" in the next line.
    EXPECT_NE(outcome["buch_1999.sa"].find("1999"), std::string::npos);
    EXPECT_NE(outcome["buch_2004bak.sa"].find("bak"), std::string::npos);
    // Main database and the two converted journals, each with the list of
    // the payroll routine; the map of Personal gets the "*," in front.
    ASSERT_EQ(r.Databases.size(), 3u);
    const TPreflightTable* personal = Find(r.Databases[0], "Personal");
    ASSERT_NE(personal, nullptr);
    EXPECT_EQ(personal->FieldMap, "*,SUVA-Code->UVG-Code");
    EXPECT_EQ(r.Databases[0].Tables.size(), 11u);
    // Index 0 is the main database, so index 2 is the second converted journal: buch_2005a.sa
    // becomes gehalt_2005a.sa.
    EXPECT_EQ(r.Databases[2].Target, dir.File("gehalt_2005a.sa"));
    // Skipped journals are not obstacles; a taken target is.
    EXPECT_TRUE(r.Problems.empty());
    // The first run left this name free; now the target of buch_2004.sa exists, and the same
    // journal turns into an obstacle.
    std::ofstream(dir.File("gehalt_2004.sa")) << "neu";
    const TPreflightReport again = PreflightCheck("sa", written.MainFile);
    ASSERT_EQ(again.Problems.size(), 1u);
    EXPECT_NE(again.Problems[0].find("Fehler beim Updaten: " + dir.File("gehalt_2004.sa")), std::string::npos);
}

TEST(PreflightCheck, EncryptedTableNeedsItsPassword) {
    TempDir dir;
    const SampleResult written = Write(dir, "kvt", false, true);
    const TPreflightReport refused = PreflightCheck("kvt", written.MainFile);
    const TPreflightTable* without = Find(refused.Databases[0], "Firma");
    // An ASSERT, because the lines below go through the pointer.
    ASSERT_NE(without, nullptr);
    EXPECT_TRUE(without->NeedsPassword);
    // -1 means that the records could not be counted, unlike 0 for an empty table.
    EXPECT_EQ(without->Records, -1);
    const TPreflightReport with = PreflightCheck("kvt", written.MainFile, "", "Geheim 1");
    const TPreflightTable* firma = Find(with.Databases[0], "Firma");
    ASSERT_NE(firma, nullptr);
    EXPECT_FALSE(firma->NeedsPassword);
    EXPECT_EQ(firma->Records, 12);
    // "*" comes first, then the renamed fields as old->new: "Z1-Von" loses its hyphen and becomes
    // "Z1Von".
    EXPECT_EQ(firma->FieldMap, "*,Z1-Von->Z1Von,Z1-Bis->Z1Bis,Z2-Tag->Z2Tag");
    // The time routine copies a fixed list; the source's Version table is
    // not on it.
    const TPreflightTable* version = Find(with.Databases[0], "Version");
    ASSERT_NE(version, nullptr);
    EXPECT_TRUE(version->Target.empty());
    // With the password given nothing is left to attend to, although Version has no target.
    EXPECT_EQ(with.Attention(), 0);
}

TEST(PreflightCheck, ObstaclesTheConversionWouldStopAt) {
    TempDir dir;
    const SampleResult written = Write(dir, "kvt", false);
    std::ofstream(dir.File("mannzeit.kvt.~c1")) << "alt";
    // A second obstacle next to the taken backup name. Both must be reported in this order, so the
    // check may not stop at the first.
    std::filesystem::remove(dir.File("kontakt.knt"));
    const TPreflightReport r = PreflightCheck("kvt", written.MainFile);
    ASSERT_EQ(r.Problems.size(), 2u);
    EXPECT_NE(r.Problems[0].find("Fehler beim Updaten"), std::string::npos);
    EXPECT_NE(r.Problems[1].find("kontakt.knt"), std::string::npos);

    std::ofstream(dir.File("kein.kvt")) << "kein Tessera";
    const TPreflightReport notTessera = PreflightCheck("kvt", dir.File("kein.kvt"));
    // Just one problem, although kontakt.knt is still missing: a main file that is no Tessera
    // database ends the check before any database is listed.
    ASSERT_EQ(notTessera.Problems.size(), 1u);
    EXPECT_NE(notTessera.Problems[0].find("Datenbank kann nicht konvertiert werden"), std::string::npos);
    EXPECT_TRUE(notTessera.Databases.empty());
    // An unknown product is an error of the caller, so it throws instead of adding a problem to
    // the report.
    EXPECT_THROW(PreflightCheck("xx", written.MainFile), EConvertError);
}

}  // namespace
