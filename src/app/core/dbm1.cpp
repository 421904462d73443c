#include "app/core/dbm1.h"

#include <vector>

#include "app/core/MyMod.h"
#include "app/core/Schemas.h"
#include "datautil/DBModState.h"
#include "util/Messages.h"

namespace traxel {

namespace {

constexpr char kTsrDatabaseName[] = "TsrDatabase1";
constexpr char kQdrDatabaseName[] = "QdrDatabase";
constexpr char kMemoryDatabaseName[] = "MEMORY";
// How the Quader DB engine writes its error -4 ("record was modified by
// other process") into a message; the blanks keep -40 and the like out.
constexpr char kModifiedByOtherProcess[] = " # -4 ";

void SetUpScript(TQdrQuery& query, const char* name, const std::string& script) {
    query.Name = name;
    query.SetDatabaseName(kQdrDatabaseName);
    query.SetInMemory(false);
    query.ReadOnly = false;
    query.SetSQLText(script);
}

}  // namespace

Tdbm::Tdbm() {
    TsrDatabase.Name = "TsrDatabase";
    TsrDatabase.DatabaseName = kTsrDatabaseName;
    TsrDatabase.Exclusive = false;
    TsrDatabase.ReadOnly = false;
    TsrDatabase.DatabaseType = TTsrDatabaseType::dbtDirectory;
    TsrDatabase.FlushMode = TTsrFlushMode::tfmDefault;
    TsrDatabase.IndexPageSize = 4096;
    TsrDatabase.BlobBlockSize = 512;
    TsrDatabase.AfterConnect = [this](TTsrDatabase&) { TsrDatabaseAfterConnect(); };
    TsrDatabase.OnPassword = [this](TTsrTable& t, std::string& pw, bool& retry) { AskTablePassword(t, pw, retry); };

    TsrTab1.Name = "TsrTab1";
    TsrTab1.Database = &TsrDatabase;
    TsrTab1.DatabaseName = kTsrDatabaseName;
    TsrTab1.Version = "5.0.13/7.0.3";
    TsrTab1.Exclusive = false;
    TsrTab1.ReadOnly = false;
    TsrTab1.StoreDefs = true;
    TsrTab1.TableLevel = 3;
    TsrTab1.FlushMode = TTsrFlushMode::tfmDefault;
    TsrTab1.Capacity = 10000000;

    QdrDatabase.SetDatabaseName(kQdrDatabaseName);
    QdrDatabase.SetSessionName("Default");
    QdrDatabase.Exclusive = false;
    QdrDatabase.MaxConnections = 500;
    QdrDatabase.MultiUser = true;

    QdrTab1.Name = "QdrTab1";
    QdrTab1.SetDatabaseName(kQdrDatabaseName);
    QdrTab1.SetInMemory(false);
    QdrTab1.ReadOnly = false;
    QdrTab1.Exclusive = false;
    QdrTab1.FilterOptions = foCaseInsensitive;
    QdrTab1.OnEditError = [this](TDataSet& ds, EDatabaseError& e, TDataAction& a) { QdrTab1EditError(ds, e, a); };

    QdrQuery1.Name = "QdrQuery1";
    QdrQuery1.SetDatabaseName(kQdrDatabaseName);
    QdrMemo.Name = "QdrMemo";
    QdrMemo.SetDatabaseName(kMemoryDatabaseName);
    QdrMemo.SetInMemory(true);

    SetUpScript(CreaVen, "CreaVen", CreaVenScript());
    SetUpScript(CreaKVT, "CreaKVT", CreaKVTScript());
    SetUpScript(CreaSA, "CreaSA", CreaSAScript());

    const std::vector<std::pair<TClientDataSet*, const char*>> scratch = {
        {&Tab1, "Tab1"}, {&aRestore, "aRestore"}, {&MyTab1, "MyTab1"}, {&aClip, "aClip"}, {&aSQL, "aSQL"}, {&aTemp, "aTemp"}};
    for (auto& [ds, name] : scratch) {
        ds->Name = name;
        ds->FilterOptions = foCaseInsensitive;
    }
}

Tdbm::~Tdbm() {
    try {
        CloseAll();
    } catch (...) {
    }
}

void Tdbm::TsrDatabaseAfterConnect() {
    passwordAskedFor_.clear();
    if (!tableList_) return;
    tableList_->Clear();
    std::vector<std::string> names;
    TsrDatabase.GetTableNames(names);
    for (const std::string& n : names) tableList_->Add(n);
}

void Tdbm::CloseAll() {
    MyConnect().Reset();
    MyTab().Reset();
    Tab1.Close();
    TsrDatabase.Close();
    QdrTab1.Close();
    QdrDatabase.Close();
}

bool Tdbm::RepairTsrTable() {
    ShowMsg(Variant("Tabelle muss repariert werden"), "i");
    TsrTab1.RepairMode = true;
    // An error here leaves to the caller with the repair mode still on.
    TsrTab1.Open();
    // The auto-increment columns lose their stored indication, so the
    // rewrite does not trip over a counter that no longer fits the data.
    for (TTsrFieldDef& d : TsrTab1.FieldDefsTsr())
        if (d.DataTypeTsr == TTsrDataType::dtAutoInc) d.Specification.clear();
    bool repaired = false;
    try {
        TsrTab1.AlterTable();
        // Indexes that could not be made again were left out; the log says
        // which, the table itself is repaired.
        for (const std::string& w : TsrTab1.RestructureWarnings) DBLog().Add("Warnung: " + w);
        ShowMsg(Variant("Reparatur erfolgreich"), "i");
        repaired = true;
    } catch (const Exception& e) {
        DBLog().Add(e.Message());
        ShowError(Variant("Reparatur leider erfolglos"));
    }
    TsrDatabase.Close();
    TsrTab1.RepairMode = false;
    return repaired;
}

void Tdbm::QdrTab1EditError(TDataSet&, EDatabaseError& error, TDataAction& action) {
    if (error.Message().find(kModifiedByOtherProcess) == std::string::npos) {
        editRetries_ = 0;
        return;
    }
    if (++editRetries_ > kMaxEditRetries) {
        editRetries_ = 0;
        return;
    }
    QdrTab1.Refresh();
    action = TDataAction::daRetry;
}

void Tdbm::AskTablePassword(TTsrTable& table, std::string& password, bool& retry) {
    retry = false;
    // One answer per table: a wrong one must end the open, not loop.
    if (!OnTablePassword || passwordAskedFor_ == table.TableName) return;
    passwordAskedFor_ = table.TableName;
    retry = OnTablePassword(table.TableName, password);
}

}  // namespace traxel
