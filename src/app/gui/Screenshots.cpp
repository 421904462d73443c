/*
 * Drives the real forms through a sample conversion and saves pictures of them as PNG files. The
 * conversion comes first, because the browse form and the tools dialog show the tables it opened.
 * Dialogs do not wait for a user: a scripted service answers the file prompts, and a hook takes
 * the place of the tools dialog's modal loop. Each saved path goes to standard output, each
 * failure to standard error.
 */
#include "app/gui/Screenshots.h"

#include <QApplication>
#include <QDialog>
#include <QPixmap>
#include <QWidget>

#include <iostream>

#include "app/core/SampleWriter.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "app/gui/TAboutBox.h"
#include "app/gui/TmainForm.h"
#include "app/gui/ProgramEntry.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"
#include "toolkit/DBForm1.h"
#include "toolkit/dbTool1.h"

namespace traxel {

namespace {

constexpr int kSampleRecords = 300;
constexpr int kSettleRounds = 5;
constexpr char kShownTable[] = "Adresse";

// Showing a widget only queues its layout and paint events, and handling them can queue more, so
// several rounds run before a picture is taken.
void Settle() {
    for (int i = 0; i < kSettleRounds; ++i) QApplication::processEvents();
}

bool Grab(QWidget* widget, const std::string& file) {
    widget->show();
    widget->raise();
    Settle();
    if (!widget->grab().save(QString::fromStdString(file), "PNG")) {
        std::cerr << "cannot write " << file << std::endl;
        return false;
    }
    std::cout << file << std::endl;
    return true;
}

// Converts a fresh sample set of the orders product through the window's
// own controls; dialogs and messages are answered by a script meanwhile.
std::string ConvertSample(TmainForm& window, const std::string& folder) {
    SampleOptions options;
    options.Product = "ven";
    options.Folder = folder;
    options.Records = kSampleRecords;
    const std::string source = WriteSample(options).MainFile;
    ScriptedUiServices script;
    // The script is a local object, so the previous services must be back in place before this
    // function returns.
    UiServices* previous = &Ui();
    SetUiServices(&script);
    window.lProgClick(0);
    // The answer has to be queued before the click that asks for it, here and again before
    // browsing.
    script.OpenPaths.push_back(source);
    window.btOpenClick();
    window.btConvertClick();
    // The converted file opens for browsing.
    script.OpenPaths.push_back(source);
    window.QuaderDbClick();
    SetUiServices(previous);
    for (const auto& m : script.Messages) std::cout << "message: " << m.Text << std::endl;
    return source;
}

}  // namespace

int WriteScreenshots(TProgramForms& forms, const std::string& folder) {
    CreateDirectories(folder);
    const std::string dir = IncludeTrailingSlash(folder);
    CreateDirectories(dir + "sample");
    bool ok = true;
    ConvertSample(*forms.window, dir + "sample");
    // Grab stands on the left of the operator, so it still runs after an earlier failure, and one
    // failure is enough to keep ok false.
    ok = Grab(forms.window.get(), dir + "main.png") && ok;

    forms.window->OpenTable(kShownTable);
    forms.browse->resize(720, 420);
    ok = Grab(forms.browse.get(), dir + "browse.png") && ok;

    // Pages of the tools dialog, pictured instead of run.
    TDataSet& table = forms.dbm->QdrTab1;
    std::string file = dir + "tools-search.png";
    // The file name is captured by reference, so changing it between the two calls sends the
    // second page to its own picture. Returning Rejected ends the dialog as if it had been
    // cancelled.
    TdbTool::ModalHook = [&file, &ok](TdbTool& tool) {
        ok = Grab(&tool, file) && ok;
        tool.hide();
        return int(QDialog::Rejected);
    };
    forms.tools->Search(table, "*");
    file = dir + "tools-filter.png";
    std::string filterText;
    forms.tools->Filter(table, "*", filterText);
    // The hook is static and refers to local variables here, so it must not outlive this function.
    TdbTool::ModalHook = nullptr;
    forms.browse->hide();
    forms.about->FillTexts();
    forms.about->adjustSize();
    ok = Grab(forms.about.get(), dir + "about.png") && ok;
    forms.about->hide();
    return ok ? 0 : 1;
}

}  // namespace traxel
