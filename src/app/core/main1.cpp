/*
 * Turns the main window's button presses into changes of plain model objects and, for a
 * conversion, into the one routine that the product's profile names. Choosing a product row sets
 * ProductCode, which the open step needs for its file filter and standard file name. The open step
 * fills the source and target captions, and the convert step reads both captions back as its file
 * names. The connection handlers work on the shared data module and close all its connections
 * before they ask for a new file.
 */
#include "app/core/main1.h"

#include "app/core/ProductProfiles.h"
#include "app/core/TWorkingCopy.h"
#include "app/core/dbm1.h"
#include "datautil/DBModState.h"
#include "platform/OsFile.h"
#include "util/TApplication.h"
#include "util/Messages.h"

namespace traxel {

Tmain::Tmain(Tdbm& dbm) : dbm_(dbm) {
    Caption = Application().Title;
    for (const std::string& row : ProductListRows()) lProg.Items.push_back(row);
    lDB.Caption = kInitialCaption;
    lQuelle.Caption = kInitialCaption;
    lZiel.Caption = kInitialCaption;
    btOpen.Caption = "Öffnen (Quelle)";
    btSave.Caption = "Speichern (Ziel)";
    btSave.Enabled = false;
    btConvert.Caption = "Konvertieren";
    btCheck.Caption = "Prüfen";
    lTab.Visible = false;
    lFile.Visible = false;
    dOpen.HideReadOnly = true;
    dOpen.FileMustExist = true;
    dOpen.Resizable = true;
    // Both callbacks look at view_ when they fire, not when they are set up here, so a view
    // attached later is served and no view at all is fine.
    lLog.OnAdd = [this](const std::string& line) {
        if (view_) view_->LogLineAdded(line);
    };
    lLog.OnClear = [this] {
        if (view_) view_->LogCleared();
    };
    dbm_.SetTableList(&lTab);
}

// The data module holds a bare pointer to lTab and would write into a destroyed list at the next
// Tessera connect if it were not reset here. The log is detached only while it is still this
// object's own, so a log set by someone else stays in place.
Tmain::~Tmain() {
    dbm_.SetTableList(nullptr);
    if (&DBLog() == &lLog) SetDBLog(nullptr);
    ReleaseWorkingCopies();
}

void Tmain::FormCreate() {
    tabDBActive = true;
    tabCreaTabVisible = false;
    SetDBLog(&lLog);
}

void Tmain::lProgClick() {
    const int index = lProg.ItemIndex;
    // An index outside the list, as when no row is chosen, gives an empty caption instead of a
    // read past the items.
    lDB.Caption = index >= 0 && index < lProg.Count() ? lProg.Get(index) : "";
    ProductCode = ProductCodeOfRow(index);
    CaptionsChanged();
}

void Tmain::btOpenClick() {
    const TProductProfile* profile = FindProductProfile(ProductCode);
    if (!profile) {
        ShowError(Variant("Zuerst Programm wählen!"));
        return;
    }
    dOpen.Request.Filter = profile->Filter;
    standardFile_ = profile->StandardFile;
    // Cancelling leaves both captions as they were, so an earlier choice of files stays valid.
    if (!dOpen.Execute()) return;
    const std::string chosen = NormalizeSlashes(dOpen.FileName);
    lQuelle.Caption = chosen;
    // The standard name in the chosen file's folder; a name that differs
    // only in letter case stands in for it, as on the old file system.
    lZiel.Caption = ResolveCaseInsensitive(IncludeTrailingSlash(ExtractFileDir(chosen)) + standardFile_);
    CaptionsChanged();
}

void Tmain::btSaveClick() {
    dOpen2.FileName = lZiel.Caption;
    if (!dOpen2.Execute()) return;
    lZiel.Caption = NormalizeSlashes(dOpen2.FileName);
    CaptionsChanged();
}

// The previous run's results are cleared first, so a click without a known product ends as roNone
// with Ok false. Only roConverted counts as Ok: a run with table errors or a differing recount
// also reports false.
void Tmain::btConvertClick() {
    outcome_ = TRunOutcome::roNone;
    report_.Clear();
    report_.Product = ProductCode;
    rejectedFiles_.clear();
    unverifiedTables_.clear();
    SetProgress(0);
    SourceFile = lQuelle.Caption;
    TargetFile = lZiel.Caption;
    if (const TProductProfile* profile = FindProductProfile(ProductCode)) {
        switch (profile->Routine) {
            case TRoutineKind::rkOrders: ConvertOrderDb(); break;
            case TRoutineKind::rkTime: ConvertTimeDb(); break;
            case TRoutineKind::rkPayroll: ConvertPayrollSet(); break;
        }
    }
    report_.Ok = outcome_ == TRunOutcome::roConverted;
    SetProgress(0);
}

// The old connection is closed before the dialog appears, so cancelling leaves nothing connected.
// Open fires the data module's connect event, which refills lTab with the table names.
void Tmain::ConnectTesseraClick() {
    dbm_.CloseAll();
    Caption = Application().Title;
    CaptionsChanged();
    TOpenDialogModel dialog;
    dialog.Request.DefaultExt = "tsrd";
    dialog.Request.Filter = "Tessera (*.tsrd)|*.tsrd|*.*|*.*";
    if (!dialog.Execute()) return;
    dbm_.TsrDatabase.Close();
    dbm_.TsrDatabase.Location = NormalizeSlashes(dialog.FileName);
    dbm_.TsrDatabase.Open();
}

void Tmain::ConnectQdrClick() {
    dbm_.CloseAll();
    Caption = Application().Title;
    CaptionsChanged();
    TOpenDialogModel dialog;
    dialog.Request.DefaultExt = "qdr";
    dialog.Request.Filter = "Quader DB (*.qdr)|*.qdr|*.*|*.*";
    if (!dialog.Execute()) return;
    dbm_.QdrDatabase.Close();
    dbm_.QdrDatabase.SetDatabaseFileName(NormalizeSlashes(dialog.FileName));
    dbm_.QdrDatabase.Open();
    // A file whose last commit was interrupted opens for looking, but its
    // user must know that what it shows may be incomplete.
    if (dbm_.QdrDatabase.NeedsRepair())
        ShowMsg(Variant(QdrNeedsRepairText(dbm_.QdrDatabase.DatabaseFileName())), "w");
}

std::string QdrNeedsRepairText(const std::string& fileName) {
    return "Die Datenbank " + fileName +
           " wurde nicht vollständig geschrieben (ein Schreibvorgang wurde unterbrochen) und muss repariert werden.";
}

void Tmain::DisconnectClick() {
    dbm_.CloseAll();
    Caption = Application().Title;
    CaptionsChanged();
}

void Tmain::SetProgress(int position) {
    // Steps past the end (the payroll set steps on after each yearly run
    // set 100) keep the bar full.
    if (position > pBar.Max) position = pBar.Max;
    if (position < pBar.Min) position = pBar.Min;
    // The compare comes after the limits: a step on a full bar is cut back to Max, equals the
    // current position and causes no further view call.
    if (pBar.Position == position) return;
    pBar.Position = position;
    if (view_) view_->ProgressChanged(position);
}

void Tmain::StepProgress() { SetProgress(pBar.Position + pBar.Step); }

void Tmain::CaptionsChanged() {
    if (view_) view_->CaptionsChanged();
}

}  // namespace traxel
