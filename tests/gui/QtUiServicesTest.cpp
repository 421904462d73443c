/*
 * Tests the desktop services against real Qt widgets with nobody at the screen. Captions, icons
 * and buttons are read from boxes that CreateMessageBox builds and the test never runs. Answers
 * are tested through the blocking calls: OnNextModal is registered first, and its callback then
 * acts on the dialog that the call opens. Printing goes to a PDF file, whose text is searched for
 * the page count.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>

#include <fstream>
#include <iterator>
#include <regex>

#include "gui/ModalHelper.h"
#include "platform/qt/QtUiServices.h"
#include "support/TempDir.h"
#include "util/Printing.h"

using namespace traxel;

namespace {

// Sorted because the order of buttons can depend on the platform's layout. Expected lists must be
// in sorted order too, as "&Ja" before "&Nein".
QStringList ButtonTexts(const QMessageBox& box) {
    QStringList texts;
    for (QAbstractButton* b : box.buttons()) texts << b->text();
    texts.sort();
    return texts;
}

std::string ReadText(const std::string& path) {
    // Binary mode keeps the PDF bytes as they are. A file that cannot be opened yields an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(QtUiServicesMessageBox, CaptionAndButtonsFollowTheKind) {
    struct Case {
        TMsgDlgType type;
        unsigned buttons;
        const char* caption;
        QStringList texts;
        QMessageBox::Icon icon;
    } cases[] = {
        {TMsgDlgType::mtWarning, mbOK, "Warnung", {"OK"}, QMessageBox::Warning},
        {TMsgDlgType::mtError, mbOK, "Fehler", {"OK"}, QMessageBox::Critical},
        {TMsgDlgType::mtInformation, mbOK, "Informationen", {"OK"}, QMessageBox::Information},
        {TMsgDlgType::mtConfirmation, mbYesNo, "Bestätigen", {"&Ja", "&Nein"}, QMessageBox::Question},
        {TMsgDlgType::mtCustom, mbOK, "", {"OK"}, QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        auto box = CreateMessageBox("Text", c.type, c.buttons);
        EXPECT_EQ(box->windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(ButtonTexts(*box), c.texts) << c.caption;
        EXPECT_EQ(box->icon(), c.icon) << c.caption;
    }
}

TEST(QtUiServicesMessageBox, LineBreaksOfTheTextAreShownAsLines) {
    auto box = CreateMessageBox("eins\r\nzwei", TMsgDlgType::mtInformation, mbOK);
    EXPECT_EQ(box->text(), QStringLiteral("eins\nzwei"));
}

TEST(QtUiServicesMessageBox, PressedButtonGivesItsModalResult) {
    QtUiServices ui;
    const std::pair<const char*, int> answers[] = {{"&Ja", mrYes}, {"&Nein", mrNo}};
    for (const auto& [text, result] : answers) {
        QString caption;
        // Must be registered before MessageDlg, which returns only once the box is closed. The
        // init capture makes a QString copy, as C++17 lambdas cannot capture a structured binding
        // by name.
        OnNextModal([&caption, text = QString::fromUtf8(text)](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // A fatal assertion in here leaves the callback only, not the test.
            ASSERT_NE(box, nullptr);
            caption = box->windowTitle();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == text) b->click();
        });
        EXPECT_EQ(ui.MessageDlg("Löschen?", TMsgDlgType::mtConfirmation, mbYesNo), result);
        // Filled in the callback, so it would still be empty had no box appeared.
        EXPECT_EQ(caption, QStringLiteral("Bestätigen"));
    }
}

TEST(QtUiServicesMessageBox, ShowsTheArrowDuringAWaitCursor) {
    QtUiServices ui;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Starts as the wait cursor, so the arrow check below fails if the callback never runs.
    Qt::CursorShape shown = Qt::WaitCursor;
    OnNextModal([&shown](QWidget* w) {
        shown = QApplication::overrideCursor()->shape();
        qobject_cast<QMessageBox*>(w)->buttons().first()->click();
    });
    ui.MessageDlg("Datenbank konvertiert", TMsgDlgType::mtInformation, mbOK);
    EXPECT_EQ(shown, Qt::ArrowCursor);
    // Override cursors form a stack: the box has to take off its arrow again and uncover the wait
    // cursor pushed by the test.
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Balances the test's own push; otherwise the wait cursor would stay on for later tests.
    QApplication::restoreOverrideCursor();
}

TEST(QtUiServicesMessageBox, EscapeLeavesTheQuestionUnanswered) {
    auto box = CreateMessageBox("?", TMsgDlgType::mtConfirmation, mbYesNo);
    // Qt presses the escape button when the box is dismissed by key, so Escape counts as "&Nein".
    ASSERT_NE(box->escapeButton(), nullptr);
    EXPECT_EQ(box->escapeButton()->text(), QStringLiteral("&Nein"));
}

TEST(QtUiServicesFileDialogFilter, ClassicFiltersBecomeQtFilters) {
    // Input alternates label and pattern, separated by "|". Each pair becomes "label (pattern)",
    // pairs are joined by ";;", and ";" between patterns becomes a blank. "*.*" turns into "*",
    // because Qt would otherwise match only names containing a dot.
    const std::pair<const char*, const char*> cases[] = {
        {"Tessera (*.tsrd)|*.tsrd|*.*|*.*", "Tessera (*.tsrd) (*.tsrd);;*.* (*)"},
        {"vendaro.ven|vendaro.ven", "vendaro.ven (vendaro.ven)"},
        {"Bilder|*.bmp;*.jpg", "Bilder (*.bmp *.jpg)"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(QtFileFilter(in), QString::fromUtf8(out)) << in;
}

TEST(QtUiServicesShellOpen, WebAndMailAddressesStayFilesBecomeFileUrls) {
    // "%E4" alone is not valid UTF-8, so the escape has to pass through untouched; the fully
    // encoded form makes that visible.
    EXPECT_EQ(ShellTargetUrl("https://www.morvane.example/ver.php?e=traxel&t=Tr%E4xel").toString(QUrl::FullyEncoded),
              QStringLiteral("https://www.morvane.example/ver.php?e=traxel&t=Tr%E4xel"));
    EXPECT_EQ(ShellTargetUrl("mailto:support@morvane.example").scheme(), QStringLiteral("mailto"));
    // The blanks and the semicolon belong to a single file name and must come back as one path.
    QUrl file = ShellTargetUrl("/tmp/a b;rm -rf x.pdf");
    EXPECT_TRUE(file.isLocalFile());
    EXPECT_EQ(file.toLocalFile(), QStringLiteral("/tmp/a b;rm -rf x.pdf"));
    EXPECT_FALSE(ShellTargetUrl("").isValid());
    QtUiServices ui;
    EXPECT_FALSE(ui.ShellOpen(""));
}

TEST(QtUiServicesClipboard, TextRoundTripsWithUmlauts) {
    QtUiServices ui;
    ui.SetClipboardText("Größe\tÄnderung\r\n");
    EXPECT_EQ(ui.ClipboardText(), "Größe\tÄnderung\r\n");
}

TEST(QtUiServicesPrinting, HundredFiftyLinesMakeThreePages) {
    TempDir dir;
    QtUiServices ui;
    ui.PrintToPdf = dir.File("druck.pdf");
    std::vector<std::string> lines;
    for (int i = 1; i <= 150; ++i) lines.push_back("Zeile " + std::to_string(i));
    PrintJob job = LayoutPrintLines(lines, "Liste #d Seite #p", "C", 90, 2);
    ASSERT_EQ(job.Pages.size(), 3u);
    // Pages counts from 0 but #p from 1, so index 2 carries "Seite 3". Only the last 7 characters,
    // the length of that text, are compared.
    EXPECT_EQ(job.Pages[2][1].substr(job.Pages[2][1].size() - 7), "Seite 3");
    ASSERT_TRUE(ui.Print(job));
    std::string pdf = ReadText(ui.PrintToPdf);
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    std::smatch m;
    // The page tree's /Count holds the number of pages; [^>]* keeps the match within one PDF
    // dictionary.
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/Type /Pages[^>]*/Count (\\d+)")));
    EXPECT_EQ(m[1], "3");
}

TEST(QtUiServicesPrinting, UnbrokenStreamFlowsOverSheets) {
    TempDir dir;
    QtUiServices ui;
    ui.PrintToPdf = dir.File("strom.pdf");
    std::vector<std::string> lines(400, "x");
    ASSERT_TRUE(ui.Print(LayoutPrintLines(lines, "", "", 0, 0)));
    std::smatch m;
    // A named string is needed because the match results point into it.
    std::string pdf = ReadText(ui.PrintToPdf);
    ASSERT_TRUE(std::regex_search(pdf, m, std::regex("/Count (\\d+)")));
    // The number of sheets depends on font and paper, so only more than one is required.
    EXPECT_GT(std::stoi(m[1]), 1);
}

TEST(QtUiServicesWaitWindow, CancelStopsTheRun) {
    QtUiServices ui;
    ui.BeginWait("Export to Excel", 10);
    EXPECT_TRUE(ui.StepWait(1));
    auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->maximum(), 10);
    // Read before cancel(), which also resets the dialog.
    EXPECT_EQ(dialog->value(), 1);
    dialog->cancel();
    // Cancelling is noticed at the next step: false tells the caller to stop.
    EXPECT_FALSE(ui.StepWait(2));
    ui.EndWait();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(QtUiServicesInputBox, AnswerAndCancel) {
    QtUiServices ui;
    OnNextModal([](QWidget* w) {
        auto* box = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Suchen"));
        EXPECT_EQ(box->labelText(), QStringLiteral("Name:"));
        EXPECT_EQ(box->textValue(), QStringLiteral("Mül"));
        box->setTextValue(QStringLiteral("Müller"));
        box->accept();
    });
    std::string value = "Mül";
    ASSERT_TRUE(ui.InputQuery("Suchen", "Name:", value));
    EXPECT_EQ(value, "Müller");
    OnNextModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    // A rejected box returns false and leaves the caller's value as it was.
    EXPECT_FALSE(ui.InputQuery("Suchen", "Name:", value));
    EXPECT_EQ(value, "Müller");
}
