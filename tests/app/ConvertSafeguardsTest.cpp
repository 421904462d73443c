// The conversion's safeguards end to end: a damaged table is repaired on
// the working copy (the backup stays byte for byte the old file), rejected
// records land in the file beside the target (ConvertRulesTest), and a recount that differs turns the end into a warning (exit 2).
#include <fstream>
#include <set>
#include <sstream>

#include "ConvertFixture.h"
#include "app/core/ConvertCommand.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "tsr/dataset/TTsrDatabase.h"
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
    o.Damage = SampleOptions::TDamage::DisplayIndex;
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

// The damages real files show besides a bad display index. Each table is
// repaired on the working copy and arrives with every record and every
// value of an undamaged set of the same seed; only the values of a memo or
// BLOB file that could not be read arrive empty.
struct DamageCase {
    const char* Name;
    SampleOptions::TDamage Damage;
    const char* LostType;  // the column type whose values are lost, or ""
};

class ConvertSafeguardsDamageKinds : public ::testing::TestWithParam<DamageCase> {};

TEST_P(ConvertSafeguardsDamageKinds, RepairedTableArrivesWithEveryReadableValue) {
    CopyAutoInc = false;
    const DamageCase& c = GetParam();
    SampleOptions o;
    o.Product = "ven";
    o.Records = 8;
    SampleSet clean(o);
    o.Damage = c.Damage;
    SampleSet set(o);
    const std::string table = DamagedTable("ven", c.Damage);
    Session s;
    s.Convert("ven", set.Set("vendaro.ven"));

    const std::vector<std::string> shown = s.MessageTexts();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "Tabelle muss repariert werden");
    EXPECT_EQ(shown[1], "Reparatur erfolgreich");
    EXPECT_EQ(shown.back(), "Datenbank konvertiert");

    const Rows want = ReadTessera(clean.Orig("vendaro.ven"), table);
    const Rows got = ReadQuader(set.Set("vendaro.ven"), table);
    ASSERT_EQ(got.Values.size(), want.Values.size());
    ASSERT_GT(want.Values.size(), 0u);
    // Which source columns lose their values: the memo or BLOB columns.
    std::set<std::string> lost;
    {
        TTsrDatabase db;
        db.DatabaseName = "LostColumns";
        db.Location = clean.Orig("vendaro.ven");
        TTsrTable t;
        t.Database = &db;
        t.TableName = table;
        t.Open();
        for (int i = 0; i < t.FieldCount(); ++i) {
            const TFieldType type = t.Fields(i).DataType();
            const bool memo = type == TFieldType::ftMemo || type == TFieldType::ftFmtMemo;
            const bool blob = type == TFieldType::ftBlob || type == TFieldType::ftGraphic;
            if ((std::string(c.LostType) == "memo" && memo) || (std::string(c.LostType) == "blob" && blob))
                lost.insert(t.Fields(i).FieldName());
        }
    }
    EXPECT_EQ(lost.empty(), *c.LostType == '\0');
    int compared = 0;
    for (size_t r = 0; r < want.Values.size(); ++r)
        for (size_t k = 0; k < want.Names.size(); ++k) {
            const int d = got.Field(want.Names[k]);
            ASSERT_GE(d, 0) << want.Names[k];
            const Variant& value = got.Values[r][size_t(d)];
            if (lost.count(want.Names[k])) {
                EXPECT_TRUE(value.IsClear() || value.AsString().empty()) << "record " << r + 1 << " " << want.Names[k];
                continue;
            }
            EXPECT_TRUE(SameValue(want.Values[r][k], value))
                << "record " << r + 1 << " " << want.Names[k] << ": " << want.Values[r][k].AsString() << " != "
                << value.AsString();
            ++compared;
        }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Damages, ConvertSafeguardsDamageKinds,
    ::testing::Values(DamageCase{"SecondaryIndex", SampleOptions::TDamage::SecondaryIndex, ""},
                      DamageCase{"MemoFile", SampleOptions::TDamage::MemoFile, "memo"},
                      DamageCase{"BlobFile", SampleOptions::TDamage::BlobFile, "blob"}),
    [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.Name); });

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
