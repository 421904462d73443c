// traxel-cli convert: relative names from the working folder; a progress
// line per table on a terminal, nothing extra in a pipe or with --quiet.
#include <gtest/gtest.h>

#include "support/CliTool.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// One run of the tool: whether it gets a pseudo terminal, the options added to convert, and
// whether a progress line is expected.
struct ProgressCase {
    bool terminal;
    const char* options;
    bool progress;
};

TEST(CliConvert, ProgressLineOnlyOnATerminalAndNotWhenQuiet) {
    if (!std::filesystem::exists(CliToolPath())) GTEST_SKIP() << "traxel-cli not built";
    // RunCli needs script(1) for its pseudo terminal; a trial run also skips where the command
    // exists but fails with these options.
    if (std::system("script -qec true /dev/null > /dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    const ProgressCase cases[] = {{false, "", false}, {true, "", true}, {true, "--quiet", false}};
    for (const ProgressCase& c : cases) {
        // Each case needs a new folder, because a conversion renames the source to its .~c1
        // backup.
        TempDir dir;
        ASSERT_EQ(RunCli(dir.Path(), "sample --product ven --dir daten --records 600").Status, 0);
        const CliResult r =
            RunCli(dir.Path(), std::string("convert --product ven daten/vendaro.ven ") + c.options, "", c.terminal);
        // On a terminal both streams arrive in Out, so joining them lets the same checks serve
        // both kinds of run.
        const std::string all = r.Out + r.Err;
        const std::string what = std::string(c.terminal ? "terminal " : "pipe ") + c.options;
        EXPECT_EQ(r.Status, 0) << what << all;
        EXPECT_NE(all.find("Datenbank konvertiert"), std::string::npos) << what << all;
        // Comparing with c.progress checks absence as strictly as presence.
        EXPECT_EQ(all.find(" von 600 Datensätzen") != std::string::npos, c.progress) << what << all;
        EXPECT_EQ(all.find("\r\033[K") != std::string::npos, c.progress) << what;
        EXPECT_TRUE(std::filesystem::exists(dir.File("daten/vendaro.ven.~c1"))) << what;
    }
}

}  // namespace
