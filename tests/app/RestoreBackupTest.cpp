// Going back to the old database: the backup takes its name again, the
// converted file moves aside to ".neu", nothing is deleted or replaced.
#include <gtest/gtest.h>

#include <fstream>

#include "app/core/RestoreBackup.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// next call reads or renames it. Binary mode keeps them unchanged.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The folder a conversion leaves: the old file under ".~c1", the new one
// under the old name.
struct ConvertedFolder {
    // Dir has to stay the first member: Db is built from it, and it is destroyed after the members
    // that use it.
    TempDir Dir;
    std::string Db = Dir.File("vendaro.ven");
    // The explicit length 6 counts a, l, t, the zero byte, 0x81 and 0x75. Without it the string
    // would end at the zero byte and hold just "alt".
    std::string Old = std::string("alt\0\x81\x75", 6);
    std::string New = "neue Datei";
    ConvertedFolder() {
        WriteBytes(Db + ".~c1", Old);
        WriteBytes(Db, New);
    }
};

TEST(RestoreBackup, YesBringsTheOldFileBackAndKeepsTheNewOne) {
    ConvertedFolder f;
    ScriptedUiServices ui;
    ui.Answers.push_back(mrYes);
    ScopedUi scope(ui);
    const TRestoreResult r = RestoreBackup(f.Db);
    EXPECT_TRUE(r.Restored) << r.Message;
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Alte Datenbank wiederherstellen?");
    EXPECT_EQ(ui.Messages[0].Buttons, mbYesNo);
    EXPECT_EQ(ReadFileBytes(f.Db), f.Old);
    EXPECT_EQ(ReadFileBytes(f.Db + ".neu"), f.New);
    EXPECT_EQ(r.MovedAside, f.Db + ".neu");
    EXPECT_FALSE(FileExists(f.Db + ".~c1"));
}

TEST(RestoreBackup, NoOrNoBackupChangesNothing) {
    ConvertedFolder f;
    ScriptedUiServices ui;
    ui.Answers.push_back(mrNo);
    ScopedUi scope(ui);
    EXPECT_FALSE(RestoreBackup(f.Db).Restored);
    EXPECT_EQ(ReadFileBytes(f.Db), f.New);
    EXPECT_EQ(ReadFileBytes(f.Db + ".~c1"), f.Old);
    EXPECT_FALSE(FileExists(f.Db + ".neu"));

    TempDir empty;
    const TRestoreResult none = RestoreBackup(empty.File("gehalt.sa"));
    EXPECT_FALSE(none.Restored);
    // Both calls share ui, so the total stays at the 1 message of the first call if the second one
    // asks nothing.
    EXPECT_EQ(ui.Messages.size(), 1u);  // not asked
}

TEST(RestoreBackup, ATakenNeuNameIsRefusedAndNothingMoves) {
    ConvertedFolder f;
    WriteBytes(f.Db + ".neu", "frueher");
    ScriptedUiServices ui;
    ui.Answers.push_back(mrYes);
    ScopedUi scope(ui);
    EXPECT_THROW(RestoreBackup(f.Db), EInOutError);
    EXPECT_EQ(ReadFileBytes(f.Db), f.New);
    EXPECT_EQ(ReadFileBytes(f.Db + ".~c1"), f.Old);
    EXPECT_EQ(ReadFileBytes(f.Db + ".neu"), "frueher");
}

TEST(RestoreBackup, AFailingSecondRenamePutsTheConvertedFileBack) {
    ConvertedFolder f;
    ScriptedUiServices ui;
    ui.Answers.push_back(mrYes);
    ScopedUi scope(ui);
    int renames = 0;
    // The counter moves on renames alone. Rename 1 (converted file to ".neu") passes, rename 2
    // (backup to the old name) throws, and rename 3, which undoes the first, passes again because
    // the test is for exactly 2.
    SetIoFaultHook([&](IoOp op, const std::string&) {
        if (op == IoOp::Rename && ++renames == 2) throw EInOutError("Permission denied", EACCES);
    });
    EXPECT_THROW(RestoreBackup(f.Db), EInOutError);
    // The hook refers to the local counter, so it must be removed before the test returns.
    SetIoFaultHook(nullptr);
    EXPECT_EQ(ReadFileBytes(f.Db), f.New);
    EXPECT_EQ(ReadFileBytes(f.Db + ".~c1"), f.Old);
    EXPECT_FALSE(FileExists(f.Db + ".neu"));
}

}  // namespace
