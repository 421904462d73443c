/*
 * Checks the file system that maps names onto real files below a base folder. The tests go from
 * the pattern matcher and name resolution to handles, error codes and directory listings, and use
 * OsFile to set up files outside the tested class. Failed calls give a negative result or false
 * and leave a code that GetLastError returns.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "tsr/fs/TfsOSFileSystem.h"

using namespace traxel;

TEST(TfsOSFileSystem, PatternsMatchWithoutRegardToCase) {
    // A pattern has to cover the whole name: "a*c" fails on "abcd" because of the "d", while
    // "a*c*" accepts "abc" since a star may stand for nothing. The umlaut case shows that folding
    // goes beyond ASCII.
    struct Case {
        const char* name;
        const char* pattern;
        bool match;
    } cases[] = {
        {"Kunden.DAT", "*.dat", true},   {"kunden.dat", "KUNDEN.DAT", true}, {"kunden.dat", "k?nden.*", true},
        {"kunden.dat", "*.mem", false},  {"Ärger.dat", "ä*", true},           {"a", "", false},
        {"", "*", true},                 {"abc", "a*c*", true},              {"abcd", "a*c", false},
        {"x.dat.bak", "*.dat", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FsMatchesPattern(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;
}

TEST(TfsOSFileSystem, NamesResolveAgainstTheBaseFolder) {
    TempDir dir;
    CreateDirectories(dir.File("base/sub"));
    // The temporary object creates the file and closes it again at the end of the statement.
    OsFile(dir.File("base/Tabelle.DAT"), OpenMode::Create);
    TfsOSFileSystem fs(dir.File("base"));
    EXPECT_EQ(fs.GetRootPath(), dir.File("base"));
    EXPECT_EQ(fs.ResolveName("x.dat"), dir.File("base/x.dat"));
    EXPECT_EQ(fs.ResolveName(".\\x.dat"), dir.File("base/x.dat"));
    // A name may lead out of the base folder: ".." is resolved, not refused.
    EXPECT_EQ(fs.ResolveName("..\\x.dat"), dir.File("x.dat"));
    EXPECT_EQ(fs.ResolveName("sub\\x.dat"), dir.File("base/sub/x.dat"));
    EXPECT_EQ(fs.ResolveName(dir.File("abs.dat")), dir.File("abs.dat"));
    EXPECT_EQ(fs.ResolveName("tabelle.dat"), dir.File("base/Tabelle.DAT"));  // unique match by case
    // Two spellings of one existing file must give one identity.
    EXPECT_EQ(fs.FileIdentity("TABELLE.dat"), fs.FileIdentity("Tabelle.DAT"));
    EXPECT_EQ(fs.GetPageSize(), kFsPageSize);
}

TEST(TfsOSFileSystem, FilesHandlesAndErrors) {
    TempDir dir;
    TfsOSFileSystem fs(dir.Path());
    TfsHandle h = fs.FileCreate("a.dat");
    ASSERT_GE(h, kFsFirstHandle);
    const std::string text = "0123456789";
    EXPECT_EQ(fs.FileWrite(h, text.data(), 10, 0), 10);
    EXPECT_EQ(fs.FileSize(h), 10);
    fs.SetFileSize(h, 100);  // growing is ignored
    EXPECT_EQ(fs.FileSize(h), 10);
    fs.SetFileSize(h, 4);
    EXPECT_EQ(fs.FileSize(h), 4);
    // With 4 bytes in the file the last valid offset is 3, so 4 is already beyond the end.
    EXPECT_TRUE(fs.IsBeyondEnd(h, 4));
    char buf[8] = {};
    EXPECT_EQ(fs.FileRead(h, buf, 8, 0), 4);
    EXPECT_EQ(std::string(buf, 4), "0123");
    fs.FileClose(h);
    EXPECT_LT(fs.FileRead(h, buf, 1, 0), 0);
    EXPECT_EQ(fs.GetLastError(), fs_error::InvalidHandle);
    EXPECT_LT(fs.FileOpen("missing.dat", fs_mode::ReadOnly), 0);
    EXPECT_EQ(fs.GetLastError(), fs_error::FileNotFound);

    // The exclusive share mode also holds against a second opening through the same file system
    // object.
    TfsHandle owner = fs.FileOpen("a.dat", fs_mode::ReadWrite | fs_mode::ShareExclusive);
    ASSERT_GE(owner, kFsFirstHandle);
    EXPECT_LT(fs.FileOpen("a.dat", fs_mode::ReadOnly), 0);
    EXPECT_EQ(fs.GetLastError(), fs_error::SharingViolation);
    EXPECT_TRUE(fs.LockRange(owner, 0, 4, true));
    fs.FileClose(owner);

    OsFile(dir.File("b.dat"), OpenMode::Create);
    EXPECT_FALSE(fs.RenameFile("a.dat", "b.dat"));  // never replaces
    EXPECT_EQ(fs.GetLastError(), fs_error::AlreadyExists);
    EXPECT_TRUE(fs.RenameFile("a.dat", "c.dat"));
    EXPECT_TRUE(fs.DeleteFile("c.dat"));
    EXPECT_FALSE(FileExists(dir.File("c.dat")));
}

TEST(TfsOSFileSystem, FindListsMatchingFilesAndDirectoriesOnRequest) {
    TempDir dir;
    for (const char* n : {"Eins.DAT", "zwei.dat", "drei.mem"}) OsFile(dir.File(n), OpenMode::Create);
    TfsOSFileSystem fs(dir.Path());
    // The directory's name fits "*.dat" on purpose, so that the mask alone decides whether it is
    // listed.
    ASSERT_TRUE(fs.CreateDir("Ordner.dat"));
    auto names = [&](uint16_t mask) {
        std::vector<std::string> out;
        TfsFindFileRec rec;
        for (bool ok = fs.FindFirst("*.dat", mask, rec); ok; ok = fs.FindNext(rec)) out.push_back(rec.Name);
        fs.FindClose(rec);
        // Sorted because the order in which a folder lists its entries is not fixed.
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(names(0), (std::vector<std::string>{"Eins.DAT", "zwei.dat"}));
    EXPECT_EQ(names(kFsAttrDirectory), (std::vector<std::string>{"Eins.DAT", "Ordner.dat", "zwei.dat"}));
    TfsFindFileRec rec;
    EXPECT_FALSE(fs.FindFirst("*.idx", 0, rec));
    EXPECT_TRUE(fs.RemoveDir("Ordner.dat"));
}
