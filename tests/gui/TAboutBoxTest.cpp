/*
 * Checks the texts of the about box and the web addresses the program builds. AboutVersion,
 * AboutProgram and AboutNumberText() are shared state, so the box test sets them before FillTexts
 * turns them into label texts, and clears AboutProgram again at the end.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

#include "app/gui/TAboutBox.h"
#include "app/gui/WebLinks.h"
#include "util/TApplication.h"
#include "util/StartUp.h"

using namespace traxel;

TEST(TAboutBox, ShowsProgramVersionNumberAndDescription) {
    AboutVersion = "1.1.0.5";
    AboutProgram.clear();
    AboutNumberText() = kBuildTag;
    TAboutBox box;
    box.FillTexts();
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Info"));
    EXPECT_EQ(box.ProgramLabel()->text(), QStringLiteral("Traxel  v 1.1.0.5"));
    EXPECT_EQ(box.NumberLabel()->text(), QStringLiteral("Nr. TRX-060830"));
    EXPECT_EQ(box.Memo()->toPlainText(), QStringLiteral("\nZum konvertieren div. Datenbanken auf neue Versionen."));
    EXPECT_TRUE(box.Memo()->isReadOnly());
    // With the cursor at the start and nothing selected, the memo shows its text from the first
    // line.
    EXPECT_EQ(box.Memo()->textCursor().position(), 0);
    EXPECT_FALSE(box.Memo()->textCursor().hasSelection());
    EXPECT_TRUE(box.MailLabel()->text().contains(QStringLiteral("E-Mail: mailto:support@morvane.example")));
    EXPECT_TRUE(box.HomepageLabel()->text().contains(QStringLiteral("https://www.morvane.example")));
    // A caption given to AboutExec replaces the title.
    AboutProgram = "Konverter";
    // The labels keep their old text until FillTexts runs again.
    box.FillTexts();
    EXPECT_EQ(box.ProgramLabel()->text(), QStringLiteral("Konverter  v 1.1.0.5"));
    AboutProgram.clear();
}

TEST(TAboutBoxWebLinks, UpdateCheckAddress) {
    struct Case {
        const char* program;
        const char* title;
        const char* date;
        const char* address;
    } cases[] = {
        {"/opt/traxel/conv.new.exe", "Traxel", "16.12.2026",
         "https://www.morvane.example/ver.php?e=conv&v=1.0.0.1&n=&t=Traxel&d=16.12.2026"},
        {"/opt/traxel/traxel", "Träxel Pro", "01.02.2026",
         "https://www.morvane.example/ver.php?e=traxel&v=1.0.0.1&n=&t=Tr%E4xel%20Pro&d=01.02.2026"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpdateCheckAddress("https://www.morvane.example", c.program, "1.0.0.1", c.title, c.date), c.address);
}

TEST(TAboutBoxWebLinks, PagesUnderTheBaseAddress) {
    EXPECT_EQ(HomepageAddress(), "https://www.morvane.example");
    EXPECT_EQ(SupportAddress(), "https://www.morvane.example/support");
    EXPECT_EQ(OnlineShopAddress(), "https://www.morvane.example/mshop");
    EXPECT_EQ(SupportMailAddress(), "mailto:support@morvane.example");
}
