// The main window's event handlers and its side of the conversion's
// progress reports.
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QTabWidget>
#include <QToolBar>

#include "app/core/dbm1.h"
#include "app/gui/TAboutBox.h"
#include "app/gui/TmainForm.h"
#include "app/gui/TMainStatusBar.h"
#include "app/gui/TTablesPanel.h"
#include "app/gui/WebLinks.h"
#include "platform/Exception.h"
#include "platform/qt/QtUiServices.h"
#include "util/Messages.h"

namespace traxel {

namespace {
// Paint events are let through at most this often while a run reports
// log lines; every copy-progress report (each few hundred records) paints.
constexpr qint64 kPaintIntervalMs = 200;
}  // namespace

// An exception derived from std::exception ends here as a message box, since it must not travel on
// into Qt's event loop. The caller carries on after it, so captions are still synchronised and
// EndRun still follows BeginRun.
void TmainForm::Guarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& e) {
        ShowError(Variant(std::string(e.what())));
    }
}

void TmainForm::lProgClick(int row) {
    // The core handler takes the row from the model, so it must be stored before the call.
    main_.lProg.ItemIndex = row;
    Guarded([this] { main_.lProgClick(); });
    SyncCaptions();
}

void TmainForm::btOpenClick() {
    Guarded([this] { main_.btOpenClick(); });
    SyncCaptions();
}

void TmainForm::btSaveClick() {
    Guarded([this] { main_.btSaveClick(); });
    SyncCaptions();
}

void TmainForm::btConvertClick() {
    // Events are let through while a run works, so a second call could arrive inside the first;
    // the flag turns it away.
    if (running_) return;
    BeginRun();
    Guarded([this] { main_.btConvertClick(); });
    EndRun();
}

// The dry run reads copies of every source database, which takes a while
// on a large set: the window takes no input meanwhile, as during a run.
void TmainForm::btCheckClick() {
    if (running_) return;
    BeginRun();
    Guarded([this] { main_.btCheckClick(); });
    EndRun();
}

void TmainForm::RestoreClick() {
    if (running_) return;
    // No BeginRun here: the window stays enabled, and LetPaint does nothing because running_ is
    // false.
    Guarded([this] { main_.RestoreClick(); });
    SyncCaptions();
}

// running_ has to be set before LetPaint, which returns at once without it. The forced paint shows
// the disabled window before the handler starts to block.
void TmainForm::BeginRun() {
    running_ = true;
    estimate_.Reset();
    centralWidget()->setEnabled(false);
    menuBar()->setEnabled(false);
    for (QToolBar* bar : findChildren<QToolBar*>()) bar->setEnabled(false);
    tables_->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LetPaint(true);
}

void TmainForm::EndRun() {
    // Clicks and keys that arrived during the run go to the disabled
    // widgets now and are dropped, so nothing starts a second run.
    QCoreApplication::processEvents();
    QApplication::restoreOverrideCursor();
    centralWidget()->setEnabled(true);
    menuBar()->setEnabled(true);
    for (QToolBar* bar : findChildren<QToolBar*>()) bar->setEnabled(true);
    tables_->setEnabled(true);
    estimate_.Reset();
    statusBar_->SetActivity("");
    // Reset only after the waiting events were handled above, so a close request among them is
    // still refused by closeEvent.
    running_ = false;
    SyncCaptions();
}

// Passes events on during a run only. Unforced calls are spaced out: after a paint at 1000 ms, a
// log line at 1150 ms is added without painting, and one at 1200 ms paints again. Forced calls
// restart that interval too.
void TmainForm::LetPaint(bool force) {
    if (!running_) return;
    const qint64 now = clock_.elapsed();
    if (!force && now - lastPaint_ < kPaintIntervalMs) return;
    lastPaint_ = now;
    Ui().ProcessMessages();
}

void TmainForm::closeEvent(QCloseEvent* event) {
    // The conversion runs inside the button handler; the window stays
    // until it has ended.
    if (running_) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void TmainForm::FileExitItemClick() { close(); }
void TmainForm::HelpAboutItemClick() { AboutExec(); }
void TmainForm::Homepage1Click() { ShellOpen(HomepageAddress()); }
void TmainForm::Support1Click() { ShellOpen(SupportAddress()); }
void TmainForm::OnlineShop1Click() { ShellOpen(OnlineShopAddress()); }
void TmainForm::Updateprfen1Click() { ShellOpen(UpdateCheckAddress()); }

// The kind is kept with the list because OpenTable uses it to pick the engine that a clicked name
// belongs to.
void TmainForm::ShowTables(const std::vector<std::string>& names, const std::string& kind) {
    connectedKind_ = kind;
    tables_->SetTables(names, "Tabellen");
}

// List and kind are cleared first, so after a cancelled or failed connect OpenTable finds no kind
// and opens nothing.
void TmainForm::TesseraClick() {
    tables_->Clear();
    connectedKind_.clear();
    Guarded([this] {
        main_.ConnectTesseraClick();
        // lTab was refilled by the connect event during the call above; Connected() is false when
        // the dialog was cancelled.
        if (main_.dbm().TsrDatabase.Connected()) ShowTables(main_.lTab.Items, "tsr");
    });
    SyncCaptions();
}

void TmainForm::QuaderDbClick() {
    tables_->Clear();
    connectedKind_.clear();
    Guarded([this] {
        main_.ConnectQdrClick();
        TQdrDatabase& db = main_.dbm().QdrDatabase;
        if (!db.Connected()) return;
        std::vector<std::string> names;
        // The names are asked from the database itself, as lTab is filled by Tessera connects
        // only.
        db.GetTableNames(names);
        ShowTables(names, "qdr");
    });
    SyncCaptions();
}

// The existing connection is closed even when no ConnectAccess is set. An empty list of names
// leaves the panel cleared.
void TmainForm::AccessClick() {
    DisconnectClick();
    if (!ConnectAccess) return;
    Guarded([this] {
        std::vector<std::string> names = ConnectAccess(this);
        if (!names.empty()) ShowTables(names, "ado");
    });
}

void TmainForm::OdbcClick() {
    DisconnectClick();
    if (!ConnectOdbc) return;
    Guarded([this] {
        std::vector<std::string> names = ConnectOdbc(this);
        if (!names.empty()) ShowTables(names, "ado");
    });
}

void TmainForm::DisconnectClick() {
    tables_->Clear();
    connectedKind_.clear();
    // Guarded on its own, so an error in this hook does not keep the main connections from being
    // closed.
    if (BeforeDisconnect) Guarded(BeforeDisconnect);
    Guarded([this] { main_.DisconnectClick(); });
    SyncCaptions();
}

// Each engine has one table object that is reused, so opening a table closes the one shown before
// it. With an unknown kind or an unset hook, shown stays null and nothing is displayed.
void TmainForm::OpenTable(const std::string& name) {
    Guarded([this, &name] {
        Tdbm& dbm = main_.dbm();
        TDataSet* shown = nullptr;
        if (connectedKind_ == "tsr") {
            dbm.TsrTab1.Close();
            dbm.TsrTab1.TableName = name;
            dbm.TsrTab1.Open();
            shown = &dbm.TsrTab1;
        } else if (connectedKind_ == "qdr") {
            dbm.QdrTab1.Close();
            dbm.QdrTab1.SetTableName(name);
            dbm.QdrTab1.Open();
            shown = &dbm.QdrTab1;
        } else if (connectedKind_ == "ado" && OpenOtherTable) {
            shown = OpenOtherTable(name);
        }
        if (shown && ShowDataSet) ShowDataSet(*shown, name);
    });
}

// --- TmainView ---

void TmainForm::LogLineAdded(const std::string& line) {
    lLog_->addItem(ToQ(line));
    lLog_->scrollToBottom();
    // Log lines can come in quick bursts, so this paint is not forced.
    LetPaint(false);
}

void TmainForm::LogCleared() { lLog_->clear(); }

void TmainForm::ProgressChanged(int position) {
    pBar_->setValue(position);
    LetPaint(true);
}

void TmainForm::CaptionsChanged() { SyncCaptions(); }

void TmainForm::CopyProgress(const std::string& tableName, int recordsDone, int recordsTotal) {
    // The estimate takes its time in seconds: 2500 ms on the clock is passed as 2.5.
    estimate_.Update(tableName, recordsDone, recordsTotal, double(clock_.elapsed()) / 1000.0);
    statusBar_->SetActivity(estimate_.Text());
    LetPaint(true);
}

}  // namespace traxel
