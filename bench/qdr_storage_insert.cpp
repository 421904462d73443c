// Inserting records of about 100 bytes through the storage layer (record
// pages, record page index, a primary-key index on Nr and two string
// indexes on Name and Ort), one commit per record as the conversion posts
// them, side by side with SQLite doing one transaction per row (WAL,
// synchronous off). Reports records per second, file size and peak memory.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/file/TQdrDiskPageManager.h"
#include "qdr/records/TQdrDiskRecordManager.h"
#include "BenchSupport.h"

using namespace traxel;
using namespace benchsupport;

namespace {

// Both benchmarks create a new database in every iteration and fill it with the same computed
// rows, 0 to n-1, so their rates can be compared. The storage-layer run does by hand what SQL
// leaves to the engine: it writes each row into a raw record buffer through the field offsets,
// inserts it, hands the returned id to three indexes and commits. The SQLite run binds equal
// values to one prepared statement. Creating and closing the database lies inside the timed loop
// on both sides.
constexpr int32_t kSession = 0;
// The escape ends at the r, which is no hex digit, so the ü is the single byte FC as in Latin-1,
// not UTF-8. The ten entries match the i % 10 used to pick one.
const char* const kCities[] = {"Z\xFCrich", "Bern", "Basel", "Luzern", "St. Gallen", "Chur", "Aarau", "Zug", "Thun", "Biel"};

// Scatters the names so that the name index receives its keys out of order: 0 gives "Kunde 0 AG",
// 1 gives "Kunde 427799 AG". The modulus is prime and above the largest n, so no name repeats
// within a run, and the longest has 16 characters, well within the field's 40.
std::string NameOf(int64_t i) {
    uint64_t h = uint64_t(i) * 2654435761u;
    return "Kunde " + std::to_string(h % 1000003) + " AG";
}

// The order of the add calls is a contract: the benchmark addresses the fields by position,
// defs[0] for Nr up to defs[5] for Notiz, while the indexes name their columns.
struct QdrTable {
    TQdrFieldDefs defs;
    TQdrIndexDef pk, byName, byCity;
    QdrTable() {
        auto add = [&](const char* name, TQdrColumnType t, int32_t size) {
            auto& f = static_cast<TQdrFieldDef&>(defs.CreateAndAdd());
            f.Name = name;
            f.SetType(t, size);
        };
        add("Nr", TQdrColumnType::ctInteger, 0);
        add("Name", TQdrColumnType::ctString, 40);
        add("Ort", TQdrColumnType::ctString, 30);
        add("Betrag", TQdrColumnType::ctDouble, 0);
        add("Datum", TQdrColumnType::ctDate, 0);
        add("Notiz", TQdrColumnType::ctString, 10);
        defs.ComputeLayout();
        pk.Name = "PK";
        pk.Primary = pk.Unique = true;
        pk.Columns.push_back({"Nr", false, false, 20});
        byName.Name = "ixName";
        byName.Columns.push_back({"Name", false, true, 20});
        byCity.Name = "ixOrt";
        byCity.Columns.push_back({"Ort", false, false, 20});
    }
};

void BM_QdrStorageInsert(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string path = TempFile("insert.qdr");
    for (auto _ : state) {
        ResetPeakMemory();
        QdrTable t;
        TQdrRecordLayout layout(t.defs);
        TQdrDiskPageManager pm;
        pm.CreateDatabaseFile(path, {});
        TQdrDiskRecordManager rm(pm, 1);
        rm.InitLayout(layout);
        rm.CreatePageIndex(kSession);
        auto reader = TQdrBTreeRecordIndex::ReaderOf(rm);
        // Declared after the page and record managers, so the indexes are destroyed before the
        // objects they were built on.
        TQdrBTreeRecordIndex pk(pm, t.pk, t.defs, reader), byName(pm, t.byName, t.defs, reader),
            byCity(pm, t.byCity, t.defs, reader);
        pk.Create(kSession);
        byName.Create(kSession);
        byCity.Create(kSession);
        // Commits the empty structures, so that the first record's commit covers only its own
        // changes.
        pm.Commit(kSession);
        Bytes mem(size_t(layout.MemoryRecordSize()));
        for (int64_t i = 0; i < n; ++i) {
            // The buffer is reused and texts are copied without a terminator, so old bytes must go
            // first: "Chur" written over "St. Gallen" would otherwise leave "ChurGallen".
            std::fill(mem.begin(), mem.end(), 0);
            le::put32(mem.data() + t.defs[0].MemorySlotOffset, uint32_t(i));
            std::string name = NameOf(i);
            std::memcpy(mem.data() + t.defs[1].MemorySlotOffset, name.data(), name.size());
            const char* city = kCities[i % 10];
            std::memcpy(mem.data() + t.defs[2].MemorySlotOffset, city, std::strlen(city));
            le::putDouble(mem.data() + t.defs[3].MemorySlotOffset, double(i % 10000) / 100.0);
            le::put32(mem.data() + t.defs[4].MemorySlotOffset, uint32_t(730000 + i % 5000));
            std::memcpy(mem.data() + t.defs[5].MemorySlotOffset, "offen", 5);
            TQdrRecordID id;
            if (!rm.InsertRecord(kSession, mem.data(), id)) state.SkipWithError(rm.LastError().c_str());
            // The index inserts follow InsertRecord because they need the id it filled in; the
            // commit below then covers the record and its three keys together.
            pk.InsertKey(kSession, mem.data(), id);
            byName.InsertKey(kSession, mem.data(), id);
            byCity.InsertKey(kSession, mem.data(), id);
            pm.Commit(kSession);
        }
        pm.CloseDatabaseFile();
        CountFileAndPeak(state, path);
    }
    CountRecordRate(state, n);
    std::filesystem::remove(path);
}

void BM_SqliteInsert(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string path = TempFile("insert.sqlite");
    for (auto _ : state) {
        ResetPeakMemory();
        sqlite3* db = OpenFreshSqlite(path);
        // INT (not INTEGER) keeps Nr out of the rowid, so the primary key is
        // an index of its own, as in the engine's tables.
        SqliteExec(db,
            "CREATE TABLE Kunden(Nr INT PRIMARY KEY, Name VARCHAR(40), Ort VARCHAR(30), Betrag REAL, Datum INT, "
            "Notiz VARCHAR(10));"
            "CREATE INDEX ixName ON Kunden(Name COLLATE NOCASE); CREATE INDEX ixOrt ON Kunden(Ort);");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Kunden VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
        for (int64_t i = 0; i < n; ++i) {
            SqliteExec(db, "BEGIN");
            std::string name = NameOf(i);
            sqlite3_bind_int64(insert, 1, i);
            // SQLite must copy this text, since name dies at the end of each pass while the
            // binding stays; the city and "offen" have static storage and need no copy.
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, kCities[i % 10], -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 4, double(i % 10000) / 100.0);
            sqlite3_bind_int(insert, 5, int(730000 + i % 5000));
            sqlite3_bind_text(insert, 6, "offen", -1, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(insert);
            SqliteExec(db, "COMMIT");
        }
        // An unfinalized statement would keep the connection from closing.
        sqlite3_finalize(insert);
        CheckpointAndClose(db);
        CountFileAndPeak(state, path);
    }
    CountRecordRate(state, n);
    RemoveSqliteFiles(path);
}

}  // namespace

// One iteration already performs n inserts and commits; real time also counts waits for the disk,
// which CPU time would miss.
BENCHMARK(BM_QdrStorageInsert)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SqliteInsert)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
