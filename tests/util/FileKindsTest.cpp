/*
 * Checks how a file is recognised by its first bytes, whether that kind suits a database class,
 * and how files are matched and listed by wildcard pattern. The header function works on bytes in
 * memory; the file function reads the start of a file and gives the same kinds, with an empty text
 * for unknown or unreadable files and a dash for one locked by another handle. The class check
 * builds on that kind. Tests that touch the disk work in their own temporary folder.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "util/FileKinds.h"
#include "util/ValueText.h"

using namespace traxel;

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and the file
// is complete before anything opens it.
void WriteBytes(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// The explicit length keeps zero bytes, which many signatures contain; a string made from the bare
// literal would end at the first one.
std::string S(const char* bytes, size_t n) { return std::string(bytes, n); }

// The two fakes return the class name as different types, std::string here and const char* below,
// so the check by object has to accept both.
struct FakeTable {
    std::string ClassName() const { return "TTsrTable"; }
};
struct FakeDatabase {
    const char* ClassName() const { return "TTsrDatabase"; }
};

}  // namespace

TEST(FileKindsHeader, SignaturesInOrder) {
    struct Case {
        std::string header;
        const char* kind;
    } cases[] = {
        {"BM\x36\x00", "bmp"},
        {S("\xFF\xD8\xFF\xE0", 4), "jpg"},
        {S("\xD7\xCD\xC6\x9A\x00\x00", 6), "wmf"},
        {S("\x00\x00\x01\x00\x01\x00\x20\x20\x04\x00", 10), "ico"},
        {S("\x00\x00\x01\x00\x01\x00\x10\x10\x04\x00", 10), ""},  // other icon sizes are not known
        {"GIF89a\x01\x00", "gif"},
        {"GIF87a\x01\x00", ""},  // only the 89a signature is known
        {"%PDF-1.4", "pdf"},
        {"MZ\x90", "exe"},
        {"{\\rtf1\\ansi", "rtf"},
        {"{\\rtf1 ", ""},
        {"QUADERDATABASE FILE", "qdr"},
        {"QUADERDATAB", ""},  // 11 bytes: compared zero-filled
        {S("\x81\x75\xE4\x39\x01\x00\x00\x20", 8), "tsrd"},
        {S("\x81\x75\xE4\x39\x02\x00", 6), ""},
        {S("\x96\x19\xE0\xBD\x01\x00\x00\x00", 8), "cds"},
        {S("\x00\x01\x00\x00Standard Jet DB", 19), "mdb"},
        {S("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00\x00", 10), "doc"},
        {"", ""},
        {"plain text", ""},
    };
    // A failing case prints its header as hex, since many of these bytes are not readable text.
    for (const Case& c : cases) EXPECT_EQ(HeaderKind(c.header), c.kind) << BytesToHex(c.header);
}

TEST(FileKindsHeader, ZeroFilledShortHeader) {
    // Four bytes of an icon header: the zero fill cannot complete it.
    EXPECT_EQ(HeaderKind(S("\x00\x00\x01\x00", 4)), "");
    // A single B filled up with zeros must not pass for BM, while the two letters alone are
    // enough.
    uint8_t one[1] = {'B'};
    EXPECT_EQ(HeaderKind(one, 1), "");
    EXPECT_EQ(HeaderKind(Bytes{'B', 'M'}), "bmp");
}

// The file called short holds two bytes, so reading fewer bytes than the longest signature needs
// is not a failure.
TEST(FileKindsOfFile, ReadsTheFirstBytesOfTheFile) {
    TempDir dir;
    WriteBytes(dir.File("main.dat"), S("\x81\x75\xE4\x39\x01\x00\x00\x20\x00\x00\x00\x00\xFF\xFF", 14));
    WriteBytes(dir.File("old.mdb"), S("\x00\x01\x00\x00Standard Jet DB\x00", 20));
    WriteBytes(dir.File("short"), "BM");
    WriteBytes(dir.File("empty"), "");
    EXPECT_EQ(FileKind(dir.File("main.dat")), "tsrd");
    EXPECT_EQ(FileKind(dir.File("old.mdb")), "mdb");
    EXPECT_EQ(FileKind(dir.File("short")), "bmp");
    EXPECT_EQ(FileKind(dir.File("empty")), "");
    EXPECT_EQ(FileKind(dir.File("missing")), "");
    EXPECT_EQ(FileKind(dir.Path()), "");  // a folder cannot be opened as a file
}

// The dash lets a caller tell a file in use from one of unknown kind, which gives an empty text.
TEST(FileKindsOfFile, FileHeldExclusivelyByAnotherHandleIsADash) {
    TempDir dir;
    std::string path = dir.File("locked.dat");
    WriteBytes(path, "%PDF-1.4");
    {
        // The inner block ends the exclusive hold; without it the second read would still find the
        // file locked.
        OsFile holder(path, OpenMode::ReadWrite, ShareMode::Exclusive);
        EXPECT_EQ(FileKind(path), "-");
    }
    EXPECT_EQ(FileKind(path), "pdf");
    // A shared open by someone else does not stop the read.
    OsFile reader(path, OpenMode::ReadOnly);
    EXPECT_EQ(FileKind(path), "pdf");
}

// The file holds a valid BM signature, so the empty result can come from nothing but the failed
// read.
TEST(FileKindsOfFile, ReadFailureGivesEmptyKind) {
    TempDir dir;
    std::string path = dir.File("a.bmp");
    WriteBytes(path, "BM");
    SetIoFaultHook([](IoOp op, const std::string&) {
        if (op == IoOp::Read) throw EInOutError("I/O error", EIO);
    });
    EXPECT_EQ(FileKind(path), "");
    // The hook is not tied to this test's scope; left in place, it would make reads in later tests
    // fail too.
    SetIoFaultHook(nullptr);
}

// Both the kind and the class name must agree. For tsrd the table class does not fit although it
// shares the TTsr prefix with the database class, while for qdr both classes do.
TEST(FileKindsFitsDatabase, KindAndClassNamePrefix) {
    TempDir dir;
    std::string tsrd = dir.File("a.dat"), qdr = dir.File("b.qdr"), cds = dir.File("c.cds"), pdf = dir.File("d.pdf");
    WriteBytes(tsrd, S("\x81\x75\xE4\x39\x01\x00", 6));
    WriteBytes(qdr, "QUADERDATABASE");
    WriteBytes(cds, S("\x96\x19\xE0\xBD\x01\x00", 6));
    WriteBytes(pdf, "%PDF-");
    struct Case {
        const char* className;
        std::string path;
        bool fits;
    } cases[] = {
        {"TTsrDatabase", tsrd, true},
        {"TQdrDatabase", tsrd, false},  // the conversion then refuses the file
        {"TTsrTable", tsrd, false},
        {"TQdrDatabase", qdr, true},
        {"TQdrTable", qdr, true},
        {"TClientDataSet", cds, true},
        {"TADOConnection", cds, false},
        {"TTsrDatabase", pdf, false},
        {"TTsrDatabase", dir.File("missing"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileFitsDatabase(c.className, c.path), c.fits) << c.className << " " << c.path;
    EXPECT_TRUE(FileFitsDatabase(FakeDatabase(), tsrd));
    EXPECT_FALSE(FileFitsDatabase(FakeTable(), tsrd));
}

// Two rows go beyond plain wildcards: *.* also matches a name without a dot, and ä matches Ä, so
// ignoring case is not limited to ASCII. For abcbc against a*bc the star must first try the nearer
// bc, find text left over and then reach on to the last one.
TEST(FileKindsMatchesPattern, WildcardsWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"gehalt_2005.sa", "*.sa", true},  {"GEHALT_2005.SA", "gehalt_*.sa", true}, {"x.sab", "*.sa", false},
        {"a.sa", "?.sa", true},            {"ab.sa", "?.sa", false},               {"noext", "*.*", true},
        {"Ärger.txt", "ä*", true},         {"abc", "a*b*c", true},                 {"abcbc", "a*bc", true},
        {"abd", "a*c", false},             {"", "*", true},                         {"x", "", false},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesFilePattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

// The final b occurs nowhere in the name, so no split among the 200 stars can succeed. No time is
// measured: a matcher that tried the combinations would simply not finish in useful time.
TEST(FileKindsMatchesPattern, ManyStarsStayFast) {
    std::string name(5000, 'a');
    std::string pattern;
    for (int i = 0; i < 200; ++i) pattern += "*a";
    pattern += "b";
    EXPECT_FALSE(MatchesFilePattern(name, pattern));
}

// The last argument is how many levels of subfolders are searched. Results are appended to the
// list, and the return value counts the files added by that call.
TEST(FileKindsListFiles, MatchingFilesOfTheFolderAndItsSubfolders) {
    TempDir dir;
    std::filesystem::create_directories(dir.File("buch/2005"));
    std::filesystem::create_directories(dir.File("buch/2006/deep"));
    std::filesystem::create_directories(dir.File("buch/dir.sa"));  // a folder is never listed
    for (const char* f : {"buch/b.sa", "buch/A.SA", "buch/c.txt", "buch/2005/x.sa", "buch/2006/y.Sa",
                          "buch/2006/deep/z.sa"})
        WriteBytes(dir.File(f), "x");
    std::string base = dir.File("buch/");

    // The entry already present must survive and is not part of the returned 2.
    std::vector<std::string> list = {"kept"};
    EXPECT_EQ(ListFiles(list, dir.File("buch/*.sa"), 0), 2);
    EXPECT_EQ(list, (std::vector<std::string>{"kept", base + "A.SA", base + "b.sa"}));

    list.clear();
    // One level down brings in 2005 and 2006 but not 2006/deep. The folder's own files come before
    // those of its subfolders, and a backslash in the pattern works as a slash.
    EXPECT_EQ(ListFiles(list, dir.File("buch\\*.sa"), 1), 4);
    EXPECT_EQ(list, (std::vector<std::string>{base + "A.SA", base + "b.sa", base + "2005/x.sa", base + "2006/y.Sa"}));

    list.clear();
    // A depth greater than the tree has is harmless: five files match in all, the deepest one
    // last.
    EXPECT_EQ(ListFiles(list, dir.File("buch/*.sa"), 5), 5);
    EXPECT_EQ(list.back(), base + "2006/deep/z.sa");

    list.clear();
    EXPECT_EQ(ListFiles(list, dir.File("missing/*.sa"), 3), 0);
    EXPECT_TRUE(list.empty());
}
