#include <gtest/gtest.h>

#include "util/Messages.h"

using namespace traxel;

TEST(MessagesShowMsg, KindLetterChoosesTheDialogTypeExactly) {
    struct Case {
        const char* kind;
        TMsgDlgType type;
        unsigned buttons;
    } cases[] = {
        {"w", TMsgDlgType::mtWarning, mbOK},
        {"e", TMsgDlgType::mtError, mbOK},
        {"i", TMsgDlgType::mtInformation, mbOK},
        {"I", TMsgDlgType::mtInformation, mbOK},  // exact comparison: other letters are information
        {"W", TMsgDlgType::mtInformation, mbOK},
        {"x", TMsgDlgType::mtInformation, mbOK},
        {"c", TMsgDlgType::mtConfirmation, mbYesNo},
        {"?", TMsgDlgType::mtConfirmation, mbYesNo},
        {"", TMsgDlgType::mtCustom, mbOK},
    };
    for (const Case& c : cases) {
        // A new recorder for each case means that Messages[0] belongs to the call just made.
        ScriptedUiServices ui;
        ScopedUi scope(ui);
        ShowMsg("Text", c.kind);
        // The assertion stops the test here, because the next lines would otherwise index an empty
        // list.
        ASSERT_EQ(ui.Messages.size(), 1u) << c.kind;
        EXPECT_EQ(ui.Messages[0].Type, c.type) << c.kind;
        EXPECT_EQ(ui.Messages[0].Buttons, c.buttons) << c.kind;
        EXPECT_EQ(ui.Messages[0].Text, "Text");
    }
}

// The answers are used up in call order: Yes, No, then OK for the information, which is still not
// a yes.
TEST(MessagesShowMsg, OnlyAConfirmationAnsweredYesReturnsTrue) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    ui.Answers = {mrYes, mrNo, mrOk};
    EXPECT_TRUE(ShowMsg("Weiter?", "c"));
    EXPECT_FALSE(ShowMsg("Weiter?", "?"));
    EXPECT_FALSE(ShowMsg("Hinweis", "i"));
}

TEST(MessagesShowMsg, NullShowsAsEmptyTextAndNumbersAsText) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    ShowMsg(Variant::Null(), "i");
    ShowMsg(Variant(17), "i");
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[0].Text, "");
    EXPECT_EQ(ui.Messages[1].Text, "17");
}

TEST(MessagesMsgBox, SlashNBecomesALineBreak) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    EXPECT_EQ(MsgBox("erste/nzweite/n", TMsgDlgType::mtWarning, mbOKCancel), mrOk);
    EXPECT_EQ(ui.LastMessage(), "erste\r\nzweite\r\n");
    EXPECT_EQ(ui.Messages[0].Buttons, mbOKCancel);
}

TEST(MessagesShowError, ErrorDialogWithOk) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    ShowError("Fehler/nDetails");
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_EQ(ui.Messages[0].Buttons, mbOK);
    EXPECT_EQ(ui.Messages[0].Text, "Fehler\r\nDetails");
}

TEST(MessagesAskYes, TrueOnlyForYes) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    ui.Answers = {mrYes, mrNo};
    EXPECT_TRUE(AskYes("Löschen?"));
    EXPECT_FALSE(AskYes("Löschen?"));
    EXPECT_FALSE(AskYes("Löschen?"));  // nothing scripted: the default answer is No
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(ui.Messages[0].Buttons, mbYesNo);
}

// A text passed by the caller comes back whatever the number is. Without one the built-in table is
// used, and a number it does not hold gives an empty text.
TEST(MessagesLangText, AlwaysTheGermanDefault) {
    EXPECT_EQ(LangText(1131, "Löschen?"), "Löschen?");
    EXPECT_EQ(LangText(9999, "anders"), "anders");
    struct Case {
        int number;
        const char* text;
    } table[] = {
        {1131, "Löschen?"},
        {1211, "Nicht gefunden"},
        {1242, "gesichert"},
        {1243, "Kopiert"},
        {1342, "Datei kann nicht gesichert werden!"},
        {4114, "Alle (gefilterte) Datensätze löschen"},
        {4122, "Datensätze drucken"},
        {4211, "Werte für alle gefilterte Datensätze setzen?"},
        {4212, "Zeilen drucken?"},
    };
    for (const Case& c : table) EXPECT_EQ(LangText(c.number), c.text) << c.number;
    EXPECT_EQ(LangText(1), "");
}

// Results above 32 mean success, as with ShellExecute on Windows. An empty target returns 0 before
// the user interface is asked, so nothing is recorded.
TEST(MessagesShellOpen, EmptyTargetDoesNothing) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    EXPECT_EQ(ShellOpen(""), 0);
    EXPECT_TRUE(ui.Opened.empty());
    EXPECT_GT(ShellOpen("mailto:info@example.org"), 32);
    ASSERT_EQ(ui.Opened.size(), 1u);
    EXPECT_EQ(ui.Opened[0], "mailto:info@example.org");
}

namespace {
class RefusingUi : public ScriptedUiServices {
public:
    bool ShellOpen(const std::string&) override { return false; }
};
}  // namespace

// The refusal comes back as 0, which is not above 32 and so reads as failure to a caller that
// tests for that limit.
TEST(MessagesShellOpen, RefusalGivesZero) {
    RefusingUi ui;
    ScopedUi scope(ui);
    EXPECT_EQ(ShellOpen("https://example.org"), 0);
}
