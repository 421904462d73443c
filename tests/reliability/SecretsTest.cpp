// The password of an enciphered source table never leaves the program in
// the clear: a conversion of the "--encrypted" sample, given the password
// through a password file, leaves it in none of standard output, standard
// error, the report, the settings store or any file the conversion wrote
// (in UTF-8, Windows-1252 or UTF-16 form); an in-process run keeps it out of
// the log and of every message shown.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/core/SampleWriter.h"
#include "platform/CodePage.h"
#include "reliability/ConversionRun.h"
#include "support/CliTool.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

namespace fs = std::filesystem;

const std::string kPassword = "Kx7-Qvä9!zR";

// The forms the password could take in a file.
std::vector<std::string> PasswordForms() {
    std::string utf16;
    for (char16_t c : Utf8ToUtf16(kPassword)) {
        utf16 += char(c & 0xFF);
        utf16 += char(c >> 8);
    }
    return {kPassword, Utf8ToCp1252(kPassword), utf16};
}

void ExpectNoPassword(const std::string& text, const std::string& where) {
    for (const std::string& form : PasswordForms())
        EXPECT_EQ(text.find(form), std::string::npos) << "password found in " << where;
}

SampleResult EncryptedSample(const std::string& folder) {
    SampleOptions o;
    o.Product = "ven";
    o.Folder = folder;
    o.Records = 20;
    o.Encrypted = true;
    o.Password = kPassword;
    return WriteSample(o);
}

TEST(Secrets, CommandLineConversionWritesThePasswordNowhere) {
    const std::string tool = CliToolPath();
    if (!fs::exists(tool)) GTEST_SKIP() << "traxel-cli not built";
    TempDir dir, home, secret;
    const SampleResult sample = EncryptedSample(dir.Path() + "/db");
    std::set<std::string> before;
    for (const auto& e : fs::recursive_directory_iterator(dir.Path())) before.insert(e.path().string());
    const std::string passwordFile = secret.File("pw.txt");
    std::ofstream(passwordFile) << kPassword << "\n";
    const std::string cmd = "XDG_CONFIG_HOME='" + home.Path() + "' '" + tool + "' convert --product ven '" +
                            sample.MainFile + "' --password-file '" + passwordFile + "' --report '" +
                            dir.File("report.json") + "' >'" + dir.File("out.txt") + "' 2>'" + dir.File("err.txt") +
                            "' </dev/null";
    const int status = std::system(cmd.c_str());
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2) GTEST_SKIP() << "traxel-cli has no convert command";
    EXPECT_EQ(status, 0) << ReadFileBytes(dir.File("err.txt"));
    // The password opened the table: its records are in the log.
    EXPECT_FALSE(ReadFileBytes(dir.File("out.txt")).empty());
    int scanned = 0;
    for (const fs::path& root : {fs::path(dir.Path()), fs::path(home.Path())})
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (!e.is_regular_file() || before.count(e.path().string())) continue;
            ExpectNoPassword(ReadFileBytes(e.path().string()), e.path().string());
            ++scanned;
        }
    EXPECT_GE(scanned, 4);  // output, errors, report, the new database at least
}

TEST(Secrets, InProcessConversionKeepsThePasswordOutOfLogAndMessages) {
    TempDir dir;
    const SampleResult sample = EncryptedSample(dir.Path());
    reliability::ConversionRun run;
    int asked = 0;
    run.dbm.OnTablePassword = [&](const std::string&, std::string& answer) {
        answer = kPassword;
        return ++asked == 1;
    };
    run.Convert("ven", sample.MainFile);
    EXPECT_TRUE(run.ShowedConverted()) << run.AllMessages();
    EXPECT_EQ(asked, 1);
    ExpectNoPassword(run.AllMessages(), "a message");
    for (const std::string& line : run.main.lLog.Items) ExpectNoPassword(line, "the log");
}

}  // namespace
}  // namespace traxel
