// traxel-cli dump on a Quader DB file: the text, CSV and JSON forms carry
// every record with nulls, dates, numbers, memos and BLOBs. Runs the tool
// built beside this test program and is skipped when it has not been built.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include "platform/DateTime.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/file/QdrDatabaseHeaders.h"
#include "support/CliTool.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// Standard output and the exit status (add " 2>&1" to the command to take
// standard error too).
std::pair<std::string, int> RunToolWithStatus(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " </dev/null").c_str(), "r");
    if (!p) return {out, -1};
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    const int status = pclose(p);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

std::string RunTool(const std::string& command) { return RunToolWithStatus(command).first; }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
        out.push_back(text.substr(start, p - start));
    return out;
}

// Two tables: Kunden with two records, an empty Leer.
void BuildFile(const std::string& path) {
    TQdrDatabase db;
    db.SetDatabaseName("dumpqdrfixture");
    db.SetDatabaseFileName(path);
    db.MaxConnections = 50;
    db.CreateDatabase();
    TQdrQuery q;
    q.SetDatabaseName("dumpqdrfixture");
    q.SetSQLText(
        "CREATE TABLE Kunden (Id AUTOINC, Name VARCHAR(20) NOT NULL, Born DATE, Amount FLOAT, Ok LOGICAL, "
        "Notiz MEMO, Bild BLOB, PRIMARY KEY (Id)); CREATE TABLE Leer (X INTEGER)");
    q.Execute();
    TQdrTable t;
    t.SetDatabaseName("dumpqdrfixture");
    t.SetTableName("Kunden");
    t.Open();
    t.Append();
    t.FieldByName("Name").SetValue(std::string("Meier, Hans"));
    t.FieldByName("Born").SetValue(Variant::FromDateTime(EncodeDate(1970, 5, 17)));
    t.FieldByName("Amount").SetValue(12.5);
    t.FieldByName("Ok").SetValue(true);
    t.FieldByName("Notiz").SetValue(std::string("Zeile 1\r\nZeile \"2\""));
    t.FieldByName("Bild").SetValue(Variant(Bytes{0x00, 0xAB, 0x10}));
    t.Post();
    t.Append();
    t.FieldByName("Name").SetValue(std::string("Zbinden"));
    t.Post();
    t.Close();
    db.Close();
}

TEST(DumpQdr, TextCsvAndJsonCarryEveryRecord) {
    const std::string tool = CliToolPath();
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "traxel-cli not built";
    TempDir dir;
    const std::string path = dir.File("ziel.qdb");
    BuildFile(path);
    const std::string base = "'" + tool + "' dump '" + path + "'";

    const auto csv = Lines(RunTool(base + " --format csv"));
    ASSERT_EQ(csv.size(), 8u) << RunTool(base + " --format csv 2>&1");
    EXPECT_EQ(csv[0], "# Kunden");
    EXPECT_EQ(csv[1], "Id,Name,Born,Amount,Ok,Notiz,Bild");
    EXPECT_EQ(csv[2], "1,\"Meier, Hans\",1970-05-17,12.5,true,\"Zeile 1\r");
    EXPECT_EQ(csv[3], "Zeile \"\"2\"\"\",0x00AB10");
    EXPECT_EQ(csv[4], "2,Zbinden,,,,,");
    EXPECT_EQ(csv[6], "# Leer");
    EXPECT_EQ(csv[7], "X");

    const std::string json = RunTool(base + " --format json");
    EXPECT_EQ(json.rfind("{\"file\": \"" + path + "\", \"kind\": \"qdr\", \"tables\": [", 0), 0u) << json;
    EXPECT_NE(json.find("{\"Id\": 1, \"Name\": \"Meier, Hans\", \"Born\": \"1970-05-17\", \"Amount\": 12.5, "
                        "\"Ok\": true, \"Notiz\": \"Zeile 1\\r\\nZeile \\\"2\\\"\", \"Bild\": \"0x00AB10\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"Id\": 2, \"Name\": \"Zbinden\", \"Born\": null, \"Amount\": null, \"Ok\": null, "
                        "\"Notiz\": null, \"Bild\": null}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"name\": \"Name\", \"type\": \"ftString\", \"size\": 20, \"required\": true}"),
              std::string::npos)
        << json;

    const std::string text = RunTool(base + " --format text --table Kunden");
    EXPECT_NE(text.find("Table Kunden (2 records)"), std::string::npos) << text;
    EXPECT_NE(text.find("  Name = Zbinden"), std::string::npos) << text;
    EXPECT_EQ(text.find("Table Leer"), std::string::npos) << text;
    // A table that is not there ends in an error, not in an empty dump.
    EXPECT_NE(RunTool(base + " --table Fehlt 2>&1").find("Fehlt"), std::string::npos);
}

// A file whose last commit was interrupted (its state byte still says
// "committing") is dumped as far as it reads, but the dump says the file
// needs repair and fails; an intact file dumps without that line.
TEST(DumpQdr, AFileLeftInACommitIsReportedAsNeedingRepair) {
    const std::string tool = CliToolPath();
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "traxel-cli not built";
    TempDir dir;
    const std::string path = dir.File("ziel.qdb");
    BuildFile(path);
    const std::string command = "'" + tool + "' dump '" + path + "' --table Kunden 2>&1";
    const auto [intact, intactStatus] = RunToolWithStatus(command);
    EXPECT_EQ(intactStatus, 0) << intact;
    EXPECT_EQ(intact.find("repariert"), std::string::npos) << intact;
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(qdrfile::kOffFileState);
        f.put(char(qdrfile::kFileStateCommitting));
    }
    const auto [flagged, status] = RunToolWithStatus(command);
    EXPECT_EQ(status, 1) << flagged;
    EXPECT_NE(flagged.find("muss repariert werden"), std::string::npos) << flagged;
    EXPECT_NE(flagged.find("Zbinden"), std::string::npos) << flagged;
}

}  // namespace
