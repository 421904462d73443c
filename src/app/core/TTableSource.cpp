#include "app/core/TTableSource.h"

#include <atomic>

#include "platform/TClientDataSet.h"
#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "util/FileKinds.h"

namespace traxel {

namespace {

// Engine components find each other by database name, so every source gets
// a name of its own.
std::string UniqueDatabaseName(const char* prefix) {
    static std::atomic<int> counter{0};
    return std::string(prefix) + std::to_string(++counter);
}

}  // namespace

// Holds the components of whichever engine the file needs; members are
// declared so that the table closes before its database.
struct TTableSource::Engine {
    TTsrDatabase TsrDb;
    TTsrTable TsrTab;
    TQdrDatabase QdrDb;
    TQdrTable QdrTab;
    TClientDataSet Backup;
    TDataSet* Open = nullptr;

    ~Engine() {
        try {
            if (Open) Open->Close();
            TsrDb.Close();
            QdrDb.Close();
        } catch (...) {
            // Closing a read-only source cannot lose data; nothing to report.
        }
    }
};

std::string TTableSource::KindOf(const std::string& path) {
    if (DirectoryExists(path)) return "tsrd";
    std::string kind = FileKind(path);
    if (kind == "tsrd" || kind == "qdr" || kind == "cds") return kind;
    return "";
}

TTableSource::TTableSource(const std::string& path, const std::string& tableName, const std::string& password)
    : kind_(KindOf(path)), engine_(std::make_unique<Engine>()) {
    Engine& e = *engine_;
    if (kind_ == "tsrd") {
        e.TsrDb.DatabaseName = UniqueDatabaseName("TableSourceTsr");
        e.TsrDb.Location = path;
        e.TsrDb.ReadOnly = true;
        e.TsrDb.Open();
        e.TsrTab.Database = &e.TsrDb;
        e.TsrTab.TableName = tableName;
        e.TsrTab.ReadOnly = true;
        e.TsrTab.Password = password;
        e.Open = &e.TsrTab;
    } else if (kind_ == "qdr") {
        const std::string name = UniqueDatabaseName("TableSourceQdr");
        e.QdrDb.SetDatabaseName(name);
        e.QdrDb.SetDatabaseFileName(path);
        e.QdrDb.ReadOnly = true;
        e.QdrDb.Open();
        e.QdrTab.SetDatabaseName(name);
        e.QdrTab.SetTableName(tableName);
        e.QdrTab.ReadOnly = true;
        e.Open = &e.QdrTab;
    } else if (kind_ == "cds") {
        e.Backup.LoadFromFile(path);
        e.Open = &e.Backup;
        return;  // loading opens it
    } else {
        throw EDatabaseError("Keine Datenbankdatei (Tessera, Quader DB oder Tabellensicherung): " + path);
    }
    e.Open->Open();
}

TTableSource::~TTableSource() = default;

TDataSet& TTableSource::DataSet() { return *engine_->Open; }

}  // namespace traxel
