// The conversion's safeguards end to end: a damaged table is repaired on
// the working copy (the backup stays byte for byte the old file), rejected
// records land in the file beside the target (ConvertRulesTest), and a recount that differs turns the end into a warning (exit 2).
#include <fstream>
#include <sstream>

#include "ConvertFixture.h"
#include "app/core/ConvertCommand.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "tsr/dataset/TTsrTable.h"

using namespace convert_test;

namespace {

class ConvertSafeguardsDamaged : public ::testing::TestWithParam<std::string> {};

TEST_P(ConvertSafeguardsDamaged, TableIsRepairedOnTheWorkingCopyAndArrivesWhole) {
    CopyAutoInc = false;
    const std::string product = GetParam();
    SampleOptions o;
    o.Product = product;
    o.Records = 8;
    o.Damaged = true;
    SampleSet set(o);
    const std::string main = ExtractFileName(set.Written().MainFile);
    const std::string table = DamagedTable(product);
    Session s;
    s.Convert(product, set.Set(main));

    const std::vector<std::string> shown = s.MessageTexts();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Tabelle muss repariert werden");
    EXPECT_EQ(shown[1], "Reparatur erfolgreich");
    EXPECT_EQ(shown.back(), "Datenbank konvertiert");
    EXPECT_EQ(s.main.LastOutcome(), TRunOutcome::roConverted);
    // The repair rewrote the working copy only.
    EXPECT_EQ(FileBytes(set.Set(main + ".~c1")), FileBytes(set.Orig(main)));
    EXPECT_FALSE(FileExists(set.Set(main + ".~c1.~tmp")));

    // The damaged table cannot be opened as it is; repaired, it holds the
    // records that arrived.
    TTsrDatabase db;
    db.DatabaseName = "RepairCheck";
    db.Location = set.Orig(main);
    TTsrTable t;
    t.Database = &db;
    t.TableName = table;
    t.RepairMode = true;
    t.Open();
    const int records = t.RecordCount();
    t.Close();
    db.Close();
    const std::string target = product == "sa" ? set.Set("gehalt.sa") : set.Set(main);
    EXPECT_EQ(ReadQuader(target, table).Values.size(), size_t(records));
    EXPECT_GT(records, 0);
}

INSTANTIATE_TEST_SUITE_P(Products, ConvertSafeguardsDamaged, ::testing::Values("ven", "kvt", "sa"));

// Adds one record to the target's Adresse after the copy's last record,
// through the conversion's own database, as a second user of the file
// could: the recount finds one more than were posted.
class Intruder : public TCopyObserver {
public:
    Intruder() { SetCopyObserver(this); }
    ~Intruder() override { SetCopyObserver(nullptr); }
    void RecordDone(int done) override {
        if (done != 3 || added_) return;
        TQdrTable t;
        t.SetDatabaseName("QdrDatabase");
        t.SetTableName("Adresse");
        t.Open();
        if (t.RecordCount() == 3) {
            t.Append();
            t.FieldByName("Name").SetValue(Variant("von aussen"));
            t.Post();
            added_ = true;
        }
        t.Close();
    }

private:
    bool added_ = false;
};

TEST(ConvertSafeguards, RecountThatDiffersEndsInAWarningAndExitTwo) {
    CopyAutoInc = false;
    SampleOptions o;
    o.Product = "kvt";
    o.Records = 3;
    SampleSet set(o);
    Intruder intruder;
    TConvertRequest request;
    request.Product = "kvt";
    request.Source = set.Set("mannzeit.kvt");
    request.ReportPath = set.Set("r.json");
    std::ostringstream log, messages;
    EXPECT_EQ(RunConvertCommand(request, log, messages), kConvertVerificationWarning);
    EXPECT_EQ(messages.str(), "Warnung: Datenbank konvertiert, Nachzählung weicht ab: Adresse\n");
    const std::string json = FileBytes(set.Set("r.json"));
    EXPECT_NE(json.find("\"table\": \"Adresse\", \"target_table\": \"Adresse\", \"read\": 3, \"posted\": 3, "
                        "\"failed\": 0, \"seconds\": "),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"verified\": false"), std::string::npos);
    EXPECT_NE(json.find("\"table\": \"Zeit\""), std::string::npos);
    EXPECT_NE(json.find("\"verified\": true"), std::string::npos);
    EXPECT_NE(json.find("\"result\": \"failed\""), std::string::npos);
}

}  // namespace
