// traxel-cli dump on a built Tessera folder: the text, CSV and JSON forms
// carry every record. Runs the tool built beside this test program and is
// skipped when it has not been built.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "support/CliTool.h"
#include "support/TsrFixtures.h"

using namespace traxel;
using tsrfix::Col;

namespace {

// Runs the command through a shell and returns what it writes to standard output, read in blocks
// of up to 4096 bytes. Standard input comes from /dev/null, so a tool that asks for input gets end
// of file instead of hanging the test. The exit status is dropped, and a failed popen gives an
// empty string.
std::string RunTool(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " </dev/null").c_str(), "r");
    if (!p) return out;
    std::array<char, 4096> buf{};
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    pclose(p);
    return out;
}

// Only text that ends in a newline counts as a line: "a\nb" gives just "a". The size check on the
// CSV output therefore also proves that its last record is terminated.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t p; (p = text.find('\n', start)) != std::string::npos; start = p + 1)
        out.push_back(text.substr(start, p - start));
    return out;
}

TEST(TsrDumpTool, TextCsvAndJsonCarryEveryRecord) {
    const std::string tool = CliToolPath();
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "traxel-cli not built";
    tsrfix::TsrTestDb fixture(tsrfix::TsrTestDb::Directory);
    TTsrTableSpec s;
    s.TableName = "Kunden";
    s.Level = 4;
    s.Columns = {Col("Id", tsrcode::AutoInc), Col("Name", tsrcode::String, 20), Col("Born", tsrcode::Date),
                 Col("Amount", tsrcode::Float, 0, 2)};
    BuildTable(fixture.Fs(), s,
               {{Variant(), Variant("Meier, Hans"), Variant::FromDateTime(EncodeDate(1970, 5, 17)), Variant(12.5)},
                {Variant(), Variant("Zbinden"), Variant::Null(), Variant::Null()}});
    // The tool opens the folder from another process, so the fixture is shut first.
    fixture.Shut();
    const std::string base = "'" + tool + "' dump '" + fixture.Folder() + "'";

    const auto csv = Lines(RunTool(base + " --format csv"));
    ASSERT_EQ(csv.size(), 4u);
    EXPECT_EQ(csv[0], "# Kunden");
    EXPECT_EQ(csv[1], "Id,Name,Born,Amount");
    // The Id was passed as an empty Variant and comes out as 1, the AutoInc value. The name is
    // quoted because it contains the separator.
    EXPECT_EQ(csv[2], "1,\"Meier, Hans\",1970-05-17,12.5");
    // The null date and the null amount are both empty fields, hence two trailing commas.
    EXPECT_EQ(csv[3], "2,Zbinden,,");

    const std::string json = RunTool(base + " --format json");
    EXPECT_NE(json.find("\"kind\": \"tsrd\""), std::string::npos) << json;
    EXPECT_NE(json.find("{\"Id\": 1, \"Name\": \"Meier, Hans\", \"Born\": \"1970-05-17\", \"Amount\": 12.5}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("{\"Id\": 2, \"Name\": \"Zbinden\", \"Born\": null, \"Amount\": null}"), std::string::npos);

    const std::string text = RunTool(base + " --format text --table Kunden");
    EXPECT_NE(text.find("Table Kunden (2 records)"), std::string::npos) << text;
    EXPECT_NE(text.find("  Name = Zbinden"), std::string::npos);
    // A password on the command line is refused.
    EXPECT_EQ(RunTool(base + " --password geheim 2>&1").find("geheim"), std::string::npos);
}

}  // namespace
