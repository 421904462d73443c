/*
 * Checks where the settings file is looked for and how single values are read from and written to
 * it. Reading gives the caller's default when the file or key is missing, and writing reports
 * failure through its result. The path tests compare text alone; the others use a temporary
 * folder, with later steps relying on what earlier ones wrote.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "util/IniFiles.h"
#include "util/Paths.h"

using namespace traxel;

TEST(IniFiles, DefaultFileIsTheProgramNameBesideTheProgram) {
    EXPECT_EQ(IniFilePath(), ProgramFolder() + ProgramName() + ".ini");
    EXPECT_EQ(IniFilePath("/etc/x"), "/etc/x/" + ProgramName() + ".ini");
    EXPECT_EQ(IniFilePath("/etc/x.d", "a.ini"), "/etc/x.d/a.ini");  // the folder argument is always a folder
    // A file name that brings its own absolute path wins over the folder argument.
    EXPECT_EQ(IniFilePath("/etc/x", "/other/b.ini"), "/other/b.ini");
}

TEST(IniFiles, ReadWriteRoundTrip) {
    TempDir dir;
    EXPECT_EQ(IniRead("S", "k", "dflt", dir.Path(), "a.ini"), "dflt");  // no file
    EXPECT_TRUE(IniWrite("S", "k", Variant("Wert"), dir.Path(), "a.ini"));
    EXPECT_TRUE(IniWrite("S", "n", Variant(12.5), dir.Path(), "a.ini"));
    // Section and key are found without regard to case.
    EXPECT_EQ(IniRead("s", "K", "dflt", dir.Path(), "a.ini"), "Wert");
    EXPECT_EQ(IniRead("S", "n", "", dir.Path(), "a.ini"), "12.5");
    EXPECT_EQ(IniRead("S", "missing", "dflt", dir.Path(), "a.ini"), "dflt");
}

// The key does not exist yet, so an empty text changes nothing and no file is created, yet the
// call counts as successful.
TEST(IniFiles, EmptyTextOverNothingWritesNothing) {
    TempDir dir;
    EXPECT_TRUE(IniWrite("S", "k", Variant(""), dir.Path(), "a.ini"));
    EXPECT_FALSE(FileExists(dir.File("a.ini")));
}

TEST(IniFiles, SectionDefaultsToTheProgramName) {
    TempDir dir;
    ASSERT_TRUE(IniWrite("", "k", Variant(1), dir.Path(), "a.ini"));
    EXPECT_EQ(IniRead(ProgramName(), "k", "", dir.Path(), "a.ini"), "1");
}

TEST(IniFiles, WriteCreatesMissingFoldersAndSkipsEqualValues) {
    TempDir dir;
    std::string folder = dir.File("new/sub");
    ASSERT_TRUE(IniWrite("S", "k", Variant("v"), folder, "a.ini"));
    std::string path = folder + "/a.ini";
    ASSERT_TRUE(FileExists(path));
    // With the file read-only, writing the same text still succeeds (nothing
    // to write), writing another text fails.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // It is the folder that has lost its write permission, so the failure expected below rests on
    // the write having to create or replace an entry there.
    EXPECT_TRUE(IniWrite("S", "k", Variant("v"), folder, "a.ini"));
    if (::geteuid() != 0) {  // permissions do not hold back the superuser
        EXPECT_FALSE(IniWrite("S", "k", Variant("w"), folder, "a.ini"));
    }
    // Gives the permission back so that the folder's contents can be deleted again.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// After Null the key still exists with an empty text, so reading gives that and not the default.
// The refused two-line text leaves the stored value untouched.
TEST(IniFiles, NullWritesAnEmptyTextAndMultiLineTextsAreRefused) {
    TempDir dir;
    ASSERT_TRUE(IniWrite("S", "k", Variant("x"), dir.Path(), "a.ini"));
    ASSERT_TRUE(IniWrite("S", "k", Variant::Null(), dir.Path(), "a.ini"));
    EXPECT_EQ(IniRead("S", "k", "dflt", dir.Path(), "a.ini"), "");
    EXPECT_FALSE(IniWrite("S", "k", Variant("a\r\nb"), dir.Path(), "a.ini"));
    EXPECT_EQ(IniRead("S", "k", "dflt", dir.Path(), "a.ini"), "");
}
