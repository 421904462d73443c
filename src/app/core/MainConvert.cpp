// The conversion routines of the main window: orders, time and payroll.
// Each works on SourceFile and TargetFile, keeps the old data in a backup
// (or leaves them where they are), creates the new database with the
// product's schema and copies the tables; the connections are closed and
// the working copies removed when the routine ends, whatever happened.
#include <utility>

#include "app/core/ProductProfiles.h"
#include "app/core/WorkingCopy.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "datautil/DBModState.h"
#include "platform/OsFile.h"
#include "util/FileKinds.h"
#include "util/Messages.h"
#include "util/TextSearch.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

constexpr char kBackupSuffix[] = ".~c1";
constexpr char kConverted[] = "Datenbank konvertiert";
constexpr char kConvertedWithErrors[] = "Datenbank konvertiert, mit Fehlern: ";
constexpr char kCannotConvert[] = "Datenbank kann nicht konvertiert werden";
constexpr char kUpdateFailed[] = "Fehler beim Updaten";
constexpr char kPostenFile[] = "posten.pst";
constexpr char kKontaktFile[] = "kontakt.knt";
constexpr char kJournalFolder[] = "buch";
constexpr char kJournalPattern[] = "buch_*.sa";
constexpr int kFirstJournalYear = 2000;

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
// same file it becomes the backup (target + ".~c1"), which never replaces
// an existing file; so a folder converted before keeps its backup and is
// refused. When they differ the source stays where it is, and a target
// that is already there is refused as well: the conversion never replaces
// a file it did not create.
bool Tmain::MoveSourceAside(const std::string& failureText) {
    if (SameFile(SourceFile, TargetFile)) {
        const std::string backup = TargetFile + kBackupSuffix;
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
    if (report_.NotCopied.empty()) return;
    DBLog().Add("");
    DBLog().Add("Nicht übernommen, im Ziel fehlt die Tabelle:");
    for (const TNotCopiedTable& t : report_.NotCopied) DBLog().Add("  " + t.Database + ": " + t.Table);
}

void Tmain::Fail(const std::string& text) {
    lastFailure_ = text;
    outcome_ = TRunOutcome::roFailed;
    ShowError(Variant(text));
}

void Tmain::Converted() {
    LogNotCopied();
    outcome_ = TRunOutcome::roConverted;
    ShowMsg(Variant(kConverted), "i");
}

// ---- orders and time -------------------------------------------------------

void Tmain::ConvertOrderDb() {
    // Carried over for the rest of the program's run.
    CopyAutoInc = true;
    if (!CheckSource()) return;
    const std::string folder = ExtractFileDir(SourceFile);
    const std::string posten = FileInFolder(folder, kPostenFile);
    const std::string kontakt = FileInFolder(folder, kKontaktFile);
    if (!MoveSourceAside(kUpdateFailed)) return;
    AtScopeEnd close([this] { CloseRoutine(); });
    try {
        ConnectSource(SourceFile);
        CreateTarget(FindProductProfile("ven")->MaxConnections, dbm_.CreaVen);
        if (!dbm_.TsrDatabase.Connected()) dbm_.TsrDatabase.Open();
        dbm_.QdrDatabase.Open();
        CopyListedTables();
        ConnectSource(posten);
        CopyListedTables();
        ConnectSource(kontakt);
        CopyListedTables();
        SetProgress(pBar.Max);
        Converted();
    } catch (const Exception& e) {
        Fail(e.Message());
    }
}

void Tmain::ConvertTimeDb() {
    if (!CheckSource()) return;
    const std::string kontakt = FileInFolder(ExtractFileDir(SourceFile), kKontaktFile);
    if (!MoveSourceAside(kUpdateFailed)) return;
    AtScopeEnd close([this] { CloseRoutine(); });
    try {
        ConnectSource(SourceFile);
        CreateTarget(FindProductProfile("kvt")->MaxConnections, dbm_.CreaKVT);
        if (!dbm_.TsrDatabase.Connected()) dbm_.TsrDatabase.Open();
        dbm_.QdrDatabase.Open();
        CopyTable("Firma", "*,Z1-Von->Z1Von,Z1-Bis->Z1Bis,Z2-Tag->Z2Tag");
        CopyTable("Person");
        CopyTable("Projekt");
        CopyTable("Tat");
        CopyTable("Zeit", "*,Von->Start,Bis->End");
        CopyTable("Sollzeit");
        CopyTable("Solltag");
        CopyTable("Status");
        ConnectSource(kontakt);
        CopyTable("Adresse");
        SetProgress(pBar.Max);
        Converted();
    } catch (const Exception& e) {
        Fail(e.Message());
    }
}

// ---- payroll ---------------------------------------------------------------

void Tmain::ConvertPayrollDb() {
    if (!CheckSource()) return;
    if (!MoveSourceAside(std::string(kUpdateFailed) + ": " + TargetFile)) return;
    AtScopeEnd close([this] { CloseRoutine(); });
    ConnectSource(SourceFile);
    CreateTarget(FindProductProfile("sa")->MaxConnections, dbm_.CreaSA);
    if (!dbm_.TsrDatabase.Connected()) dbm_.TsrDatabase.Open();
    dbm_.QdrDatabase.Open();
    static const std::pair<const char*, const char*> kTables[] = {
        {"Firma", ""},   {"Personal", "SUVA-Code->UVG-Code"}, {"Lohnart", "SUVA->UVG"}, {"Journal", ""},
        {"Anstellung", ""}, {"Ausweis", ""}, {"LoAusw", ""}, {"Lohnbasis", ""}, {"NBUSatz", ""},
        {"Lohnlauf", ""}, {"Kind", ""}};
    for (const auto& [table, map] : kTables) CopyTable(table, map);
    SetProgress(pBar.Max);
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
    try {
        ConvertPayrollDb();
        if (outcome_ == TRunOutcome::roFailed) failure = lastFailure_;
    } catch (const Exception& e) {
        failure = e.Message();
    }
    outcome_ = before;
    if (failure.empty()) return;
    DBLog().Add(name + ": " + failure);
    payrollFailures_.push_back(name);
}

void Tmain::ConvertPayrollSet() {
    if (!CheckSource()) return;
    const std::string folder = IncludeTrailingSlash(ExtractFileDir(SourceFile));
    lFile.Clear();
    std::vector<std::string> journals;
    ListFiles(journals, IncludeTrailingSlash(FileInFolder(folder, kJournalFolder)) + kJournalPattern);
    for (const std::string& f : journals) lFile.Add(f);

    payrollFailures_.clear();
    RunPayrollDb();
    const std::vector<std::string> entries = lFile.Items;
    for (const std::string& entry : entries) {
        SourceFile = entry;
        const std::string name = ExtractFileName(entry);
        if (PosText("bak", name) > 0) continue;
        const std::string year = ReplaceText(ReplaceText(name, ".sa", "", true), "buch_", "", true);
        if (LeadingInt(year) < kFirstJournalYear) continue;
        TargetFile = folder + "gehalt_" + year + ".sa";
        RunPayrollDb();
    }
    if (payrollFailures_.empty()) {
        Converted();
        return;
    }
    LogNotCopied();
    std::string names;
    for (const std::string& n : payrollFailures_) names += (names.empty() ? "" : ", ") + n;
    outcome_ = TRunOutcome::roConvertedWithErrors;
    ShowMsg(Variant(kConvertedWithErrors + names), "w");
}

}  // namespace traxel
