#include <gtest/gtest.h>

#include "platform/OsFile.h"
#include "util/Paths.h"

using namespace traxel;

namespace {
// The folder above the program's folder, with a trailing "/".
std::string ProgramParent() {
    std::string folder = ProgramFolder();
    folder.pop_back();
    return IncludeTrailingSlash(ExtractFileDir(folder));
}
}  // namespace

TEST(PathsProgramFile, IsTheRunningExecutable) {
    std::string exe = ProgramFileName();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(exe[0], '/');
    EXPECT_TRUE(FileExists(exe));
    EXPECT_EQ(ProgramName(), "util_tests");
    EXPECT_EQ(ProgramFolder() + ExtractFileName(exe), exe);
}

TEST(PathsResolve, ParentFolderOfTheProgram) {
    // ..\data\x.db with an empty base: the program's parent folder + data/x.db.
    EXPECT_EQ(ResolvePath("..\\data\\x.db"), ProgramParent() + "data/x.db");
    EXPECT_EQ(ResolvePath("../data/x.db", "#p"), ProgramParent() + "data/x.db");
}

TEST(PathsResolve, ExtensionAloneIsTheProgramNameWithIt) {
    EXPECT_EQ(ResolvePath(".ini"), ProgramFolder() + ProgramName() + ".ini");
    EXPECT_EQ(ResolvePath(".ini", "/etc/traxel/"), "/etc/traxel/" + ProgramName() + ".ini");
}

TEST(PathsResolve, LeadingSlashIsAbsolute) {
    EXPECT_EQ(ResolvePath("\\temp\\a.txt"), "/temp/a.txt");
    EXPECT_EQ(ResolvePath("/temp/a.txt", "/base/"), "/temp/a.txt");
}

TEST(PathsResolve, EmptyNameIsTheProgramFile) { EXPECT_EQ(ResolvePath(""), ProgramFileName()); }

TEST(PathsResolve, CasesAgainstAGivenBase) {
    struct Case {
        const char* name;
        const char* base;
        const char* expected;
    } cases[] = {
        {"x.db", "/data", "/data/x.db"},
        {"x.db", "/data/", "/data/x.db"},
        {"x.db", "/data/main.db", "/data/x.db"},           // a base naming a file is cut to its folder
        {"x.db", "/data/sub.d/", "/data/sub.d/x.db"},      // trailing slash: a folder despite the dot
        {"x.db", "/home/u/.config", "/home/u/.config/x.db"},  // hidden folders stay folders
        {"x.db", "/a/../b.c", "/a/../b.c/x.db"},           // ".." in the base: never cut
        {"sub\\x.db", "/data", "/data/sub/x.db"},
        {"../x.db", "/a/b/c/", "/a/b/x.db"},
        {"..\\..\\x.db", "/a/b/c/", "/a/x.db"},
        {"../../../../x.db", "/a/b/", "/x.db"},            // never above the root
        {"C:\\data\\x.db", "/base/", "/data/x.db"},        // a drive stands for the root
        {"C:\\\\data\\x.db", "/base/", "/data/x.db"},
        {"./x.db", "/base/", "/base/x.db"},
        {".hidden/x", "/base/", "/base/.hidden/x"},
        {"..", "/base/", "/base/.."},
    };
    for (const Case& c : cases) EXPECT_EQ(ResolvePath(c.name, c.base), c.expected) << c.name << " @ " << c.base;
}
