/*
 * Checks lists of texts such as search histories: adding an entry only when it is new, and reading
 * and writing the list as a file. AddUnique changes the list first and saves it afterwards if a
 * file name is given. A failed save is therefore reported through the UI services, while the entry
 * stays in the list.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/OsFile.h"
#include "platform/UiServices.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"
#include "util/TextFiles.h"
#include "util/TextLists.h"

using namespace traxel;

TEST(TextListsAddUnique, AddsOnlyNewNonEmptyTexts) {
    std::vector<std::string> list = {"Alpha", "Beta"};
    EXPECT_FALSE(AddUnique("", list));
    EXPECT_FALSE(AddUnique("alpha", list));  // the list compares without regard to case
    // Position -1 appends, and the last argument makes the comparison case-sensitive, so "alpha"
    // counts as new beside "Alpha".
    EXPECT_TRUE(AddUnique("alpha", list, "", -1, true));
    EXPECT_TRUE(AddUnique("Gamma", list));
    EXPECT_TRUE(AddUnique("Erster", list, "", 0));
    // A position beyond the end appends instead of failing.
    EXPECT_TRUE(AddUnique("Letzter", list, "", 99));
    EXPECT_EQ(list, (std::vector<std::string>{"Erster", "Alpha", "Beta", "alpha", "Gamma", "Letzter"}));
}

TEST(TextListsAddUnique, SavesTheListToTheNamedFile) {
    TempDir dir;
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    std::vector<std::string> list = {"Größe"};
    std::string path = dir.File("suche.txt");
    EXPECT_TRUE(AddUnique("Maß", list, path));
    // The list holds UTF-8 but the file gets one byte per character. Loading converts back, so the
    // next check compares equal.
    EXPECT_EQ(ReadFileBytes(path), "Gr\xF6\xDF" "e\r\nMa\xDF\r\n");  // Windows-1252, CR LF
    EXPECT_EQ(LoadLinesFromFile(path), list);
    EXPECT_TRUE(ui.Messages.empty());
}

TEST(TextListsAddUnique, SaveFailureShowsTheErrorAndKeepsTheEntry) {
    TempDir dir;
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    std::ofstream(dir.File("file")) << "x";
    std::vector<std::string> list;
    // True means that the list has changed, not that it was saved; the failure shows only in the
    // message.
    EXPECT_TRUE(AddUnique("neu", list, dir.File("file/below/list.txt")));  // a file cannot be a folder
    EXPECT_EQ(list, std::vector<std::string>{"neu"});
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Datei kann nicht gesichert werden!");
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtError);
}

TEST(TextListsFiles, LoadReadsUtf8OrWindows1252) {
    TempDir dir;
    std::ofstream(dir.File("u.txt"), std::ios::binary) << "Größe\n";
    std::ofstream(dir.File("a.txt"), std::ios::binary) << "Gr\xF6\xDF" "e\r\n";
    EXPECT_EQ(LoadLinesFromFile(dir.File("u.txt")), std::vector<std::string>{"Größe"});
    EXPECT_EQ(LoadLinesFromFile(dir.File("a.txt")), std::vector<std::string>{"Größe"});
    // Unlike TIniDocument::Load, a missing file is an error here.
    EXPECT_THROW(LoadLinesFromFile(dir.File("missing.txt")), EInOutError);
}

namespace {
// Offers just Text() and Items(), which is all that the combo form of AddUnique needs from a
// control.
struct FakeCombo {
    std::string text;
    std::vector<std::string> items;
    const std::string& Text() const { return text; }
    std::vector<std::string>& Items() { return items; }
};
}  // namespace

TEST(TextListsAddUnique, ComboAddsItsTextToItsItems) {
    FakeCombo combo{"Suche", {"alt"}};
    EXPECT_TRUE(AddUnique(combo, "", 0));
    EXPECT_EQ(combo.items, (std::vector<std::string>{"Suche", "alt"}));
    // The first call has already put the combo's text into its items, so the second adds nothing.
    EXPECT_FALSE(AddUnique(combo));
}
