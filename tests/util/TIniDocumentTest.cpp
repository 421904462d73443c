/*
 * Checks the INI document that the settings store is built on: parsing, editing in place, and
 * loading and saving. A document keeps its text line by line, so an edit changes only the lines it
 * concerns, and comments, unknown lines and line ends survive. Parse and Text work in memory,
 * while Load and Save add decoding, folder creation and replacement of the old file. A failed save
 * must leave the previous file complete.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/OsFile.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "util/TIniDocument.h"

using namespace traxel;

TEST(TIniDocument, ReadsSectionsAndKeysWithoutRegardToCase) {
    // Blanks around the equals sign and at the end of the line are not part of the value. Names
    // are found in either case, but listed in the file's own spelling and order.
    TIniDocument doc = TIniDocument::Parse("; comment\n[Main]\nName = Wert \nLeer=\n[Other]\nname=2\n");
    std::string v;
    ASSERT_TRUE(doc.Find("main", "NAME", v));
    EXPECT_EQ(v, "Wert");
    ASSERT_TRUE(doc.Find("Main", "Leer", v));
    EXPECT_EQ(v, "");
    ASSERT_TRUE(doc.Find("other", "name", v));
    EXPECT_EQ(v, "2");
    EXPECT_FALSE(doc.Find("Main", "missing", v));
    EXPECT_FALSE(doc.Find("missing", "Name", v));
    EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"Main", "Other"}));
    EXPECT_EQ(doc.KeyNames("MAIN"), (std::vector<std::string>{"Name", "Leer"}));
}

TEST(TIniDocument, SetKeepsUnknownLinesAndPlaces) {
    std::string text =
        "# kept\n"
        "[A]\n"
        "x=1\n"
        "garbage line\n"
        "\n"
        "[B]\n"
        "y=2\n";
    TIniDocument doc = TIniDocument::Parse(text);
    doc.Set("a", "X", "10");   // existing key: same line, its own spelling kept
    doc.Set("A", "z", "3");    // new key: after the section's last non-blank line
    doc.Set("C", "w", "4");    // new section at the end
    // A blank line is put before the new section to set it off from the one above.
    EXPECT_EQ(doc.Text(),
              "# kept\n"
              "[A]\n"
              "x=10\n"
              "garbage line\n"
              "z=3\n"
              "\n"
              "[B]\n"
              "y=2\n"
              "\n"
              "[C]\n"
              "w=4\n");
}

TEST(TIniDocument, ValuesRoundTripExactly) {
    // Reading trims blanks, so "  leading" written bare would come back as "leading". Such values,
    // and those that contain quotes themselves, need protection in the text for an exact round
    // trip.
    const char* values[] = {"  leading", "trailing  ", "\"quoted\"", "\"", "a=b=c", "Grösse; #1", "", "\t"};
    TIniDocument doc;
    for (size_t i = 0; i < std::size(values); ++i) doc.Set("S", "k" + std::to_string(i), values[i]);
    TIniDocument back = TIniDocument::Parse(doc.Text());
    for (size_t i = 0; i < std::size(values); ++i) {
        std::string v;
        ASSERT_TRUE(back.Find("S", "k" + std::to_string(i), v)) << i;
        EXPECT_EQ(v, values[i]) << i;
    }
}

TEST(TIniDocument, RefusesWhatALineCannotHold) {
    TIniDocument doc;
    EXPECT_THROW(doc.Set("S", "k", "two\nlines"), EConvertError);
    EXPECT_THROW(doc.Set("S", "k", "cr\r"), EConvertError);
    EXPECT_THROW(doc.Set("S", "a=b", "v"), EConvertError);
    EXPECT_THROW(doc.Set("S", "", "v"), EConvertError);
    // Blanks around a name are dropped on reading, so this key could not be found again under the
    // name it was given.
    EXPECT_THROW(doc.Set("S", " k", "v"), EConvertError);
    EXPECT_THROW(doc.Set("", "k", "v"), EConvertError);
    // A refused Set leaves no trace, not even the section line.
    EXPECT_EQ(doc.Text(), "");
}

TEST(TIniDocument, DeleteKeyAndSection) {
    TIniDocument doc = TIniDocument::Parse("[A]\nx=1\ny=2\n[B]\nz=3\n");
    EXPECT_TRUE(doc.DeleteKey("a", "X"));
    // The result tells whether something was removed, so a second delete gives false.
    EXPECT_FALSE(doc.DeleteKey("a", "X"));
    EXPECT_TRUE(doc.DeleteSection("b"));
    EXPECT_FALSE(doc.DeleteSection("b"));
    EXPECT_EQ(doc.Text(), "[A]\ny=2\n");
}

TEST(TIniDocument, KeepsCrLfLineEnds) {
    TIniDocument doc = TIniDocument::Parse("[A]\r\nx=1\r\n");
    // The added line takes over the CR LF of the document instead of mixing in a bare LF.
    doc.Set("A", "y", "2");
    EXPECT_EQ(doc.Text(), "[A]\r\nx=1\r\ny=2\r\n");
}

TEST(TIniDocument, LoadReadsWindows1252AndDropsTheByteOrderMark) {
    TempDir dir;
    // The two bytes are not valid UTF-8, which makes the loader read the file as Windows-1252. The
    // literal is split because the "e" would otherwise be read as part of the hexadecimal escape.
    std::ofstream(dir.File("ansi.ini"), std::ios::binary) << "[S]\nk=Gr\xF6\xDF" "e\n";
    // Left in place, the mark would stand before the bracket, and the first line would no longer
    // be a section.
    std::ofstream(dir.File("bom.ini"), std::ios::binary) << "\xEF\xBB\xBF[S]\nk=Größe\n";
    std::string v;
    ASSERT_TRUE(TIniDocument::Load(dir.File("ansi.ini")).Find("S", "k", v));
    EXPECT_EQ(v, "Größe");
    ASSERT_TRUE(TIniDocument::Load(dir.File("bom.ini")).Find("S", "k", v));
    EXPECT_EQ(v, "Größe");
    // A missing file is no error but an empty document, so a first start needs no special case.
    EXPECT_EQ(TIniDocument::Load(dir.File("missing.ini")).Text(), "");
}

TEST(TIniDocument, SaveCreatesFoldersAndLeavesNoTemporaryFile) {
    TempDir dir;
    std::string path = dir.File("a/b/c.ini");
    TIniDocument doc;
    doc.Set("S", "k", "v");
    doc.Save(path);
    EXPECT_EQ(ReadFileBytes(path), "[S]\nk=v\n");
    std::vector<std::string> names;
    // Listing the folder shows a leftover temporary file whatever its name.
    for (auto& e : std::filesystem::directory_iterator(dir.File("a/b"))) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"c.ini"});
}

TEST(TIniDocument, FailedSaveKeepsTheOldFileWhole) {
    TempDir dir;
    std::string path = dir.File("s.ini");
    TIniDocument old;
    old.Set("S", "k", "old");
    old.Save(path);
    for (IoOp failing : {IoOp::Write, IoOp::Sync, IoOp::Rename}) {
        // The hook throws at one chosen operation, so the three rounds fail while writing, while
        // flushing to disk and while renaming.
        SetIoFaultHook([failing](IoOp op, const std::string&) {
            if (op == failing) throw EInOutError("disk full", ENOSPC);
        });
        TIniDocument doc = TIniDocument::Load(path);
        doc.Set("S", "k", "new value that never lands");
        EXPECT_THROW(doc.Save(path), EInOutError);
        // The hook is set through a free function and outlives this scope, so it is removed before
        // other file work follows.
        SetIoFaultHook(nullptr);
        EXPECT_EQ(ReadFileBytes(path), "[S]\nk=old\n");
        // Exactly one entry, the old file: a failed save also has to clear away its temporary
        // file.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
}

TEST(TIniDocument, UnreadableOrHugeFileIsAnError) {
    TempDir dir;
    std::string path = dir.File("big.ini");
    {
        // The block closes the file before Load opens it. Its size is 65 * 1048576 = 68157440
        // bytes, which Load must refuse.
        OsFile f(path, OpenMode::Create);
        f.Truncate(65ull << 20);  // sparse: no disk space used
    }
    EXPECT_THROW(TIniDocument::Load(path), EInOutError);
}
