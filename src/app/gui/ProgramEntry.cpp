/*
 * Creates the desktop program's long-lived objects, connects them and runs either the Qt message
 * loop or the picture writer. The main window reaches the browse form and the ODBC commands only
 * through callbacks set here. RunProgram installs the user interface services before the forms
 * exist and removes them after the forms are gone.
 */
#include "app/gui/ProgramEntry.h"

#include <QApplication>

#include <cstring>
#include <string>

#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "app/gui/TAboutBox.h"
#ifdef TRAXEL_HAVE_ODBC
#include "app/gui/TAdoCommands.h"
#endif
#include "app/gui/TmainForm.h"
#include "app/gui/Screenshots.h"
#include "platform/qt/QtUiServices.h"
#include "toolkit/DBForm1.h"
#include "toolkit/dbTool1.h"
#include "toolkit/inputquerybox1.h"
#include "util/TApplication.h"
#include "util/StartUp.h"

namespace traxel {

namespace {
constexpr char kApplicationTitle[] = "Traxel";
constexpr char kScreenshotOption[] = "--screenshots";
}  // namespace

TProgramForms::TProgramForms() {
    dbm = std::make_unique<Tdbm>();
    logic = std::make_unique<Tmain>(*dbm);
    window = std::make_unique<TmainForm>(*logic);
    browse = std::make_unique<TDBForm>();
    // Closing the main window ends the program, also while a browse form is open.
    browse->setAttribute(Qt::WA_QuitOnClose, false);
    selection = std::make_unique<TInputQueryBox>();
    tools = &TdbTool::Instance();
    window->ShowDataSet = [this](TDataSet& dataSet, const std::string& caption) {
        browse->SetDataSet(&dataSet);
        browse->setWindowTitle(ToQ(caption));
        browse->show();
        browse->raise();
    };
    // The browse form was handed a bare pointer to the dataset, so it lets go of it before the
    // connection closes. The ado pointer is null in a build without ODBC.
    window->BeforeDisconnect = [this] {
        browse->hide();
        browse->SetDataSet(nullptr);
        if (ado) ado->Close();
    };
    ConnectAdoCommands();
    about = std::make_unique<TAboutBox>(window.get());
    AboutBoxInstance() = about.get();
    about->SetMemoLines(kAboutDescription);
}

void TProgramForms::ConnectAdoCommands() {
#ifdef TRAXEL_HAVE_ODBC
    ado = std::make_unique<TAdoCommands>();
    window->ConnectAccess = [this](QWidget* owner) { return ado->ConnectAccess(owner); };
    window->ConnectOdbc = [this](QWidget* owner) { return ado->ConnectOdbc(owner); };
    window->OpenOtherTable = [this](const std::string& name) { return ado->OpenTable(name); };
#endif
}

// The information box is a Qt child of the window, so it must go first; otherwise the window would
// delete it and the unique_ptr would delete it again. The logic outlives the window and the data
// module outlives the logic, because each was built on the next.
TProgramForms::~TProgramForms() {
    AboutBoxInstance() = nullptr;
    about.reset();
    ado.reset();
    selection.reset();
    browse.reset();
    window.reset();
    logic.reset();
    dbm.reset();
}

int RunProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    Application().Title = kApplicationTitle;
    QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
    StartUtilities();
    AboutNumberText() = kBuildTag;
    QtUiServices ui;
    SetUiServices(&ui);
    int result = 0;
    {
        // The inner scope destroys the forms while the application object and the services still
        // exist, as Qt widgets require.
        TProgramForms forms;
        ui.DialogParent = forms.window.get();
        if (argc >= 3 && std::strcmp(argv[1], kScreenshotOption) == 0) {
            result = WriteScreenshots(forms, argv[2]);
        } else {
            forms.window->show();
            result = app.exec();
        }
        // Cleared while the window is still alive, so the services do not keep a pointer to a
        // destroyed parent.
        ui.DialogParent = nullptr;
    }
    SetUiServices(nullptr);
    return result;
}

}  // namespace traxel
