// traxel-cli export writes where the user is (a relative --out is taken
// from the working folder, not from the program's), names the full path,
// and the start-up utilities ran: the HTML export carries the version.
#include <gtest/gtest.h>

#include "support/CliTool.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

TEST(CliExport, RelativeOutputLandsInTheWorkingFolder) {
    if (!std::filesystem::exists(CliToolPath())) GTEST_SKIP() << "traxel-cli not built";
    TempDir dir;
    ASSERT_EQ(RunCli(dir.Path(), "sample --product ven --dir . --records 20").Status, 0);
    for (const char* out : {"adr.csv", "adr.htm"}) {
        const CliResult r = RunCli(dir.Path(), std::string("export kontakt.knt --table Adresse --out ") + out);
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_TRUE(std::filesystem::exists(dir.File(out))) << out;
        EXPECT_NE(r.Out.find("exportiert nach " + dir.File(out)), std::string::npos) << r.Out;
    }
    const std::string html = ReadFileBytes(dir.File("adr.htm"));
    EXPECT_NE(html.find(std::string(" / ") + TRAXEL_VERSION + " / "), std::string::npos) << html.substr(0, 200);
}

}  // namespace
