/*
 * Checks the program's start: finding its version, and StartUtilities, which fills the shared
 * texts, completes the application settings and applies the user's regional overrides from the
 * registry store. Application(), FormatSettings() and the About texts are state shared by the
 * whole process, so the tests that run StartUtilities save copies of the first two and assign them
 * back at the end. Overrides must be in the store before StartUtilities is called.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "platform/DateTime.h"
#include "platform/TFormatSettings.h"
#include "platform/OsFile.h"
#include "SettingsFixture.h"
#include "support/TempDir.h"
#include "util/TApplication.h"
#include "util/Paths.h"
#include "util/RegionalSettings.h"
#include "util/Registry.h"
#include "util/StartUp.h"

using namespace traxel;

TEST(StartUpProgramVersion, ProgramOtherFileAndMissingFile) {
    TempDir dir;
    std::ofstream(dir.File("plain.txt")) << "x";
    // Without an argument the version is that of the running program. An existing file without a
    // version gives "0", while a missing path or a folder gives an empty text, so callers can tell
    // the two cases apart.
    EXPECT_EQ(ProgramVersion(), "1.0.0.1");
    EXPECT_EQ(ProgramVersion(ProgramFileName()), "1.0.0.1");
    EXPECT_EQ(ProgramVersion(dir.File("plain.txt")), "0");
    EXPECT_EQ(ProgramVersion(dir.File("missing.exe")), "");
    EXPECT_EQ(ProgramVersion(dir.Path()), "");  // a folder is no file
}

TEST(StartUpProgramVersion, ALinkToTheProgramIsTheProgram) {
    TempDir dir;
    // The link has another path than the program, so comparing the names as given would not be
    // enough to recognise it.
    ASSERT_EQ(::symlink(ProgramFileName().c_str(), dir.File("link").c_str()), 0);
    EXPECT_EQ(ProgramVersion(dir.File("link")), "1.0.0.1");
}

using StartUpUtilities = SettingsTest;

TEST_F(StartUpUtilities, FillsTheTextsAndSettings) {
    TFormatSettings savedSettings = FormatSettings();
    TApplication savedApp = Application();
    FormatSettings().CurrencyString = "Fr.";
    // Given a value so that the check below proves StartUtilities clears it. AboutVersion is
    // emptied instead, because StartUtilities fills it only when it is empty.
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
    // A bare help file name gets the program folder in front. ProgramFolder() has to end with a
    // separator for this simple joining to work.
    EXPECT_EQ(Application().HelpFile, ProgramFolder() + "hilfe.chm");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(Application().DialogFolder, cwd);

    FileDialogRequest request;
    ApplyDialogDefaults(request);
    EXPECT_EQ(request.InitialDir, cwd);
    // A folder chosen by the caller wins; the default goes only into an empty InitialDir.
    request.InitialDir = "/given";
    ApplyDialogDefaults(request);
    EXPECT_EQ(request.InitialDir, "/given");

    FormatSettings() = savedSettings;
    Application() = savedApp;
}

TEST_F(StartUpUtilities, KeepsAnAboutVersionSetBefore) {
    TApplication savedApp = Application();
    TFormatSettings savedSettings = FormatSettings();
    // Set before the start, so it must survive, while VersionText still takes the program's real
    // version.
    AboutVersion = "2.0 Beta";
    StartUtilities();
    EXPECT_EQ(AboutVersion, "2.0 Beta");
    EXPECT_EQ(VersionText, "1.0.0.1");
    AboutVersion.clear();
    Application() = savedApp;
    FormatSettings() = savedSettings;
}

TEST_F(StartUpUtilities, AppliesWellFormedRegionalOverrides) {
    TFormatSettings saved = FormatSettings();
    TApplication savedApp = Application();
    Application().Title = "Traxel";
    // The store is the fixture's temporary one, so these overrides never reach the real user's
    // settings.
    ASSERT_TRUE(RegWrite(kRegionalSettingsKey, "DateSeparator", "/"));
    ASSERT_TRUE(RegWrite(kRegionalSettingsKey, "ShortDateFormat", "yyyy/mm/dd"));
    ASSERT_TRUE(RegWrite(kRegionalSettingsKey, "DecimalSeparator", "5"));    // a digit: refused
    ASSERT_TRUE(RegWrite(kRegionalSettingsKey, "TimeSeparator", "::"));      // two characters: refused
    StartUtilities();
    EXPECT_EQ(FormatSettings().DateSeparator, '/');
    EXPECT_EQ(FormatSettings().ShortDateFormat, "yyyy/mm/dd");
    // Each override is judged by itself: the two refused ones leave the separators as they were,
    // and the valid ones still take effect.
    EXPECT_EQ(FormatSettings().DecimalSeparator, '.');
    EXPECT_EQ(FormatSettings().TimeSeparator, ':');
    EXPECT_EQ(DateToStr(EncodeDate(2005, 3, 7)), "2005/03/07");
    FormatSettings() = saved;
    Application() = savedApp;
}

TEST_F(StartUpUtilities, NoOverridesLeaveTheFixedSettings) {
    TFormatSettings saved = FormatSettings();
    // The fresh store holds no overrides, so none is counted and the format settings stay
    // untouched.
    EXPECT_EQ(LoadRegionalOverrides(), 0);
    EXPECT_EQ(FormatSettings().ShortDateFormat, saved.ShortDateFormat);
    EXPECT_EQ(FormatSettings().DecimalSeparator, saved.DecimalSeparator);
}
