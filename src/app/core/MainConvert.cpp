// The conversion routines of the main window: orders, time and payroll.
// Each works on SourceFile and TargetFile, keeps the old data in a backup
// (or leaves them where they are), creates the new database with the
// product's schema and copies the tables; the connections are closed and
// the working copies removed when the routine ends, whatever happened.
#include <exception>
#include <utility>

#include "app/core/ConversionVerification.h"
#include "app/core/ProductProfiles.h"
#include "app/core/TRejectedRecords.h"
#include "app/core/TWorkingCopy.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "datautil/TCopyObserver.h"
#include "datautil/DBModState.h"
#include "platform/OsFile.h"
#include "util/FileKinds.h"
#include "util/Messages.h"
#include "util/TextSearch.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

constexpr char kConverted[] = "Datenbank konvertiert";
constexpr char kConvertedWithErrors[] = "Datenbank konvertiert, mit Fehlern: ";
constexpr char kConvertedUnverified[] = "Datenbank konvertiert, Nachzählung weicht ab: ";
constexpr char kRejectedIn[] = "; abgelehnte Datensätze in: ";
constexpr char kCannotConvert[] = "Datenbank kann nicht konvertiert werden";
constexpr char kUpdateFailed[] = "Fehler beim Updaten";

// Runs the action when the scope ends, also when an error leaves it.
template <typename F>
class AtScopeEnd {
public:
    explicit AtScopeEnd(F f) : f_(std::move(f)) {}
    ~AtScopeEnd() { f_(); }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    F f_;
};

// Two names of one file: equal, or leading to the same file on disk.
bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    return FileExists(a) && FileExists(b) && CanonicalPath(a) == CanonicalPath(b);
}

// A companion or journal name in the folder; a name that differs only in
// letter case stands in when the exact one is missing.
std::string FileInFolder(const std::string& folder, const std::string& name) {
    return ResolveCaseInsensitive(IncludeTrailingSlash(folder) + name);
}

// The profile's companion databases in the folder of the source file.
std::vector<std::string> CompanionPaths(const std::string& sourceFile, const TProductProfile& profile) {
    std::vector<std::string> paths;
    for (const char* name : profile.Companions) paths.push_back(FileInFolder(ExtractFileDir(sourceFile), name));
    return paths;
}

std::string Joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// For the length of one routine every rejected record goes into the file
// beside the target, and on to the watcher that was installed before.
class RejectedToFile : public TCopyObserver {
public:
    explicit RejectedToFile(const std::string& target) : file_(target), toFile_(file_), next_(CopyObserver()) {
        SetCopyObserver(this);
    }
    ~RejectedToFile() override {
        SetCopyObserver(next_);
        try {
            file_.Close();
        } catch (...) {
        }
    }
    void RecordDone(int recordsDone) override {
        if (next_) next_->RecordDone(recordsDone);
    }
    void RecordRejected(TDataSet& source, int recordNo, const std::string& errorText) override {
        toFile_.RecordRejected(source, recordNo, errorText);
        if (next_) next_->RecordRejected(source, recordNo, errorText);
    }
    const TRejectedRecords& File() const { return file_; }

private:
    TRejectedRecords file_;
    TRejectedRecordsObserver toFile_;
    TCopyObserver* next_;
};

}  // namespace

// ---- shared steps ----------------------------------------------------------

bool Tmain::CheckSource() {
    if (!FileExists(SourceFile)) return false;
    if (!FileFitsDatabase(dbm_.TsrDatabase, SourceFile)) {
        Fail(kCannotConvert);
        return false;
    }
    return true;
}

// The old file makes room for the new one: when source and target are the
// same file it becomes the backup (BackupFileName), which never replaces
// an existing file; so a folder converted before keeps its backup and is
// refused. When they differ the source stays where it is, and a target
// that is already there is refused as well: the conversion never replaces
// a file it did not create.
bool Tmain::MoveSourceAside(const std::string& failureText) {
    if (SameFile(SourceFile, TargetFile)) {
        const std::string backup = BackupFileName(TargetFile);
        if (!RenameNoReplace(TargetFile, backup)) {
            Fail(failureText);
            return false;
        }
        SourceFile = backup;
        return true;
    }
    if (FileExists(TargetFile)) {
        Fail(failureText);
        return false;
    }
    return true;
}

void Tmain::ConnectSource(const std::string& path) {
    dbm_.TsrDatabase.Close();
    ReleaseWorkingCopies();
    sourceDatabase_ = path;
    workingCopies_.push_back(std::make_unique<TWorkingCopy>(path));
    dbm_.TsrDatabase.Location = workingCopies_.back()->Path();
    dbm_.TsrDatabase.Open();
}

void Tmain::ReleaseWorkingCopies() { workingCopies_.clear(); }

void Tmain::CreateTarget(int maxConnections, TQdrQuery& script) {
    TQdrDatabase& db = dbm_.QdrDatabase;
    db.Close();
    db.SetDatabaseFileName(TargetFile);
    db.MaxConnections = maxConnections;
    db.Password.clear();
    db.CreateDatabase();
    script.Execute();
    db.Close();
    StepProgress();
}

// Closes both connections and removes the working copies; nothing here may
// hide the error that ended the routine.
void Tmain::CloseRoutine() {
    try {
        dbm_.TsrTab1.Close();
        dbm_.QdrTab1.Close();
    } catch (...) {
    }
    try {
        dbm_.TsrDatabase.Close();
    } catch (...) {
    }
    try {
        dbm_.QdrDatabase.Close();
    } catch (...) {
    }
    dbm_.TsrTab1.Password.clear();
    ReleaseWorkingCopies();
}

void Tmain::LogNotCopied() {
    auto list = [](const char* heading, const std::vector<TNotCopiedTable>& tables) {
        if (tables.empty()) return;
        DBLog().Add("");
        DBLog().Add(heading);
        for (const TNotCopiedTable& t : tables) DBLog().Add("  " + t.Database + ": " + t.Table);
    };
    list("Nicht übernommen, im Ziel fehlt die Tabelle:", report_.NotCopied);
    list("Nicht übernommen wegen eines Fehlers:", report_.FailedTables);
}

void Tmain::Fail(const std::string& text) {
    lastFailure_ = text;
    outcome_ = TRunOutcome::roFailed;
    ShowError(Variant(text));
}

// Work on the target with the safeguards: the connections are closed and
// the working copies removed at the end, rejected records are written
// beside the target, and the new file's tables are counted again.
bool Tmain::RunOnTarget(const std::function<void()>& work, bool passErrorsOn) {
    const std::string target = TargetFile;
    const size_t firstTable = report_.Tables.size();
    bool done = false;
    int rejected = 0;
    std::string rejectedFile;
    std::exception_ptr error;
    {
        RejectedToFile rejects(target);
        AtScopeEnd close([this] { CloseRoutine(); });
        try {
            work();
            done = true;
        } catch (const Exception& e) {
            if (passErrorsOn) error = std::current_exception();
            else Fail(e.Message());
        }
        rejected = rejects.File().Count();
        rejectedFile = rejects.File().Path();
    }
    CheckTarget(target, firstTable, rejected, rejectedFile);
    if (error) std::rethrow_exception(error);
    return done;
}

void Tmain::CheckTarget(const std::string& target, size_t firstTable, int rejected, const std::string& rejectedFile) {
    if (rejected > 0) rejectedFiles_.push_back(rejectedFile);
    std::vector<TTableTally> tallies;
    for (size_t i = firstTable; i < report_.Tables.size(); ++i) {
        const TTableCopyFigures& f = report_.Tables[i];
        if (f.Target == target) tallies.push_back({f.TargetTable, f.Read, f.Posted, f.Failed, 0, f.Existing});
    }
    if (tallies.empty()) return;
    const TConversionVerification result = VerifyConversion(target, tallies);
    for (const TTableVerification& v : result.Tables) {
        for (size_t i = firstTable; i < report_.Tables.size(); ++i)
            if (report_.Tables[i].Target == target && report_.Tables[i].TargetTable == v.Table)
                report_.Tables[i].Verified = v.Verified;
        if (v.Verified) continue;
        unverifiedTables_.push_back(v.Table);
        for (const std::string& w : v.Warnings) DBLog().Add(w);
    }
}

std::string Tmain::FinalText(const std::string& text) const {
    if (rejectedFiles_.empty()) return text;
    return text + kRejectedIn + Joined(rejectedFiles_);
}

// A table left out by an error ("Fehler Tab", "Fehler Open Tab", a failed
// repair) means data did not arrive: the run ends with the warning that names
// those tables, never with the plain "Datenbank konvertiert".
void Tmain::Converted() {
    LogNotCopied();
    if (!report_.FailedTables.empty()) {
        std::vector<std::string> names;
        for (const TNotCopiedTable& t : report_.FailedTables) names.push_back(t.Table);
        outcome_ = TRunOutcome::roConvertedWithErrors;
        ShowMsg(Variant(FinalText(kConvertedWithErrors + Joined(names))), "w");
        return;
    }
    if (!unverifiedTables_.empty()) {
        outcome_ = TRunOutcome::roVerificationWarning;
        ShowMsg(Variant(FinalText(kConvertedUnverified + Joined(unverifiedTables_))), "w");
        return;
    }
    outcome_ = TRunOutcome::roConverted;
    ShowMsg(Variant(FinalText(kConverted)), "i");
}

// ---- orders and time -------------------------------------------------------

void Tmain::ConvertOrderDb() {
    // Carried over for the rest of the program's run.
    CopyAutoInc = true;
    if (!CheckSource()) return;
    const TProductProfile& profile = *FindProductProfile(ProductCode);
    // Remembered before the rename: "posten.pst", then "kontakt.knt".
    const std::vector<std::string> companions = CompanionPaths(SourceFile, profile);
    if (!MoveSourceAside(kUpdateFailed)) return;
    const bool done = RunOnTarget(
        [&] {
            ConnectSource(SourceFile);
            CreateTarget(profile.MaxConnections, dbm_.CreaVen);
            if (!dbm_.TsrDatabase.Connected()) dbm_.TsrDatabase.Open();
            dbm_.QdrDatabase.Open();
            CopyListedTables();
            for (const std::string& companion : companions) {
                ConnectSource(companion);
                CopyListedTables();
            }
            SetProgress(pBar.Max);
        },
        false);
    if (done) Converted();
}

void Tmain::ConvertTimeDb() {
    if (!CheckSource()) return;
    const TProductProfile& profile = *FindProductProfile(ProductCode);
    const std::string kontakt = CompanionPaths(SourceFile, profile).at(0);
    if (!MoveSourceAside(kUpdateFailed)) return;
    const bool done = RunOnTarget(
        [&] {
            ConnectSource(SourceFile);
            CreateTarget(profile.MaxConnections, dbm_.CreaKVT);
            if (!dbm_.TsrDatabase.Connected()) dbm_.TsrDatabase.Open();
            dbm_.QdrDatabase.Open();
            for (const TListedTable& t : profile.MainTables) CopyTable(t.Name, t.Map);
            ConnectSource(kontakt);
            for (const TListedTable& t : profile.CompanionTables) CopyTable(t.Name, t.Map);
            SetProgress(pBar.Max);
        },
        false);
    if (done) Converted();
}

// ---- payroll ---------------------------------------------------------------

void Tmain::ConvertPayrollDb() {
    if (!CheckSource()) return;
    if (!MoveSourceAside(std::string(kUpdateFailed) + ": " + TargetFile)) return;
    const TProductProfile& profile = *FindProductProfile(ProductCode);
    RunOnTarget(
        [&] {
            ConnectSource(SourceFile);
            CreateTarget(profile.MaxConnections, dbm_.CreaSA);
            if (!dbm_.TsrDatabase.Connected()) dbm_.TsrDatabase.Open();
            dbm_.QdrDatabase.Open();
            for (const TListedTable& t : profile.MainTables) CopyTable(t.Name, t.Map);
            SetProgress(pBar.Max);
        },
        true);
}

// One database of the payroll set. A run that fails does not stop the set:
// its message goes to the log and its file name to the list the final
// warning shows.
void Tmain::RunPayrollDb() {
    const std::string name = ExtractFileName(SourceFile);
    lastFailure_.clear();
    const TRunOutcome before = outcome_;
    outcome_ = TRunOutcome::roNone;
    std::string failure;
    const size_t failedBefore = report_.FailedTables.size();
    try {
        ConvertPayrollDb();
        if (outcome_ == TRunOutcome::roFailed) failure = lastFailure_;
    } catch (const Exception& e) {
        failure = e.Message();
    }
    // Tables this run left out make it a failed run of the set.
    if (failure.empty() && report_.FailedTables.size() > failedBefore) {
        failure = "Fehler Tab:";
        for (size_t i = failedBefore; i < report_.FailedTables.size(); ++i)
            failure += (i > failedBefore ? ", " : " ") + report_.FailedTables[i].Table;
    }
    outcome_ = before;
    if (failure.empty()) return;
    DBLog().Add(name + ": " + failure);
    payrollFailures_.push_back(name);
}

// The main database, then the yearly journals as the journal plan of the
// profiles decides (the dry run shows the same plan).
void Tmain::ConvertPayrollSet() {
    if (!CheckSource()) return;
    const std::vector<TJournalPlanEntry> journals = JournalPlan(SourceFile);
    lFile.Clear();
    for (const TJournalPlanEntry& j : journals) lFile.Add(j.File);

    payrollFailures_.clear();
    RunPayrollDb();
    for (const TJournalPlanEntry& j : journals) {
        SourceFile = j.File;
        if (j.Target.empty()) continue;
        TargetFile = j.Target;
        RunPayrollDb();
    }
    if (payrollFailures_.empty()) {
        Converted();
        return;
    }
    LogNotCopied();
    outcome_ = TRunOutcome::roConvertedWithErrors;
    ShowMsg(Variant(FinalText(kConvertedWithErrors + Joined(payrollFailures_))), "w");
}

}  // namespace traxel
