// traxel-cli restore asks its question and reads the answer from standard
// input (a terminal or a pipe); --yes answers for scripts.
#include <gtest/gtest.h>

#include <fstream>

#include "support/CliTool.h"
#include "support/FileBytes.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// One restore run: its options, the text on standard input, and whether the backup should take the
// database's place.
struct AnswerCase {
    const char* options;
    const char* input;
    bool restored;
};

TEST(CliRestore, AnswerFromStandardInputOrYesOption) {
    if (!std::filesystem::exists(CliToolPath())) GTEST_SKIP() << "traxel-cli not built";
    // Case and surrounding blanks do not matter and the line end may be missing, but the whole
    // word must match: "jaja" counts as no. Empty input and a bare line end also refuse, so
    // nothing is replaced without a clear yes.
    const AnswerCase cases[] = {
        {"", "ja\n", true},   {"", "J\n", true},     {"", " yes \n", true}, {"", "y", true},
        {"", "nein\n", false}, {"", "jaja\n", false}, {"", "", false},       {"", "\n", false},
        {"--yes", "", true},
    };
    for (const AnswerCase& c : cases) {
        TempDir dir;
        // The two files differ in content, so the text found later under the main name tells which
        // one ended up there.
        std::ofstream(dir.File("vendaro.ven.~c1")) << "alt";
        std::ofstream(dir.File("vendaro.ven")) << "neu";
        // A relative name is taken from the working folder.
        const CliResult r = RunCli(dir.Path(), std::string("restore vendaro.ven ") + c.options, c.input);
        const std::string what = std::string(c.options) + "|" + c.input;
        EXPECT_EQ(r.Status, c.restored ? 0 : 1) << what << r.Out << r.Err;
        // Without options the question must appear on standard error; with --yes it must not
        // appear there.
        if (*c.options == '\0')
            EXPECT_NE(r.Err.find("Alte Datenbank wiederherstellen?"), std::string::npos) << what << r.Err;
        else
            EXPECT_EQ(r.Err.find("wiederherstellen?"), std::string::npos) << what << r.Err;
        EXPECT_EQ(ReadFileBytes(dir.File("vendaro.ven")), c.restored ? "alt" : "neu") << what;
        // A restore keeps the replaced database under .neu; a refusal must not create that file.
        EXPECT_EQ(FileExists(dir.File("vendaro.ven.neu")), c.restored) << what;
    }
}

}  // namespace
