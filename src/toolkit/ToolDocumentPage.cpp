// The document page of the tools dialog: a list of text lines to print,
// copy or save.
#include <QFontDatabase>
#include <QGridLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "platform/Exception.h"
#include "platform/UiServices.h"
#include "toolkit/ToolPages.h"
#include "util/TApplication.h"
#include "util/Messages.h"
#include "util/Printing.h"
#include "util/TextLists.h"

namespace traxel {

TDocumentPage::TDocumentPage(QWidget* parent) : TToolPage(parent) {
    lDok = new QListWidget(this);
    // A fixed-width font keeps text that is aligned with spaces in straight columns.
    lDok->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    eTitle = new QLineEdit(this);
    btPrint = new QPushButton(QStringLiteral("&Drucken"), this);
    btCopy = new QPushButton(QStringLiteral("&Copy"), this);
    btSave = new QPushButton(QStringLiteral("&Speichern.."), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(eTitle, 0, 0, 1, 3);
    grid->addWidget(lDok, 1, 0, 1, 3);
    grid->addWidget(btPrint, 2, 0);
    grid->addWidget(btCopy, 2, 1);
    grid->addWidget(btSave, 2, 2);
    connect(btPrint, &QPushButton::clicked, this, [this] { PrintDocument(); });
    connect(btCopy, &QPushButton::clicked, this, [this] { CopyDocument(); });
    connect(btSave, &QPushButton::clicked, this, [this] { SaveDocument(); });
}

// Replaces the whole document; lines from an earlier call do not remain.
void TDocumentPage::SetLines(const std::vector<std::string>& lines, const std::string& title) {
    lDok->clear();
    for (const std::string& line : lines) lDok->addItem(QString::fromStdString(line));
    eTitle->setText(QString::fromStdString(title));
}

// The list widget is the only store of the text, so printing, copying and saving all read back
// through here and work on what is shown.
std::vector<std::string> TDocumentPage::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(size_t(lDok->count()));
    for (int i = 0; i < lDok->count(); ++i) lines.push_back(lDok->item(i)->text().toStdString());
    return lines;
}

// Asks first, giving the number of lines; a refusal returns false and prints nothing. The title is
// taken from the edit field, so a change the user typed there is used.
bool TDocumentPage::PrintDocument() {
    std::vector<std::string> lines = Lines();
    if (!AskYes(std::to_string(lines.size()) + " " + LangText(ltPrintLinesQuestion, "Zeilen drucken?"))) return false;
    return PrintLines(lines, eTitle->text().toStdString(), "c", 0, 8);
}

void TDocumentPage::CopyDocument() {
    std::string text;
    // Each line gets a line end, the last one too: "a" and "b" become "a\nb\n". An empty list puts
    // an empty text on the clipboard.
    for (const std::string& line : Lines()) text += line + "\n";
    Ui().SetClipboardText(text);
    ShowMsg(Variant(LangText(ltCopied, "Kopiert")), "i");
}

bool TDocumentPage::SaveDocument() {
    FileDialogRequest request;
    request.Filter = "Textdatei (txt)|*.txt";
    request.DefaultExt = "txt";
    ApplyDialogDefaults(request);
    std::string path;
    // Cancelling returns false without a message, while a failed write below also shows an error.
    if (!Ui().SaveDialog(request, path)) return false;
    try {
        SaveLinesToFile(Lines(), path);
    } catch (const Exception& e) {
        ShowError(Variant(LangText(ltCannotSaveFile, "Datei kann nicht gesichert werden!") + " " + e.what()));
        return false;
    }
    return true;
}

}  // namespace traxel
