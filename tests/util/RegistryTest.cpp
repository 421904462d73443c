/*
 * Checks the registry replacement, which keeps each root in an INI file of its own below the XDG
 * configuration folder. The fixture points that folder at a temporary directory, so each test
 * starts with an empty store. A call expands the key path, picks the file by root and uses the
 * full path as the section name. Tests therefore look at the result both through RegRead and in
 * the file itself. Those that change the application title put it back themselves, because the
 * fixture restores only the environment variable.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "SettingsFixture.h"
#include "platform/OsFile.h"
#include "support/FileBytes.h"
#include "util/TApplication.h"
#include "util/TIniDocument.h"
#include "util/Paths.h"
#include "util/Registry.h"

using namespace traxel;

using Registry = SettingsTest;

TEST_F(Registry, StoreLivesUnderTheXdgConfigFolder) {
    EXPECT_EQ(RegistryFolder(), ConfigFolder() + "/Morvane/");
    EXPECT_EQ(RegistryFileName(HKEY_CURRENT_USER), ConfigFolder() + "/Morvane/HKEY_CURRENT_USER.ini");
    EXPECT_EQ(RegistryFileName(HKEY_LOCAL_MACHINE), ConfigFolder() + "/Morvane/HKEY_LOCAL_MACHINE.ini");
}

TEST_F(Registry, RelativeXdgFolderIsIgnored) {
    ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    // With no HOME there is no expected path to compare with, so the check is skipped. TearDown
    // puts XDG_CONFIG_HOME back.
    std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(RegistryFolder(), home + "/.config/Morvane/");
    }
}

TEST_F(Registry, KeyPathMacrosAndPlacement) {
    std::string savedTitle = Application().Title;
    Application().Title = "Traxel";
    struct Case {
        const char* path;
        std::string expected;
    } cases[] = {
        {"#t\\Grid", "\\Software\\Morvane\\Traxel\\Grid"},
        {"#v", "\\Software\\Morvane\\Traxel\\Var"},
        {"#t\\#t", "\\Software\\Morvane\\Traxel\\Traxel"},
        {"#n\\x", "\\Software\\Morvane\\" + ProgramName() + "\\x"},
        {"\\Software\\Other", "\\Software\\Other"},
        {"\\Software\\\\Other\\", "\\Software\\Other"},
        {"", "\\Software\\Morvane"},
    };
    // A path without a leading backslash is placed under \Software\Morvane, while one with it is
    // taken as absolute. Doubled and trailing backslashes are dropped, so "\Software\\Other\"
    // becomes "\Software\Other".
    for (const Case& c : cases) EXPECT_EQ(ExpandKeyPath(c.path), c.expected) << c.path;
    Application().Title = savedTitle;
}

TEST_F(Registry, WriteThenReadUnderTheTitleKey) {
    std::string savedTitle = Application().Title;
    Application().Title = "Traxel";
    EXPECT_TRUE(RegWrite("#t\\Grid", "Grid1_F", "Name,Ort"));
    // Written as "Grid1_F" and read as "grid1_f": value names are compared without regard to case.
    EXPECT_EQ(RegRead("#t\\Grid", "grid1_f", "dflt"), "Name,Ort");
    // Stored in the current user's file, in the section of the full key path.
    TIniDocument doc = TIniDocument::Load(RegistryFileName(HKEY_CURRENT_USER));
    std::string v;
    ASSERT_TRUE(doc.Find("\\Software\\Morvane\\Traxel\\Grid", "Grid1_F", v));
    EXPECT_EQ(v, "Name,Ort");
    Application().Title = savedTitle;
}

TEST_F(Registry, ReadFallsBackToTheDefault) {
    EXPECT_EQ(RegRead("NoKey", "v", "dflt"), "dflt");        // no file at all
    ASSERT_TRUE(RegWrite("Key", "v", "x"));
    EXPECT_EQ(RegRead("Key", "other", "dflt"), "dflt");      // absent value
    EXPECT_EQ(RegRead("Other", "v", "dflt"), "dflt");        // absent key
    // Storing a text first makes sure that an existing value is emptied. Reading it then gives the
    // default, just as for an absent value.
    ASSERT_TRUE(RegWrite("Key", "empty", "something"));
    ASSERT_TRUE(RegWrite("Key", "empty", ""));
    EXPECT_EQ(RegRead("Key", "empty", "dflt"), "dflt");      // empty string
    EXPECT_EQ(RegRead("Key", "v", "dflt", HKEY_LOCAL_MACHINE), "dflt");  // other root
}

TEST_F(Registry, WritingTheStoredValueAgainWritesNothing) {
    ASSERT_TRUE(RegWrite("Key", "v", "same"));
    std::string path = RegistryFileName(HKEY_CURRENT_USER);
    // Make the file read-only and its folder unwritable: a write would fail.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Saving by renaming a new file into place needs write permission on the folder, not on the
    // old file, so the folder has to be locked too.
    ASSERT_EQ(::chmod(RegistryFolder().c_str(), 0555), 0);
    struct stat before {};
    ::stat(path.c_str(), &before);
    // The name differs only in case, so it must still be recognised as the stored value; otherwise
    // a write would be tried.
    EXPECT_TRUE(RegWrite("Key", "V", "same"));
    struct stat after {};
    ::stat(path.c_str(), &after);
    // A file renamed into place would have another inode, and a write in place would change the
    // modification time, so the two checks cover both ways of saving.
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    ::chmod(RegistryFolder().c_str(), 0755);
    ::chmod(path.c_str(), 0644);
}

TEST_F(Registry, WriteFailureGivesFalse) {
    // The store's folder is a file: nothing can be created there.
    std::ofstream(ConfigFolder() + "/Morvane") << "not a folder";
    EXPECT_FALSE(RegWrite("Key", "v", "x"));
    // Reading from a store that cannot exist falls back to the default instead of throwing.
    EXPECT_EQ(RegRead("Key", "v", "dflt"), "dflt");
}

TEST_F(Registry, ValuesALineCannotHoldAreRefused) {
    // TIniDocument throws EConvertError for such input, but here the caller gets false, and no
    // file is created.
    EXPECT_FALSE(RegWrite("Key", "v", "two\r\nlines"));
    EXPECT_FALSE(RegWrite("Key", "a=b", "x"));
    EXPECT_FALSE(FileExists(RegistryFileName(HKEY_CURRENT_USER)));
}

TEST_F(Registry, DefaultValueOfAKey) {
    // An empty value name addresses the default value of the key, although TIniDocument itself
    // refuses an empty key name.
    ASSERT_TRUE(RegWrite("Key", "", "standard"));
    EXPECT_EQ(RegRead("Key", "", "dflt"), "standard");
}

TEST_F(Registry, WritesUnderTheNamedRoot) {
    ASSERT_TRUE(RegWrite("Key", "v", "x"));
    // The same value under the current user must not keep it from the other root.
    ASSERT_TRUE(RegWrite("Key", "v", "x", HKEY_LOCAL_MACHINE));
    EXPECT_EQ(RegRead("Key", "v", "", HKEY_LOCAL_MACHINE), "x");
}

TEST_F(Registry, DeleteValueAndWholeKeyWithSubKeys) {
    ASSERT_TRUE(RegWrite("Key", "a", "1"));
    ASSERT_TRUE(RegWrite("Key", "b", "2"));
    ASSERT_TRUE(RegWrite("Key\\Sub", "c", "3"));
    ASSERT_TRUE(RegWrite("KeyOther", "d", "4"));
    EXPECT_TRUE(RegDelete("Key", "a"));
    EXPECT_FALSE(RegDelete("Key", "a"));
    EXPECT_EQ(RegRead("Key", "a", "gone"), "gone");
    EXPECT_EQ(RegRead("Key", "b"), "2");
    // For RegDelete an empty value name means the whole key with its subkeys, not the default
    // value as in RegRead and RegWrite. The key is matched without regard to case.
    EXPECT_TRUE(RegDelete("key", ""));
    EXPECT_EQ(RegRead("Key", "b", "gone"), "gone");
    EXPECT_EQ(RegRead("Key\\Sub", "c", "gone"), "gone");
    EXPECT_EQ(RegRead("KeyOther", "d"), "4");  // a sibling whose name only starts alike stays
    // The key is already gone, so there is nothing left to delete.
    EXPECT_FALSE(RegDelete("Key", ""));
}

TEST_F(Registry, ForeignLinesInTheStoreSurviveAWrite) {
    std::string path = RegistryFileName(HKEY_CURRENT_USER);
    ASSERT_TRUE(CreateDirectories(RegistryFolder()));
    // The section carries the full path that "Key" expands to, so the write has to join this
    // section instead of opening a second one.
    std::ofstream(path) << "; written by hand\n[\\Software\\Morvane\\Key]\nold=1\n";
    ASSERT_TRUE(RegWrite("Key", "new", "2"));
    EXPECT_EQ(ReadFileBytes(path), "; written by hand\n[\\Software\\Morvane\\Key]\nold=1\nnew=2\n");
}
