#pragma once
// What the benchmarks that run the target engine and SQLite side by side
// share: a file in the temporary folder, the peak memory of one run, the
// counters every run reports, and SQLite's files and statements.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace benchsupport {

inline std::string TempFile(const char* name) {
    return (std::filesystem::temp_directory_path() / (std::string("traxel-bench-") + name)).string();
}

// Resets the process's peak resident size, so each run reports its own.
inline void ResetPeakMemory() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
}

inline double PeakMemoryMB() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// After a run: the size of the file it wrote and its peak memory.
inline void CountFileAndPeak(benchmark::State& state, const std::string& path) {
    state.counters["file_MB"] = double(std::filesystem::file_size(path)) / 1e6;
    state.counters["peak_MB"] = PeakMemoryMB();
}

// After all runs: records per second, each run storing `records`.
inline void CountRecordRate(benchmark::State& state, int64_t records) {
    state.counters["records_per_s"] =
        benchmark::Counter(double(records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// An SQLite database file together with its write-ahead log and its
// shared-memory file.
inline void RemoveSqliteFiles(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

// Runs SQL statements; an error stops the benchmark with SQLite's text.
inline void SqliteExec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::string text = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error(text + " in " + sql);
    }
}

// A new SQLite database for one run, set up as every side-by-side run uses
// it: a write-ahead log and no waiting for the disk (synchronous off).
inline sqlite3* OpenFreshSqlite(const std::string& path) {
    RemoveSqliteFiles(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    SqliteExec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
    return db;
}

// Ends a run: the log is folded into the database file, so that the file's
// size counts everything written, and the database is closed.
inline void CheckpointAndClose(sqlite3* db) {
    SqliteExec(db, "PRAGMA wal_checkpoint(TRUNCATE);");
    sqlite3_close(db);
}

}  // namespace benchsupport
