// Appending records through the table dataset, as the conversion appends
// them: Append, set the fields, Post, one commit per record, MultiUser on as
// the data module opens the target. The table is Adresse of the orders
// schema (a primary key on the auto-increment column and two NOCASE
// indexes over two columns each), a memo in one record of four. Side by
// side, SQLite inserts the same rows into a table with the same indexes,
// one transaction per row (WAL, synchronous off). Reports records per
// second, file size and peak memory. The 10,000-record size is for quick
// looks under strace or perf; run the two engines of one size together
// (e.g. --benchmark_filter=/100000/) and compare their rates.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "app/core/Schemas.h"
#include "platform/DateTime.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "BenchSupport.h"

using namespace traxel;
using namespace benchsupport;

namespace {

const char* const kCities[] = {"Z\xC3\xBCrich", "Bern", "Basel", "Luzern", "St. Gallen",
                               "Chur", "Aarau", "Zug", "Thun", "Biel"};
const char* const kFirstNames[] = {"Anna", "Beat", "Claudia", "Daniel", "Erika", "Fritz", "Gabi", "Hans"};

// The values of record i, the same for both engines.
struct Row {
    std::string Anrede, Firma, Name, Vorname, Strasse, PLZ, Ort, Notizen;
    double Datum;
    explicit Row(int64_t i) {
        uint64_t h = uint64_t(i) * 2654435761u;
        Anrede = i % 2 ? "Herr" : "Frau";
        Firma = i % 3 ? "Firma " + std::to_string(h % 100003) + " AG" : "";
        Name = "Name" + std::to_string(h % 1000003);
        Vorname = kFirstNames[i % 8];
        Strasse = "Bahnhofstrasse " + std::to_string(i % 200);
        PLZ = std::to_string(1000 + i % 9000);
        Ort = kCities[i % 10];
        Datum = 40000.0 + double(i % 5000) + 0.5;
        if (i % 4 == 0) Notizen = "Notiz zu Kunde " + std::to_string(i) + "\r\nzweite Zeile der Notiz";
    }
};

void BM_QdrTableAppend(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string path = TempFile("append.qdb");
    for (auto _ : state) {
        ResetPeakMemory();
        TQdrDatabase db;
        db.SetDatabaseName("benchappend");
        db.SetDatabaseFileName(path);
        db.MaxConnections = 50;
        db.CreateDatabase();
        {
            TQdrQuery q;
            q.SetDatabaseName("benchappend");
            q.SetSQLText(CreaVenScript());
            q.Execute();
        }
        db.Close();
        db.MultiUser = true;
        db.Open();
        TQdrTable t;
        t.SetDatabaseName("benchappend");
        t.SetTableName("Adresse");
        t.Open();
        TField& anrede = t.FieldByName("Anrede");
        TField& firma = t.FieldByName("Firma");
        TField& name = t.FieldByName("Name");
        TField& vorname = t.FieldByName("Vorname");
        TField& strasse = t.FieldByName("Strasse");
        TField& plz = t.FieldByName("PLZ");
        TField& ort = t.FieldByName("Ort");
        TField& datum = t.FieldByName("Datum");
        TField& kunde = t.FieldByName("Kunde");
        TField& notizen = t.FieldByName("Notizen");
        for (int64_t i = 0; i < n; ++i) {
            Row r(i);
            t.Append();
            anrede.SetValue(r.Anrede);
            firma.SetValue(r.Firma);
            name.SetValue(r.Name);
            vorname.SetValue(r.Vorname);
            strasse.SetValue(r.Strasse);
            plz.SetValue(r.PLZ);
            ort.SetValue(r.Ort);
            datum.SetValue(Variant::FromDateTime(r.Datum));
            kunde.SetValue(true);
            if (!r.Notizen.empty()) notizen.SetValue(r.Notizen);
            t.Post();
        }
        t.Close();
        db.Close();
        CountFileAndPeak(state, path);
    }
    CountRecordRate(state, n);
    std::filesystem::remove(path);
}

void BindText(sqlite3_stmt* s, int at, const std::string& text) {
    if (text.empty())
        sqlite3_bind_null(s, at);
    else
        sqlite3_bind_text(s, at, text.c_str(), int(text.size()), SQLITE_TRANSIENT);
}

void BM_SqliteAppend(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string path = TempFile("append.sqlite");
    for (auto _ : state) {
        ResetPeakMemory();
        sqlite3* db = OpenFreshSqlite(path);
        // INT (not INTEGER) keeps Adrnr out of the rowid, so the primary key
        // is an index of its own, as in the engine's tables.
        SqliteExec(db,
            "CREATE TABLE Adresse(Adrnr INT PRIMARY KEY, Anrede VARCHAR(20), Firma VARCHAR(60), Name VARCHAR(30), "
            "Vorname VARCHAR(30), Zusatz VARCHAR(30), Strasse VARCHAR(30), PLZ VARCHAR(5), Ort VARCHAR(30), "
            "Land VARCHAR(20), Sprache VARCHAR(3), Code VARCHAR(6), Status VARCHAR(3), ungueltig BOOLEAN, "
            "Privat BOOLEAN, Referenz BOOLEAN, Interessent BOOLEAN, Kunde BOOLEAN, Lieferant BOOLEAN, Sel BOOLEAN, "
            "TelefonP VARCHAR(20), TelefonG VARCHAR(20), Mobile VARCHAR(20), Fax VARCHAR(20), EMail VARCHAR(50), "
            "URL VARCHAR(50), UST VARCHAR(30), Datum REAL, Kontakt REAL, Geburtsdat REAL, Bemerkung VARCHAR(255), "
            "Notizen TEXT, Bild BLOB);"
            "CREATE INDEX AdrName ON Adresse(Name COLLATE NOCASE, Vorname COLLATE NOCASE);"
            "CREATE INDEX AdrFirma ON Adresse(Firma COLLATE NOCASE, Name COLLATE NOCASE);");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO Adresse(Adrnr, Anrede, Firma, Name, Vorname, Strasse, PLZ, Ort, Datum, "
                           "Kunde, Notizen) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        for (int64_t i = 0; i < n; ++i) {
            Row r(i);
            SqliteExec(db, "BEGIN");
            sqlite3_bind_int64(insert, 1, i + 1);
            BindText(insert, 2, r.Anrede);
            BindText(insert, 3, r.Firma);
            BindText(insert, 4, r.Name);
            BindText(insert, 5, r.Vorname);
            BindText(insert, 6, r.Strasse);
            BindText(insert, 7, r.PLZ);
            BindText(insert, 8, r.Ort);
            sqlite3_bind_double(insert, 9, r.Datum);
            sqlite3_bind_int(insert, 10, 1);
            BindText(insert, 11, r.Notizen);
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(insert);
            SqliteExec(db, "COMMIT");
        }
        sqlite3_finalize(insert);
        CheckpointAndClose(db);
        CountFileAndPeak(state, path);
    }
    CountRecordRate(state, n);
    RemoveSqliteFiles(path);
}

}  // namespace

BENCHMARK(BM_QdrTableAppend)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SqliteAppend)->Arg(10000)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
