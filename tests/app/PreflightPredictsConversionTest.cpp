// The dry run predicts the conversion: every table it says would be copied
// is copied from that database with as many records as it counted, and no
// other table is; then the restore gives back the byte-identical source and
// a second conversion of the same folder runs again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/core/ConvertCommand.h"
#include "app/core/PreflightCheck.h"
#include "app/core/RestoreBackup.h"
#include "app/core/SampleWriter.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// The value of a field inside one JSON object of the report (the report's
// objects are flat and its texts hold no quotes or braces).
std::string Field(const std::string& object, const std::string& name) {
    const size_t at = object.find("\"" + name + "\": ");
    if (at == std::string::npos) return "";
    const size_t from = at + name.size() + 4;
    std::string v = object.substr(from, object.find_first_of(",}", from) - from);
    if (!v.empty() && v.front() == '"') v = v.substr(1, v.size() - 2);
    return v;
}

// The copies a conversion made, as "database|table|records"; the main
// database is read from its backup, so its name loses the ".~c1". Entries
// of "not_copied" carry no "read" and are left out.
std::multiset<std::string> ConvertedTables(const std::string& json) {
    std::multiset<std::string> tables;
    for (size_t p = json.find("{\"database\""); p != std::string::npos; p = json.find("{\"database\"", p + 1)) {
        const std::string object = json.substr(p, json.find('}', p) - p + 1);
        if (Field(object, "read").empty()) continue;
        std::string db = Field(object, "database");
        if (db.size() > 4 && db.compare(db.size() - 4, 4, ".~c1") == 0) db.resize(db.size() - 4);
        tables.insert(db + "|" + Field(object, "table") + "|" + Field(object, "read"));
    }
    return tables;
}

std::multiset<std::string> PredictedTables(const TPreflightReport& r) {
    std::multiset<std::string> tables;
    for (const TPreflightDatabase& d : r.Databases)
        for (const TPreflightTable& t : d.Tables)
            if (!t.Target.empty()) tables.insert(d.File + "|" + t.Table + "|" + std::to_string(t.Records));
    return tables;
}

int Convert(const std::string& product, const std::string& source, const std::string& report) {
    TConvertRequest request;
    request.Product = product;
    request.Source = source;
    request.ReportPath = report;
    std::ostringstream log, messages;
    return RunConvertCommand(request, log, messages);
}

class PreflightPredictsConversion : public ::testing::TestWithParam<const char*> {};

TEST_P(PreflightPredictsConversion, SameTablesAndRecordsAsTheConversion) {
    const std::string product = GetParam();
    TempDir dir;
    SampleOptions opt;
    opt.Product = product;
    opt.Folder = dir.Path();
    opt.Records = 30;
    opt.Damage = SampleOptions::TDamage::DisplayIndex;
    const SampleResult written = WriteSample(opt);
    const TPreflightReport predicted = PreflightCheck(product, written.MainFile);
    ASSERT_TRUE(predicted.Problems.empty()) << predicted.Problems.front();
    EXPECT_EQ(predicted.Attention(), 1);  // the damaged table

    ASSERT_EQ(Convert(product, written.MainFile, dir.File("r.json")), kConvertOk);
    const auto converted = ConvertedTables(ReadFileBytes(dir.File("r.json")));
    EXPECT_FALSE(converted.empty());
    EXPECT_EQ(converted, PredictedTables(predicted));
    for (const TPreflightJournal& j : predicted.Journals) EXPECT_EQ(FileExists(j.Target), j.Converted) << j.File;
}

INSTANTIATE_TEST_SUITE_P(Products, PreflightPredictsConversion, ::testing::Values("ven", "kvt", "sa"));

TEST(PreflightPredictsConversionRestore, GivesBackTheSourceAndAllowsANewConversion) {
    TempDir dir;
    SampleOptions opt;
    opt.Product = "kvt";
    opt.Folder = dir.Path();
    opt.Records = 10;
    const SampleResult written = WriteSample(opt);
    const std::string original = ReadFileBytes(written.MainFile);
    ASSERT_EQ(Convert("kvt", written.MainFile, ""), kConvertOk);
    const std::string converted = ReadFileBytes(written.MainFile);
    ASSERT_NE(converted, original);
    // A second conversion of the converted folder is refused.
    EXPECT_NE(Convert("kvt", written.MainFile, ""), kConvertOk);

    ScriptedUiServices ui;
    ui.Answers.push_back(mrYes);
    {
        ScopedUi scope(ui);
        ASSERT_TRUE(RestoreBackup(written.MainFile).Restored);
    }
    EXPECT_EQ(ReadFileBytes(written.MainFile), original);
    EXPECT_EQ(ReadFileBytes(written.MainFile + ".neu"), converted);
    EXPECT_FALSE(FileExists(written.MainFile + ".~c1"));

    ASSERT_EQ(Convert("kvt", written.MainFile, ""), kConvertOk);
    EXPECT_EQ(ReadFileBytes(written.MainFile + ".~c1"), original);
}

}  // namespace
