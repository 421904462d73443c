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
#include <fstream>
#include <string>

#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/file/TQdrDiskPageManager.h"
#include "qdr/records/TQdrDiskRecordManager.h"

using namespace traxel;

namespace {

constexpr int32_t kSession = 0;
const char* const kCities[] = {"Z\xFCrich", "Bern", "Basel", "Luzern", "St. Gallen", "Chur", "Aarau", "Zug", "Thun", "Biel"};

std::string NameOf(int64_t i) {
    uint64_t h = uint64_t(i) * 2654435761u;
    return "Kunde " + std::to_string(h % 1000003) + " AG";
}

std::string TempFile(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("traxel-bench-") + name)).string();
}

// Resets the process's peak resident size, so each run reports its own.
void ResetPeakMemory() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

double PeakMemoryMB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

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
        TQdrBTreeRecordIndex pk(pm, t.pk, t.defs, reader), byName(pm, t.byName, t.defs, reader),
            byCity(pm, t.byCity, t.defs, reader);
        pk.Create(kSession);
        byName.Create(kSession);
        byCity.Create(kSession);
        pm.Commit(kSession);
        Bytes mem(size_t(layout.MemoryRecordSize()));
        for (int64_t i = 0; i < n; ++i) {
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
            pk.InsertKey(kSession, mem.data(), id);
            byName.InsertKey(kSession, mem.data(), id);
            byCity.InsertKey(kSession, mem.data(), id);
            pm.Commit(kSession);
        }
        pm.CloseDatabaseFile();
        state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
        state.counters["peak_MB"] = PeakMemoryMB();
    }
    state.counters["records_per_s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "sqlite error";
        sqlite3_free(err);
        throw std::runtime_error(msg);
    }
}

void BM_SqliteInsert(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string path = TempFile("insert.sqlite");
    for (auto _ : state) {
        ResetPeakMemory();
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-wal");
        std::filesystem::remove(path + "-shm");
        sqlite3* db = nullptr;
        sqlite3_open(path.c_str(), &db);
        Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
        // INT (not INTEGER) keeps Nr out of the rowid, so the primary key is
        // an index of its own, as in the engine's tables.
        Exec(db,
             "CREATE TABLE Kunden(Nr INT PRIMARY KEY, Name VARCHAR(40), Ort VARCHAR(30), Betrag REAL, Datum INT, "
             "Notiz VARCHAR(10));"
             "CREATE INDEX ixName ON Kunden(Name COLLATE NOCASE); CREATE INDEX ixOrt ON Kunden(Ort);");
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO Kunden VALUES(?,?,?,?,?,?)", -1, &insert, nullptr);
        for (int64_t i = 0; i < n; ++i) {
            Exec(db, "BEGIN");
            std::string name = NameOf(i);
            sqlite3_bind_int64(insert, 1, i);
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, kCities[i % 10], -1, SQLITE_STATIC);
            sqlite3_bind_double(insert, 4, double(i % 10000) / 100.0);
            sqlite3_bind_int(insert, 5, int(730000 + i % 5000));
            sqlite3_bind_text(insert, 6, "offen", -1, SQLITE_STATIC);
            if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
            sqlite3_reset(insert);
            Exec(db, "COMMIT");
        }
        sqlite3_finalize(insert);
        Exec(db, "PRAGMA wal_checkpoint(TRUNCATE);");
        sqlite3_close(db);
        state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
        state.counters["peak_MB"] = PeakMemoryMB();
    }
    state.counters["records_per_s"] = benchmark::Counter(double(n) * double(state.iterations()), benchmark::Counter::kIsRate);
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
}

}  // namespace

BENCHMARK(BM_QdrStorageInsert)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_SqliteInsert)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
