#pragma once
// Small Quader DB files for tests, built through the engine's own catalogue
// layer so every test shows the data it starts from; and the native error
// number and message of the engine error a call raises. Header-only: the
// helpers link against the engine library of the test that includes them.
#include <cstdint>
#include <string>
#include <vector>

#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"

namespace qdrtest {

using namespace traxel;

// The native error number of the engine error a call raises; 0 when it runs
// through.
template <typename F>
int32_t NativeErrorOf(F&& f) {
    try {
        f();
    } catch (const EQdrException& e) {
        return e.NativeError;
    }
    return 0;
}

// The message of the engine error a call raises; empty when it runs through.
template <typename F>
std::string MessageOf(F&& f) {
    try {
        f();
    } catch (const EQdrException& e) {
        return e.Message();
    }
    return "";
}

// A new database file with default page settings.
inline void CreateEmptyDatabase(const std::string& path, int32_t maxConnections = kDefaultMaxConnections) {
    TQdrDiskDatabaseData db;
    TQdrDatabaseCreateParams params;
    params.FileName = path;
    params.MaxConnections = maxConnections;
    db.CreateDatabase(params);
}

// One column of a fixture table: name, SQL type name, size, NOT NULL.
struct Column {
    std::string Name;
    std::string Type;
    int32_t Size = 0;
    bool Required = false;
};

// One index of a fixture table: name, ";"-separated fields, flags.
struct Index {
    std::string Name;
    std::string Fields;
    bool Primary = false;
    bool Unique = false;
    std::string CaseInsFields = "";
};

struct Table {
    std::string Name;
    std::vector<Column> Columns;
    std::vector<Index> Indexes;
};

// Builds the engine definitions of a fixture table the way the dataset
// layer does (public definitions prepared, checked and converted).
inline void BuildDefinitions(const Table& table, TQdrFieldDefs& fields, TQdrIndexDefs& indexes,
                             TQdrConstraintDefs& constraints) {
    TQdrAdvFieldDefs advFields;
    for (const Column& c : table.Columns) {
        TQdrAdvFieldDef& f = advFields.Add();
        f.Name = c.Name;
        f.ColumnType = ColumnTypeBySqlName(c.Type);
        f.Size = c.Size;
        f.Required = c.Required;
    }
    PrepareAdvFieldDefs(advFields);
    CheckAdvFieldDefs(advFields, table.Name);
    TQdrAdvIndexDefs advIndexes;
    for (const Index& i : table.Indexes) {
        TQdrAdvIndexDef& d = advIndexes.Add();
        d.Name = i.Name;
        d.Fields = i.Fields;
        d.CaseInsFields = i.CaseInsFields;
        d.Options.Primary = i.Primary;
        d.Options.Unique = i.Unique || i.Primary;
    }
    SettleMaxIndexedLengths(advIndexes, advFields);
    IndexDefsFromAdv(advIndexes, FieldNamesOf(advFields), indexes);
    EngineDefsFromAdv(advFields, indexes, false, fields, constraints);
}

// Creates the table in an open database.
inline void CreateTable(TQdrDiskDatabaseData& db, const Table& table) {
    TQdrFieldDefs fields;
    TQdrIndexDefs indexes;
    TQdrConstraintDefs constraints;
    BuildDefinitions(table, fields, indexes, constraints);
    TQdrDiskTableData data(db, table.Name);
    data.CreateTable(fields, indexes, constraints);
}

// A typical small table: customers with a primary key, a NOT NULL name, a
// memo and a case-insensitive name index.
inline Table CustomerTable(const std::string& name = "Kunden") {
    return {name,
            {{"Nr", "AUTOINC"}, {"Name", "VARCHAR", 40, true}, {"Vorname", "VARCHAR", 30},
             {"Geburtstag", "DATE"}, {"Saldo", "CURRENCY"}, {"Notiz", "MEMO"}},
            {{"C_PK$Nr", "Nr", true}, {"AdrName", "Name;Vorname", false, false, "Name;Vorname"}}};
}

// A database file holding the given tables (default: Kunden, Artikel and
// Journal), created and closed again.
inline void CreateDatabaseWithTables(const std::string& path, const std::vector<Table>& tables) {
    CreateEmptyDatabase(path);
    TQdrDiskDatabaseData db;
    TQdrDatabaseOpenParams params;
    params.FileName = path;
    db.OpenDatabase(params);
    for (const Table& t : tables) CreateTable(db, t);
    db.CloseDatabase();
}

inline std::vector<Table> SampleTables() {
    return {CustomerTable(),
            {"Artikel",
             {{"ArtNr", "VARCHAR", 20, true}, {"Bez", "VARCHAR", 60}, {"Preis", "FLOAT"}, {"Bild", "GRAPHIC"}},
             {{"C_PK$ArtNr", "ArtNr", true}}},
            {"Journal",
             {{"Id", "AUTOINC"}, {"Datum", "DATETIME"}, {"Text", "MEMO"}, {"Betrag", "CURRENCY"}},
             {{"JDatum", "Datum"}}}};
}

}  // namespace qdrtest
