/*
 * Predicts what a conversion would do, without creating the new database. PreflightCheck takes the
 * product's profile, reads the future table names out of the schema script and examines the main
 * database, the companions and, for payroll, the yearly journals. Each database is copied into a
 * temporary folder and the engine opens that copy, not the source. Obstacles to a file go into
 * Problems, findings about one table stay in that table's row, and an unknown product is thrown as
 * an error. Once the report is complete, Lines turns it into log text and Attention counts the
 * tables with findings.
 */
#include <unistd.h>

#include "app/core/PreflightCheck.h"

#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <sstream>

#include "app/core/ProductProfiles.h"
#include "app/core/Schemas.h"
#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"
#include "util/FileKinds.h"
#include "util/TextSearch.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

// --- product profiles: what each conversion routine copies ---------------

// The conversion's own profile of the product: routine, table lists, field
// maps and companions.
const TProductProfile& ProfileOf(const std::string& product) {
    const TProductProfile* p = FindProductProfile(product);
    // Callers get a reference and need no null check: an unknown product ends here as
    // EConvertError. The main window looks the product up before it starts a check, so this mostly
    // concerns other callers.
    if (!p) throw EConvertError("Unbekanntes Produkt: " + product + " (ven, kvt, rb oder sa)");
    return *p;
}

// Orders and payroll have scripts of their own; every other routine kind gets the KVT script, so a
// new kind needs its own line here.
const std::string& ScriptOf(TRoutineKind kind) {
    if (kind == TRoutineKind::rkOrders) return CreaVenScript();
    if (kind == TRoutineKind::rkPayroll) return CreaSAScript();
    return CreaKVTScript();
}

// The tables a schema script creates: the word after every "CREATE TABLE",
// without its quotes or brackets.
std::vector<std::string> ScriptTables(const std::string& script) {
    std::vector<std::string> names;
    const std::string key = "CREATE TABLE ";
    for (size_t p = script.find(key); p != std::string::npos; p = script.find(key, p + 1)) {
        size_t start = p + key.size();
        // The name ends at the first blank, opening bracket or line break: "CREATE TABLE 'abc' ("
        // yields 'abc' with quotes, and the step below leaves abc. If no such character follows,
        // end is npos and substr takes the rest of the script.
        size_t end = script.find_first_of(" (\r\n", start);
        std::string name = script.substr(start, end - start);
        if (name.size() >= 2 && (name.front() == '\'' || name.front() == '[' || name.front() == '"'))
            name = name.substr(1, name.size() - 2);
        // A table the script names twice is kept once, in the spelling of its first appearance.
        bool known = false;
        for (const std::string& n : names) known = known || SameText(n, name);
        if (!known) names.push_back(name);
    }
    return names;
}

// The map as the table copy receives it.
std::string EffectiveMap(const std::string& map) {
    // This must stay in step with Tmain::CopyTable, or the report shows a map the copy does not
    // use. An empty map stays empty, a map with a star is kept, and "abc" becomes "*,abc".
    if (map.empty() || map.find('*') != std::string::npos) return map;
    return "*," + map;
}

// --- reading a database without touching it --------------------------------

// A private temporary folder, removed with its contents at the end.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "traxel-check-XXXXXX").string();
        // mkdtemp overwrites the six X in the buffer with the name it chose, so path_ is taken
        // from tmpl only after the call.
        if (!::mkdtemp(tmpl.data())) throw EInOutError("Cannot create a temporary folder", errno);
        path_ = tmpl;
    }
    ~ScratchFolder() {
        // The error code overload keeps a failed removal from throwing out of the destructor,
        // which may be running because of another error.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // A fresh copy of the file in a folder of its own (copies of several
    // databases never share lock files).
    std::string Copy(const std::string& file) {
        // The counter gives each copy its own subfolder, "1", then "2", so two databases with the
        // same file name do not overwrite each other and the copy keeps its original name.
        const std::string dir = path_ + "/" + std::to_string(++copies_);
        CreateDirectories(dir);
        const std::string copy = dir + "/" + ExtractFileName(file);
        CopyFileBytes(file, copy, CopyDurability::Scratch);
        return copy;
    }

private:
    std::string path_;
    int copies_ = 0;
};

// Opens one table of the copy the way the conversion would and fills in
// records, repair and password findings.
void ExamineTable(TTsrDatabase& db, TPreflightTable& t, const std::string& password) {
    bool asked = false;
    // Nobody is asked during a check: the handler notes the request and declines a retry. The note
    // later tells a missing password from other errors, since both arrive as an exception from the
    // same try block.
    db.OnPassword = [&](TTsrTable&, std::string& pw, bool& retry) {
        asked = true;
        retry = false;
        pw.clear();
    };
    TTsrTable table;
    table.Database = &db;
    table.TableName = t.Table;
    table.Password = password;
    try {
        try {
            table.Open();
        } catch (const ETesseraError& e) {
            // Only errors that call for a repair get a second attempt; others go on to the outer
            // handler. The repair runs on the scratch copy, so the source file keeps its damage
            // and the table is merely marked. If the second attempt fails as well, the row carries
            // both the repair mark and the error.
            if (!NeedsRepair(e.ReasonCode)) throw;
            t.NeedsRepair = true;
            table.RepairMode = true;
            table.Open();
        }
        t.Records = table.RecordCount();
        table.Close();
    } catch (const std::exception& e) {
        if (asked)
            t.NeedsPassword = true;
        else
            t.Error = e.what();
    }
    // The handler refers to the local variable asked, so it must be removed before this function
    // returns; the same db goes on to the next table.
    db.OnPassword = nullptr;
}

// The whole name has to match, in any letter case: "Version" is the version table, "Versionen" is
// not. CopyListedTables leaves out the same table.
bool IsVersionTable(const std::string& name) { return AnsiLowerCase(name) == "version"; }

// The tables of one database and where each would go.
void ExamineDatabase(TPreflightDatabase& d, const std::vector<TListedTable>& listed,
                     const std::vector<std::string>& targets, const std::string& password, ScratchFolder& scratch) {
    if (!FileExists(d.File)) {
        // A missing file is marked here but not added to Problems; that is left to
        // CheckRenamedMain for the main database and to the companion loop in PreflightCheck. The
        // final loop there passes over absent databases, so the file is not reported twice.
        d.Present = false;
        d.Error = "Datei fehlt";
        return;
    }
    if (FileKind(d.File) != "tsrd") {
        d.Error = "keine Tessera-Datenbank";
        return;
    }
    TTsrDatabase db;
    std::vector<std::string> names;
    try {
        db.Location = scratch.Copy(d.File);
        db.Open();
        db.GetTableNames(names);
    } catch (const std::exception& e) {
        d.Error = e.what();
        return;
    }
    // Returns the name as the schema script spells it, or an empty string if the new database has
    // no such table. An empty Target is what makes Lines print the row as not copied.
    auto targetOf = [&](const std::string& name) -> std::string {
        for (const std::string& t : targets)
            if (SameText(t, name)) return t;
        return "";
    };
    // The row is built in place, and each caller finishes with the reference before it adds the
    // next row.
    auto add = [&](const std::string& name, const std::string& map) -> TPreflightTable& {
        TPreflightTable& t = d.Tables.emplace_back();
        t.Table = name;
        t.FieldMap = EffectiveMap(map);
        return t;
    };
    // An empty list means the routine copies whatever tables the database holds, as
    // CopyListedTables does, so the rows come from the database itself. Otherwise the profile's
    // list decides, and its order is the order of the rows.
    if (listed.empty()) {
        // Every listed table of the engine except the version table.
        for (const std::string& name : names) {
            TPreflightTable& t = add(name, "");
            if (IsVersionTable(name))
                t.NotCopied = "Versionstabelle, die neue Datenbank behält die Zeile des Schemas";
            else if ((t.Target = targetOf(name)).empty())
                t.NotCopied = "keine Tabelle dieses Namens in der neuen Datenbank";
            // Tables that will not be copied are opened too, so the report shows how many records
            // stay behind. Their repair and password findings therefore count in Attention as
            // well.
            ExamineTable(db, t, password);
        }
    } else {
        for (const TListedTable& l : listed) {
            TPreflightTable& t = add(l.Name, l.Map);
            bool present = false;
            for (const std::string& n : names) present = present || SameText(n, l.Name);
            // There is nothing to open for a table the old database lacks, so the row ends here
            // without being examined.
            if (!present) {
                t.NotCopied = "fehlt in der alten Datenbank";
                continue;
            }
            if ((t.Target = targetOf(l.Name)).empty()) t.NotCopied = "keine Tabelle dieses Namens in der neuen Datenbank";
            ExamineTable(db, t, password);
        }
        // Second pass: tables that exist but are not on the profile's list are added after the
        // listed ones, so data left behind shows up in the report.
        for (const std::string& name : names) {
            bool isListed = false;
            for (const TListedTable& l : listed) isListed = isListed || SameText(name, l.Name);
            if (isListed) continue;
            TPreflightTable& t = add(name, "");
            t.NotCopied = "nicht in der Tabellenliste des Programms";
            ExamineTable(db, t, password);
        }
    }
    db.Close();
}

// --- the routines' file rules ----------------------------------------------

std::string FolderOf(const std::string& file) { return IncludeTrailingSlash(ExtractFileDir(file)); }

// The main database of an orders or time conversion: the target file is
// renamed to its backup name and read from there.
void CheckRenamedMain(TPreflightReport& r) {
    if (!FileExists(r.Target))
        r.Problems.push_back("Fehler beim Updaten: " + r.Target + " existiert nicht und kann nicht umbenannt werden");
    else if (FileExists(BackupFileName(r.Target)))
        r.Problems.push_back("Fehler beim Updaten: die Sicherung " + BackupFileName(r.Target) +
                             " existiert schon (Ordner schon konvertiert?)");
}

void AddJournals(TPreflightReport& r, const std::vector<TListedTable>& tables, const std::vector<std::string>& targets,
                 const std::string& password, ScratchFolder& scratch) {
    // A real run creates each target before it reaches the next journal, but the check creates
    // none. The targets given out so far are remembered instead: if two journals lead to one file,
    // the first is shown as converted and the second as refused because the target exists.
    std::vector<std::string> planned;
    for (const TJournalPlanEntry& entry : JournalPlan(r.Source)) {
        TPreflightJournal& j = r.Journals.emplace_back();
        const std::string& file = entry.File;
        j.File = file;
        j.YearText = entry.YearText;
        // A journal the plan itself skips gets its reason in the journal list but is no obstacle,
        // so it does not reach Problems.
        if (entry.Target.empty()) {
            j.Reason = entry.SkipReason;
            continue;
        }
        const std::string& target = entry.Target;
        bool taken = FileExists(target);
        for (const std::string& p : planned) taken = taken || p == target;
        // The file kind is tested before the target, in the order of CheckSource and
        // MoveSourceAside, so the reason shown is the one the run would meet first.
        if (!FileFitsDatabase(std::string("TTsrDatabase"), file)) {
            j.Reason = "Datenbank kann nicht konvertiert werden";
        } else if (taken) {
            j.Reason = "Fehler beim Updaten: " + target + " existiert schon";
        } else {
            j.Target = target;
            j.Converted = true;
            planned.push_back(target);
            TPreflightDatabase& d = r.Databases.emplace_back();
            d.File = file;
            d.Target = target;
            ExamineDatabase(d, tables, targets, password, scratch);
        }
        if (!j.Converted) r.Problems.push_back(ExtractFileName(file) + ": " + j.Reason);
    }
}

// What would stop the run at this database before its first table: the
// conversion copies each source database to a working file beside it
// (name + ".~tmp"), replacing one an interrupted run left behind.
std::string ScratchObstacle(const std::string& file) {
    const std::string folder = ExtractFileDir(file);
    const std::string copy = file + ".~tmp";
    // A file name without a folder lies in the current directory, so "." is tested for it.
    if (::access((folder.empty() ? "." : folder).c_str(), W_OK) != 0)
        return "Arbeitskopie " + copy + " kann nicht angelegt werden (Ordner nicht beschreibbar)";
    if (DirectoryExists(copy)) return "Arbeitskopie " + copy + " kann nicht angelegt werden (ein Ordner dieses Namens existiert)";
    return "";
}

std::string Padded(const std::string& text, size_t width) { return PadRight(text, width); }

std::string RightAligned(const std::string& text, size_t width) {
    // Longer text is returned uncut: with width 9, "123" gets six blanks in front, while a number
    // of ten digits pushes the rest of its line to the right.
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

}  // namespace

std::string StandardFileName(const std::string& product) { return ProfileOf(product).StandardFile; }

TPreflightReport PreflightCheck(const std::string& product, const std::string& sourceFile, const std::string& target,
                                const std::string& password) {
    const TProductProfile& profile = ProfileOf(product);
    TPreflightReport r;
    r.Product = product;
    r.Source = NormalizeSlashes(sourceFile);
    const std::string folder = FolderOf(r.Source);
    // Without a target the new database is expected beside the source, under the profile's
    // standard file name.
    r.Target = target.empty() ? folder + profile.StandardFile : NormalizeSlashes(target);
    // A missing or unsuitable source ends the check with this one problem and no databases. Later
    // obstacles do not stop it, so a single check lists them together.
    if (!FileExists(r.Source)) {
        r.Problems.push_back("Quelldatei fehlt: " + r.Source);
        return r;
    }
    if (!FileFitsDatabase(std::string("TTsrDatabase"), r.Source)) {
        r.Problems.push_back("Datenbank kann nicht konvertiert werden: " + r.Source + " ist keine Tessera-Datenbank");
        return r;
    }
    const std::vector<std::string> targets = ScriptTables(ScriptOf(profile.Routine));
    // Shared by all databases of this check; the copies vanish when the function returns or an
    // error leaves it.
    ScratchFolder scratch;
    TPreflightDatabase main;
    main.Target = r.Target;
    if (profile.Routine == TRoutineKind::rkPayroll) {
        // Only a target of the source's own name is renamed to the backup;
        // otherwise the new file is created beside the untouched source.
        main.File = r.Source;
        if (AnsiLowerCase(r.Source) == AnsiLowerCase(r.Target)) {
            if (FileExists(BackupFileName(r.Target)))
                r.Problems.push_back("Fehler beim Updaten: " + r.Target + " (die Sicherung " + kBackupSuffix +
                                     " existiert schon)");
        } else if (FileExists(r.Target)) {
            r.Problems.push_back("Fehler beim Updaten: " + r.Target + " existiert schon");
        }
    } else {
        // Orders and time are read under the target's name, because the file still carries it
        // before the rename. If it is missing, CheckRenamedMain reports that and ExamineDatabase
        // marks it absent.
        main.File = r.Target;
        CheckRenamedMain(r);
    }
    ExamineDatabase(main, profile.MainTables, targets, password, scratch);
    // The main database goes in first, then companions, then journals; Lines prints them in this
    // order. main is moved from here and must not be used afterwards.
    r.Databases.push_back(std::move(main));
    for (const char* companion : profile.Companions) {
        TPreflightDatabase& d = r.Databases.emplace_back();
        d.File = ResolveCaseInsensitive(folder + companion);
        // Companions have no new file of their own: their tables go into the same target as the
        // main database.
        d.Target = r.Target;
        ExamineDatabase(d, profile.CompanionTables, targets, password, scratch);
        if (!d.Present)
            r.Problems.push_back("Begleitdatenbank fehlt: " + d.File +
                                 " (die Konvertierung bricht dort mit einem Fehler ab)");
    }
    if (profile.Routine == TRoutineKind::rkPayroll) AddJournals(r, profile.MainTables, targets, password, scratch);
    // Runs last so that it covers companions and journals too. One database can add two problems,
    // its own error and an obstacle to its working copy.
    for (const TPreflightDatabase& d : r.Databases) {
        if (d.Present && !d.Error.empty()) r.Problems.push_back(d.File + ": " + d.Error);
        if (!d.Present) continue;
        const std::string scratchProblem = ScratchObstacle(d.File);
        if (!scratchProblem.empty()) r.Problems.push_back(scratchProblem);
    }
    return r;
}

// Each table counts once however many findings it has: one that needs repair and also has an error
// adds 1. The check button shows its plain message only when this is 0 and Problems is empty.
int TPreflightReport::Attention() const {
    int n = 0;
    for (const TPreflightDatabase& d : Databases)
        for (const TPreflightTable& t : d.Tables) n += t.NeedsRepair || t.NeedsPassword || !t.Error.empty();
    return n;
}

std::vector<std::string> TPreflightReport::Lines() const {
    std::vector<std::string> lines;
    lines.push_back("Produkt " + Product + ", Quelle " + Source + ", neue Datenbank " + Target);
    for (const TPreflightDatabase& d : Databases) {
        lines.push_back("");
        lines.push_back("Datenbank " + d.File + " -> " + d.Target);
        if (!d.Error.empty()) lines.push_back("  " + d.Error);
        for (const TPreflightTable& t : d.Tables) {
            // The name fills 16 columns and the count 9, so the rows line up. A negative count
            // means the records could not be counted and prints as "?".
            std::string line = "  " + Padded(t.Table, 16) + " " +
                               RightAligned(t.Records < 0 ? "?" : std::to_string(t.Records), 9) + " Datensätze  ";
            line += t.Target.empty() ? "nicht kopiert: " + t.NotCopied : "-> " + t.Target;
            // The field map is shown only for tables that have a target; for the others it would
            // have no effect.
            if (!t.Target.empty() && !t.FieldMap.empty()) line += " [" + t.FieldMap + "]";
            if (t.NeedsRepair) line += "  (muss repariert werden)";
            if (t.NeedsPassword) line += "  (braucht ein Passwort)";
            if (!t.Error.empty()) line += "  (Fehler: " + t.Error + ")";
            lines.push_back(line);
        }
    }
    if (!Journals.empty()) {
        lines.push_back("");
        lines.push_back("Jahresjournale:");
        for (const TPreflightJournal& j : Journals)
            lines.push_back("  " + j.File + (j.Converted ? " -> " + j.Target : ": " + j.Reason));
    }
    lines.push_back("");
    if (Problems.empty()) {
        lines.push_back("Keine Hindernisse gefunden.");
    } else {
        lines.push_back("Hindernisse:");
        for (const std::string& p : Problems) lines.push_back("  " + p);
    }
    return lines;
}

}  // namespace traxel
