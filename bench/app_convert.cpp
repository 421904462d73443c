// The whole conversion of a sample orders set (main database, "posten.pst",
// "kontakt.knt") with N records in each large table, as traxel-cli convert
// runs it: records per second, the time ratio between sizes, and the peak
// memory. Side by side, the same rows are read from the same Tessera files
// and loaded into SQLite with the same tables and indexes (journal_mode=WAL,
// synchronous=OFF), once with one transaction per row and once with one
// transaction per table.
//
// Each run happens in a child process of its own, so its peak memory is the
// child's maximum resident size (wait4) and no run inherits another's
// caches. Sizes 10,000 and 100,000 run by default; 1,000,000 takes far
// longer and runs only with --large. On a shared machine, run each load
// several times, interleaved (--benchmark_repetitions=3
// --benchmark_enable_random_interleaving=true): the summary then gives the
// median of each figure.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/ConvertCommand.h"
#include "app/core/SampleWriter.h"
#include "app/core/Schemas.h"
#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "platform/TField.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "BenchSupport.h"

using namespace traxel;
namespace fs = std::filesystem;
using benchsupport::OpenFreshSqlite;
using benchsupport::SqliteExec;

namespace {

// One folder per process, so two runs never remove each other's files.
const fs::path kRoot = fs::temp_directory_path() / ("traxel-bench-convert-" + std::to_string(::getpid()));

// --- a run in a child process ------------------------------------------------

struct ChildRun {
    double Seconds = 0;
    double CpuSeconds = 0;  // user and system time of the child
    double PeakMB = 0;
    int Status = -1;
};

ChildRun RunInChild(const std::function<int()>& body) {
    ChildRun r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 1;
        try {
            rc = body();
        } catch (...) {
        }
        ::_exit(rc);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    r.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.PeakMB = double(usage.ru_maxrss) / 1024.0;
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    r.CpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    r.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// --- sample sets -----------------------------------------------------------

// A customer's files lie on the disk, not in memory just written: a file the
// benchmark wrote or copied for a run is flushed and leaves the system's
// cache. Otherwise the gigabytes of the pristine set and of its fresh copy
// would stay in memory, dirty, beside everything the measured run puts
// there, and the larger sizes would measure how the machine copes with
// that rather than the run.
void SettleOnDisk(const fs::path& file) {
    OsFile f(file.string(), OpenMode::ReadWrite);
    f.Sync();
    f.DropCachedPages();
}

struct Sample {
    fs::path Pristine;
    int64_t Records = 0;
};

// Written once per size and kept for the other runs of this process. The
// writing happens in a child of its own: a fork shares the parent's
// resident pages with every later run, whose peak would otherwise count
// the memory the writer left behind.
const Sample& SampleOf(int records) {
    static std::map<int, Sample> samples;
    auto it = samples.find(records);
    if (it != samples.end()) return it->second;
    Sample s;
    s.Pristine = kRoot / ("sample-" + std::to_string(records));
    fs::remove_all(s.Pristine);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) throw std::runtime_error("no pipe for the sample writer");
    const ChildRun run = RunInChild([&] {
        ::close(pipeFds[0]);
        SampleOptions opt;
        opt.Product = "ven";
        opt.Folder = s.Pristine.string();
        opt.Records = records;
        const int64_t count = WriteSample(opt).Records;
        return ::write(pipeFds[1], &count, sizeof count) == ssize_t(sizeof count) ? 0 : 1;
    });
    ::close(pipeFds[1]);
    int64_t written = -1;
    const bool got = ::read(pipeFds[0], &written, sizeof written) == ssize_t(sizeof written);
    ::close(pipeFds[0]);
    if (run.Status != 0 || !got || written < 0)
        throw std::runtime_error("the sample set of " + std::to_string(records) + " records could not be written");
    s.Records = written;
    for (const auto& e : fs::directory_iterator(s.Pristine)) SettleOnDisk(e.path());
    return samples.emplace(records, s).first->second;
}

// A fresh copy of the sample to convert (a conversion renames its source).
fs::path FreshCopy(const Sample& s) {
    const fs::path work = kRoot / "work";
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto& e : fs::directory_iterator(s.Pristine)) {
        const fs::path copy = work / e.path().filename();
        // As scratch: the pristine file's pages leave the cache behind the copy.
        CopyFileBytes(e.path().string(), copy.string(), CopyDurability::Scratch);
        SettleOnDisk(copy);
    }
    return work;
}

// --- the two targets -----------------------------------------------------------

int ConvertToQuader(const fs::path& folder) {
    TConvertRequest request;
    request.Product = "ven";
    request.Source = (folder / "vendaro.ven").string();
    std::ostringstream log, messages;
    return RunConvertCommand(request, log, messages);
}

// The orders schema in SQLite's dialect: the same tables and columns, the
// primary keys, and every index (NOCASE parts with COLLATE NOCASE). The
// script is laid out one column or key per line.
std::vector<std::string> SqliteSchema(const std::string& script) {
    std::vector<std::string> statements;
    std::vector<std::string> indexes;
    std::string table, body;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == ',' || line.back() == '\r')) line.pop_back();
        if (line.rfind("CREATE TABLE ", 0) == 0) {
            table = line.substr(13, line.size() - 15);
            body.clear();
        } else if (!table.empty() && line == ");") {
            statements.push_back("CREATE TABLE " + table + " (" + body + ")");
            for (const std::string& i : indexes) statements.push_back(i);
            indexes.clear();
            table.clear();
        } else if (!table.empty() && line.rfind("  ", 0) == 0) {
            std::string def = line.substr(2);
            const bool unique = def.rfind("UNIQUE INDEX ", 0) == 0;
            if (def.rfind("INDEX ", 0) == 0 || unique || def.rfind("PRIMARY KEY ", 0) == 0) {
                const size_t open = def.find('(');
                std::string cols = def.substr(open);
                for (size_t p = cols.find(" NOCASE"); p != std::string::npos; p = cols.find(" NOCASE", p + 15))
                    cols.replace(p, 7, " COLLATE NOCASE");
                if (def.rfind("PRIMARY KEY ", 0) == 0) {
                    body += ", PRIMARY KEY " + cols;
                } else {
                    const std::string name = def.substr(unique ? 13 : 6, open - (unique ? 13 : 6) - 1);
                    std::string bare = table;
                    if (bare.front() == '\'') bare = bare.substr(1, bare.size() - 2);
                    indexes.push_back(std::string(unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ") + "\"" + bare +
                                      "_" + name + "\" ON " + table + " " + cols);
                }
            } else {
                const size_t dflt = def.find(" DEFAULT ");
                if (dflt != std::string::npos) def.resize(dflt);
                body += (body.empty() ? "" : ", ") + def;
            }
        }
    }
    return statements;
}

void Bind(sqlite3_stmt* st, int i, const Variant& v) {
    switch (v.Type()) {
        case VarType::Empty:
        case VarType::Null: sqlite3_bind_null(st, i); break;
        case VarType::Integer:
        case VarType::Boolean: sqlite3_bind_int64(st, i, v.AsInt64()); break;
        case VarType::Float:
        case VarType::Currency:
        case VarType::DateTime: sqlite3_bind_double(st, i, v.AsFloat()); break;
        case VarType::Bytes: {
            const Bytes b = v.AsBytes();
            sqlite3_bind_blob(st, i, b.data(), int(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const std::string s = v.AsString();
            sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
        }
    }
}

// How the SQLite load groups its rows into transactions.
enum class SqliteCommits { PerRow, PerTable };

// Copies one Tessera table row by row into the SQLite table of that name,
// committing every row or the whole table at once.
void CopyTableToSqlite(sqlite3* db, TTsrDatabase& tsr, const std::string& name, SqliteCommits commits) {
    TTsrTable t;
    t.Database = &tsr;
    t.TableName = name;
    t.ReadOnly = true;
    t.Open();
    std::string cols, marks;
    for (int i = 0; i < t.FieldCount(); ++i) {
        cols += std::string(i ? ", " : "") + "\"" + t.Fields(i).FieldName() + "\"";
        marks += i ? ", ?" : "?";
    }
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db, ("INSERT INTO \"" + name + "\" (" + cols + ") VALUES (" + marks + ")").c_str(), -1,
                           &insert, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const bool perRow = commits == SqliteCommits::PerRow;
    if (!perRow) SqliteExec(db, "BEGIN");
    for (t.First(); !t.Eof(); t.Next()) {
        if (perRow) SqliteExec(db, "BEGIN");
        for (int i = 0; i < t.FieldCount(); ++i) Bind(insert, i + 1, t.Fields(i).Value());
        sqlite3_step(insert);  // a refused row is skipped, as the conversion skips it
        sqlite3_reset(insert);
        if (perRow) SqliteExec(db, "COMMIT");
    }
    if (!perRow) SqliteExec(db, "COMMIT");
    sqlite3_finalize(insert);
    t.Close();
}

int LoadIntoSqlite(const fs::path& folder, SqliteCommits commits) {
    const std::string path = (folder / "vendaro.sqlite").string();
    sqlite3* db = OpenFreshSqlite(path);
    for (const std::string& s : SqliteSchema(CreaVenScript())) SqliteExec(db, s);
    for (const char* file : {"vendaro.ven", "posten.pst", "kontakt.knt"}) {
        TTsrDatabase tsr;
        tsr.Location = (folder / file).string();
        tsr.ReadOnly = true;
        tsr.Open();
        std::vector<std::string> names;
        tsr.GetTableNames(names);
        for (const std::string& name : names)
            if (AnsiLowerCase(name) != "version") CopyTableToSqlite(db, tsr, name, commits);
        tsr.Close();
    }
    sqlite3_close(db);
    return 0;
}

// --- benchmarks ------------------------------------------------------------------

// The three loads of one size, measured in one run.
enum Load { kQuader, kSqlitePerRow, kSqlitePerTable, kLoads };
const char* const kLoadNames[kLoads] = {"Quader", "SQLite/row", "SQLite/table"};

// Every run of one load at one size (more than one with
// --benchmark_repetitions); the summary gives the median of each figure.
struct LoadRuns {
    std::vector<double> Seconds, PeakMB, CpuSeconds;
};
struct Figures {
    LoadRuns Runs[kLoads];
    int64_t Records = 0;
};
std::map<int, Figures> gFigures;

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

int RunLoad(Load load, const fs::path& work) {
    switch (load) {
        case kQuader: return ConvertToQuader(work);
        case kSqlitePerRow: return LoadIntoSqlite(work, SqliteCommits::PerRow);
        default: return LoadIntoSqlite(work, SqliteCommits::PerTable);
    }
}

void Measure(benchmark::State& state, Load load) {
    const int n = int(state.range(0));
    const Sample& sample = SampleOf(n);
    ChildRun last;
    for (auto _ : state) {
        const fs::path work = FreshCopy(sample);
        last = RunInChild([&] { return RunLoad(load, work); });
        if (last.Status != 0) state.SkipWithError("the run failed");
        state.SetIterationTime(last.Seconds);
    }
    state.counters["records"] = double(sample.Records);
    state.counters["records_per_s"] = double(sample.Records) / last.Seconds;
    state.counters["peak_MB"] = last.PeakMB;
    state.counters["cpu_s"] = last.CpuSeconds;
    Figures& f = gFigures[n];
    f.Records = sample.Records;
    LoadRuns& runs = f.Runs[load];
    runs.Seconds.push_back(last.Seconds);
    runs.PeakMB.push_back(last.PeakMB);
    runs.CpuSeconds.push_back(last.CpuSeconds);
}

void BM_ConvertToQuader(benchmark::State& state) { Measure(state, kQuader); }
void BM_SameRowsIntoSqlite(benchmark::State& state) { Measure(state, kSqlitePerRow); }
void BM_SameRowsIntoSqliteOneTransactionPerTable(benchmark::State& state) { Measure(state, kSqlitePerTable); }

void Register(int n) {
    benchmark::RegisterBenchmark("BM_ConvertToQuader", BM_ConvertToQuader)
        ->Arg(n)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_SameRowsIntoSqlite", BM_SameRowsIntoSqlite)
        ->Arg(n)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("BM_SameRowsIntoSqliteOneTransactionPerTable",
                                 BM_SameRowsIntoSqliteOneTransactionPerTable)
        ->Arg(n)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
}

double Ratio(double a, double b) { return b > 0 ? a / b : 0.0; }

// The medians of one size's runs, load by load.
struct Medians {
    double Seconds[kLoads] = {}, PeakMB[kLoads] = {}, CpuSeconds[kLoads] = {};
    size_t Runs = 0;  // the fewest runs of any load
};

Medians MediansOf(const Figures& f) {
    Medians m;
    m.Runs = SIZE_MAX;
    for (int l = 0; l < kLoads; ++l) {
        m.Seconds[l] = Median(f.Runs[l].Seconds);
        m.PeakMB[l] = Median(f.Runs[l].PeakMB);
        m.CpuSeconds[l] = Median(f.Runs[l].CpuSeconds);
        m.Runs = std::min(m.Runs, f.Runs[l].Seconds.size());
    }
    return m;
}

// Per size: the seconds and peak memory of each load, the conversion's
// time against each SQLite load, and each load's time against the size
// before (the growth of the time with ten times the records). With
// repetitions every figure is the median of its runs: on a shared machine
// single runs of the same work differ by a fifth and more.
void PrintSummary() {
    std::map<int, Medians> medians;
    for (const auto& [n, f] : gFigures) medians[n] = MediansOf(f);
    std::printf("\n%9s %9s %4s", "records", "total", "runs");
    for (const char* name : kLoadNames) std::printf(" %13s %8s", (std::string(name) + " s").c_str(), "MB");
    std::printf(" %9s %9s", "Q/row", "Q/table");
    for (const char* name : kLoadNames) std::printf(" %13s", (std::string(name) + " x").c_str());
    std::printf("\n");
    const Medians* previous = nullptr;
    for (const auto& [n, m] : medians) {
        std::printf("%9d %9lld %4zu", n, (long long)gFigures[n].Records, m.Runs);
        for (int l = 0; l < kLoads; ++l) std::printf(" %13.2f %8.1f", m.Seconds[l], m.PeakMB[l]);
        std::printf(" %9.2f %9.2f", Ratio(m.Seconds[kQuader], m.Seconds[kSqlitePerRow]),
                    Ratio(m.Seconds[kQuader], m.Seconds[kSqlitePerTable]));
        for (int l = 0; l < kLoads; ++l)
            if (previous)
                std::printf(" %13.2f", Ratio(m.Seconds[l], previous->Seconds[l]));
            else
                std::printf(" %13s", "-");
        std::printf("\n");
        previous = &m;
    }
    // On a busy machine the wall time of each load depends on what else
    // runs; the processor time of each child is given beside it.
    std::printf("\n%9s", "records");
    for (const char* name : kLoadNames) std::printf(" %13s", (std::string(name) + " cpu").c_str());
    std::printf(" %9s %9s\n", "Q/row", "Q/table");
    for (const auto& [n, m] : medians) {
        std::printf("%9d", n);
        for (int l = 0; l < kLoads; ++l) std::printf(" %13.2f", m.CpuSeconds[l]);
        std::printf(" %9.2f %9.2f\n", Ratio(m.CpuSeconds[kQuader], m.CpuSeconds[kSqlitePerRow]),
                    Ratio(m.CpuSeconds[kQuader], m.CpuSeconds[kSqlitePerTable]));
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool large = false;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--large") == 0)
            large = true;
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    Register(10000);
    Register(100000);
    if (large) Register(1000000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    fs::remove_all(kRoot);
    return 0;
}
