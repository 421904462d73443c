#pragma once
// The data module: the one place where the engine objects are created and
// configured. It owns one Tessera database with one table, one Quader DB
// database with one table, a query and a memory table, the three schema
// script queries, and the client datasets the data-browsing tools use as
// scratch tables. The conversion sets file and table names on these objects
// and opens and closes them. The module also reacts to three engine events:
// a Tessera connect publishes the table names to the main window, a Tessera
// table that needs repair is repaired, and a Quader DB edit that collides
// with another process is refreshed and retried.
#include <functional>
#include <string>

#include "platform/TClientDataSet.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"

namespace traxel {

class TStrings;

class Tdbm {
public:
    // A retry of an edit that another process keeps changing stops after
    // this many rounds, so a record held for good cannot hang the program.
    static constexpr int kMaxEditRetries = 100;

    Tdbm();
    ~Tdbm();
    Tdbm(const Tdbm&) = delete;
    Tdbm& operator=(const Tdbm&) = delete;

    TTsrDatabase TsrDatabase;
    TTsrTable TsrTab1;
    TQdrDatabase QdrDatabase;
    TQdrTable QdrTab1;
    TQdrQuery QdrQuery1;
    TQdrTable QdrMemo;
    TQdrQuery CreaVen;
    TQdrQuery CreaKVT;
    TQdrQuery CreaSA;
    TClientDataSet Tab1, aRestore, MyTab1, aClip, aSQL, aTemp;

    // The main window's hidden table list, refilled on every Tessera connect.
    void SetTableList(TStrings* list) { tableList_ = list; }

    // Asked once per table when an enciphered Tessera table refuses its
    // password: returns false when no password can be given. The answer is
    // handed to the engine only and never logged.
    std::function<bool(const std::string& tableName, std::string& password)> OnTablePassword;

    // --- events and operations ---
    void TsrDatabaseAfterConnect();
    void CloseAll();
    bool RepairTsrTable();
    void QdrTab1EditError(TDataSet& dataSet, EDatabaseError& error, TDataAction& action);

private:
    void AskTablePassword(TTsrTable& table, std::string& password, bool& retry);

    TStrings* tableList_ = nullptr;
    int editRetries_ = 0;
    std::string passwordAskedFor_;  // the table whose password was asked last
};

}  // namespace traxel
