#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/FormatSettings.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "util/Application.h"
#include "util/Paths.h"
#include "util/StartUp.h"

using namespace traxel;

TEST(ProgramVersion, ProgramOtherFileAndMissingFile) {
    TempDir dir;
    std::ofstream(dir.File("plain.txt")) << "x";
    EXPECT_EQ(ProgramVersion(), "1.0.0.1");
    EXPECT_EQ(ProgramVersion(ProgramFileName()), "1.0.0.1");
    EXPECT_EQ(ProgramVersion(dir.File("plain.txt")), "0");
    EXPECT_EQ(ProgramVersion(dir.File("missing.exe")), "");
    EXPECT_EQ(ProgramVersion(dir.Path()), "");  // a folder is no file
}

TEST(ProgramVersion, ALinkToTheProgramIsTheProgram) {
    TempDir dir;
    ASSERT_EQ(::symlink(ProgramFileName().c_str(), dir.File("link").c_str()), 0);
    EXPECT_EQ(ProgramVersion(dir.File("link")), "1.0.0.1");
}

TEST(StartUtilities, FillsTheTextsAndSettings) {
    TFormatSettings savedSettings = FormatSettings();
    TApplication savedApp = Application();
    FormatSettings().CurrencyString = "Fr.";
    AboutProgram = "Alt";
    AboutVersion.clear();
    Application().Title = "Traxel";
    Application().HelpFile = "hilfe.chm";

    StartUtilities();

    EXPECT_EQ(AboutProgram, "");
    EXPECT_EQ(AppTitleText, "Traxel");
    EXPECT_EQ(VersionText, "1.0.0.1");
    EXPECT_EQ(AboutVersion, "1.0.0.1");
    EXPECT_EQ(FormatSettings().CurrencyString, "");
    EXPECT_EQ(Application().HelpFile, ProgramFolder() + "hilfe.chm");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(Application().DialogFolder, cwd);

    FileDialogRequest request;
    ApplyDialogDefaults(request);
    EXPECT_EQ(request.InitialDir, cwd);
    request.InitialDir = "/given";
    ApplyDialogDefaults(request);
    EXPECT_EQ(request.InitialDir, "/given");

    FormatSettings() = savedSettings;
    Application() = savedApp;
}

TEST(StartUtilities, KeepsAnAboutVersionSetBefore) {
    TApplication savedApp = Application();
    AboutVersion = "2.0 Beta";
    StartUtilities();
    EXPECT_EQ(AboutVersion, "2.0 Beta");
    EXPECT_EQ(VersionText, "1.0.0.1");
    AboutVersion.clear();
    Application() = savedApp;
}
