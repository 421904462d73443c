#pragma once
// The main window's logic without a window. The user picks the old program
// in the product list, picks its database file with "Öffnen (Quelle)" and
// presses "Konvertieren": the old file is kept as a backup, a new Quader DB
// file is created under the old name with the product's schema, and every
// table of the old database and of its companion databases is copied into
// it. The desktop window binds its widgets to the models below and calls
// the handlers; traxel-cli convert drives the very same object. All work
// runs synchronously inside the handler; dialogs and message boxes go
// through the UI services.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/ConversionReport.h"
#include "app/core/MainModels.h"
#include "app/core/TCopyBatch.h"

namespace traxel {

class Tdbm;
class TQdrQuery;
class TWorkingCopy;

// The window's side of the conversion: told of every change the models
// make while a handler runs, so it can repaint (and let paint events
// through) without polling.
class TmainView {
public:
    virtual ~TmainView() = default;
    // A line was appended to lLog (also every error text DBLog receives).
    virtual void LogLineAdded(const std::string& /*line*/) {}
    virtual void LogCleared() {}
    virtual void ProgressChanged(int /*position*/) {}
    // The caption of lDB, lQuelle, lZiel or of the window changed.
    virtual void CaptionsChanged() {}
    // During a table copy: every kCopyProgressInterval source records and
    // once at the end of the table. recordsTotal is the source's record
    // count, for a time estimate.
    virtual void CopyProgress(const std::string& /*tableName*/, int /*recordsDone*/, int /*recordsTotal*/) {}
};

// How the last "Konvertieren" ended.
enum class TRunOutcome {
    roNone,                  // nothing ran (no product, no source file)
    roConverted,             // "Datenbank konvertiert"
    roConvertedWithErrors,   // tables left out by errors, or failed payroll runs
    roVerificationWarning,   // converted, but a recount of the target differed
    roFailed,                // stopped with an error message
};

// The warning shown when a Quader DB file opened for looking at was left
// with an interrupted commit.
std::string QdrNeedsRepairText(const std::string& fileName);

class Tmain {
public:
    static constexpr int kCopyProgressInterval = 250;
    // Caption of lDB, lQuelle and lZiel until something is chosen.
    static constexpr char kInitialCaption[] = "XX";

    // The data module lives as long as the window; the window publishes
    // its hidden table list to it.
    explicit Tmain(Tdbm& dbm);
    ~Tmain();
    Tmain(const Tmain&) = delete;
    Tmain& operator=(const Tmain&) = delete;

    void SetView(TmainView* view) { view_ = view; }
    Tdbm& dbm() { return dbm_; }

    // --- conversion state ---
    std::string ProductCode;  // "", "ven", "kvt", "rb" or "sa"
    std::string SourceFile;
    std::string TargetFile;

    // --- controls that carry state ---
    std::string Caption;     // the window caption (the application title)
    TListBoxModel lProg;     // product list, fixed-pitch font
    TLabelModel lDB;         // the chosen row's text
    TLabelModel lQuelle;     // source file
    TLabelModel lZiel;       // target file
    TButtonModel btOpen;
    TButtonModel btSave;
    TButtonModel btConvert;
    TButtonModel btCheck;    // "Prüfen": the dry run of the conversion
    TProgressBarModel pBar;
    TListBoxModel lLog;      // the conversion log; DBLog points at it
    TListBoxModel lTab;      // hidden: tables of the connected Tessera database
    TListBoxModel lFile;     // hidden: the payroll set's yearly journals
    TOpenDialogModel dOpen;
    TOpenDialogModel dOpen2;
    bool tabDBActive = true;       // page "DB" shown
    bool tabCreaTabVisible = true; // tab of page "tabCrea"

    // --- event handlers ---
    void FormCreate();
    void lProgClick();
    void btOpenClick();
    void btSaveClick();
    void btConvertClick();
    // "Prüfen": the dry run of the chosen source into the log; writes nothing.
    void btCheckClick();
    // "Alte Datenbank wiederherstellen...": the backup of the chosen target
    // takes its name again after the user's Yes.
    void RestoreClick();
    // Connection commands (hidden in the window): each first closes every
    // connection and resets the caption.
    void ConnectTesseraClick();
    void ConnectQdrClick();
    void DisconnectClick();

    // How the table copy commits the records it stores: in batches within
    // these bounds (the default), or each record on its own when off.
    bool CopyInBatches = true;
    TCopyBatch::TBounds CopyBatchBounds = TCopyBatch::DefaultBounds();
    // Whether a table's plain indexes are built after its records (the
    // default) instead of taking a key per stored record.
    bool BuildIndexesAfterCopy = true;

    // --- conversion routines ---
    void CopyTable(const std::string& name, const std::string& map = "");
    void CopyListedTables();
    void ConvertOrderDb();
    void ConvertTimeDb();
    void ConvertPayrollDb();
    void ConvertPayrollSet();

    // --- the last run ---
    TRunOutcome LastOutcome() const { return outcome_; }
    const TConversionReport& Report() const { return report_; }

private:
    void SetProgress(int position);
    void StepProgress();
    void CaptionsChanged();
    // Connects the Tessera database to a working copy of the source file.
    void ConnectSource(const std::string& path);
    void ReleaseWorkingCopies();
    bool CheckSource();
    bool MoveSourceAside(const std::string& failureText);
    void CreateTarget(int maxConnections, TQdrQuery& script);
    void CloseRoutine();
    void RunPayrollDb();
    void LogNotCopied();
    void Fail(const std::string& text);
    void Converted();
    // After a routine's connections are closed: the rejected-records file
    // and the recount of the new file's tables copied since firstTable.
    void CheckTarget(const std::string& target, size_t firstTable, int rejected, const std::string& rejectedFile);
    std::string FinalText(const std::string& text) const;
    // Runs a routine's work on TargetFile; true when it went through.
    bool RunOnTarget(const std::function<void()>& work, bool passErrorsOn);

    Tdbm& dbm_;
    TmainView* view_ = nullptr;
    TRunOutcome outcome_ = TRunOutcome::roNone;
    TConversionReport report_;
    std::string standardFile_;  // standard file name of the chosen product
    std::string sourceDatabase_;  // the database the tables are copied from
    std::vector<std::unique_ptr<TWorkingCopy>> workingCopies_;
    std::vector<std::string> payrollFailures_;
    std::string lastFailure_;  // text of the last error Fail showed
    std::vector<std::string> rejectedFiles_;     // files of this run that hold rejected records
    std::vector<std::string> unverifiedTables_;  // tables whose recount differed
};

}  // namespace traxel
