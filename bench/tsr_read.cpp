// Reading every record of a Tessera table in a single-file container,
// decoding every column, side by side with a plain sequential read of the
// container file's bytes. Records are about 100 bytes (texts, integers,
// floating point, dates). Reports records per second for both and the
// process's peak memory, which the page cache limit must keep bounded.
//
// The table is built in a child process, so the reader's peak memory is
// its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/DateTime.h"
#include "platform/OsFile.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/pages/TTsrPageManager.h"
#include "tsr/table/TsrValueCodec.h"
#include "tsr/writer/TTsrTableBuilder.h"

using namespace traxel;

namespace {

constexpr int64_t kCacheKB = 4096;

// The folder of the built containers, removed when the program ends.
struct BenchDir {
    std::string Path;
    BenchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "traxel-bench-XXXXXX").string();
        Path = ::mkdtemp(tmpl.data());
    }
    ~BenchDir() {
        if (::getpid() != Owner) return;  // the building child leaves it alone
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
    pid_t Owner = ::getpid();
};

std::string BenchFolder() {
    static BenchDir dir;
    return dir.Path;
}

TTsrTableSpec BenchSpec() {
    auto col = [](const char* n, uint8_t code, int size = 0) {
        TTsrColumnSpec c;
        c.Name = n;
        c.TypeCode = code;
        c.Size = size;
        return c;
    };
    TTsrTableSpec s;
    s.TableName = "Posten";
    s.Level = 4;
    s.Columns = {col("Id", tsrcode::AutoInc),     col("Name", tsrcode::String, 30), col("Ort", tsrcode::String, 20),
                 col("Kurz", tsrcode::String, 8), col("Betrag", tsrcode::Float),    col("Menge", tsrcode::Integer),
                 col("Datum", tsrcode::Date),     col("Zeit", tsrcode::DateTime),   col("Klein", tsrcode::SmallInt),
                 col("Aktiv", tsrcode::Boolean)};
    return s;
}

void BuildContainer(const std::string& path, int records) {
    CreateCompoundFile(path);
    TfsCompoundFileIntf fs(path, false, false);
    fs.Open();
    {
        TTsrTableBuilder b(&fs, BenchSpec());
        for (int i = 0; i < records; ++i) {
            b.Append({Variant(), Variant("Muster Kunde " + std::to_string(i)), Variant("Zürich"), Variant("K" + std::to_string(i % 1000)),
                      Variant(i * 0.05), Variant(i), Variant::FromDateTime(EncodeDate(2005, 1 + i % 12, 1 + i % 28)),
                      Variant::FromDateTime(EncodeDate(2006, 3, 7) + EncodeTime(i % 24, i % 60, 0, 0)),
                      Variant(i % 30000), Variant(i % 2 == 0)});
        }
        b.Close();
    }
    fs.Close();
}

// The container with `records` records, built once per size in a child.
const std::string& Container(int records) {
    static std::map<int, std::string> paths;
    auto it = paths.find(records);
    if (it != paths.end()) return it->second;
    std::string path = BenchFolder() + "/bench" + std::to_string(records) + ".tsrd";
    pid_t pid = ::fork();
    if (pid == 0) {
        TTsrPageManager::Instance().AddCacheSize(kCacheKB);
        BuildContainer(path, records);
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return paths[records] = path;
}

// The reader's cache limit, announced once for the whole program.
void AnnounceCache() {
    static bool announced = [] {
        TTsrPageManager::Instance().AddCacheSize(kCacheKB);
        return true;
    }();
    (void)announced;
}

double PeakRssMB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// One pass over the bench table: the container and the table's files
// opened read-only, the data file handed to the pass, everything closed.
template <class Pass>
void ReadTablePass(const std::string& path, Pass&& pass) {
    TfsCompoundFileIntf fs(path, true, false);
    fs.Open();
    {
        TTsrTableFiles files(&fs, "Posten.dat");
        files.Open(true, false, "");
        pass(files.Data());
        files.Close();
    }
    fs.Close();
}

void BM_DecodeAllRecords(benchmark::State& state) {
    int records = int(state.range(0));
    const std::string& path = Container(records);
    AnnounceCache();
    int64_t read = 0;
    for (auto _ : state) {
        ReadTablePass(path, [&](TTsrDataFile1& d) {
            std::vector<uint8_t> rec(size_t(d.RecordSize()));
            int64_t check = 0;
            for (int32_t n = d.FirstRecord(); n != kTsrNoRecord; n = d.NextRecord(n)) {
                if (d.ReadRecord(n, rec.data()) != 0) state.SkipWithError("read failed");
                for (int c = 0; c < d.ColumnCount(); ++c) {
                    Variant v = d.DecodeValue(c, rec.data());
                    check += int64_t(v.Type());
                }
                ++read;
            }
            benchmark::DoNotOptimize(check);
        });
    }
    state.SetItemsProcessed(read);
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["cache_limit_MB"] = double(kCacheKB) / 1024.0;
}

// The page road alone: every record's bytes through the container and the
// page cache (in place where they lie on one page), nothing decoded; shows
// what the record decoding adds on top.
void BM_RecordBytesOnly(benchmark::State& state) {
    int records = int(state.range(0));
    const std::string& path = Container(records);
    AnnounceCache();
    int64_t read = 0;
    for (auto _ : state) {
        ReadTablePass(path, [&](TTsrDataFile1& d) {
            std::vector<uint8_t> scratch(size_t(d.RecordSize()));
            uint64_t sum = 0;
            for (int32_t n = d.FirstRecord(); n != kTsrNoRecord; n = d.NextRecord(n)) {
                const uint8_t* rec = d.RecordBytes(n, scratch.data());
                if (!rec) state.SkipWithError("read failed");
                sum += rec[n % d.RecordSize()];
                ++read;
            }
            benchmark::DoNotOptimize(sum);
        });
    }
    state.SetItemsProcessed(read);
    state.counters["peak_rss_MB"] = PeakRssMB();
}

// Every record read in place from the page cache and every column decoded
// into a value the reader keeps per column (numbers, dates, UTF-8 texts in
// reused strings): no Variant and no allocation per value.
void BM_DecodeTypedAllRecords(benchmark::State& state) {
    int records = int(state.range(0));
    const std::string& path = Container(records);
    AnnounceCache();
    int64_t read = 0;
    for (auto _ : state) {
        ReadTablePass(path, [&](TTsrDataFile1& d) {
            std::vector<uint8_t> scratch(size_t(d.RecordSize()));
            std::vector<TTsrValue> values(size_t(d.ColumnCount()));
            const TTsrRecordDecoder& decoder = d.Decoder();
            int64_t check = 0;
            double sum = 0;
            for (int32_t n = d.FirstRecord(); n != kTsrNoRecord; n = d.NextRecord(n)) {
                const uint8_t* rec = d.RecordBytes(n, scratch.data());
                if (!rec) state.SkipWithError("read failed");
                decoder.DecodeRecord(rec, values.data());
                for (const TTsrValue& v : values) {
                    check += v.Int + int64_t(v.Text.size());
                    sum += v.Float;
                }
                ++read;
            }
            benchmark::DoNotOptimize(check);
            benchmark::DoNotOptimize(sum);
        });
    }
    state.SetItemsProcessed(read);
    state.counters["peak_rss_MB"] = PeakRssMB();
    state.counters["cache_limit_MB"] = double(kCacheKB) / 1024.0;
}

// The converter's road: the table opened through the dataset layer without
// exclusive use (registered in its lock file, every record read under the
// shared table lock), every field's value taken as the table copy takes
// it (the fields found once for the whole table, each value by reference
// to the dataset's buffered value).
void BM_DatasetReadAllFields(benchmark::State& state) {
    int records = int(state.range(0));
    const std::string& path = Container(records);
    int64_t read = 0;
    for (auto _ : state) {
        TTsrDatabase db;
        db.DatabaseName = "ReadBench";
        db.Location = path;
        TTsrTable t;
        t.Database = &db;
        t.TableName = "Posten";
        t.Open();
        std::vector<TField*> fields;
        for (int c = 0; c < t.FieldCount(); ++c) fields.push_back(&t.Fields(c));
        int64_t check = 0;
        for (t.First(); !t.Eof(); t.Next()) {
            for (const TField* f : fields) check += int64_t(f->LoadedValue().Type());
            ++read;
        }
        benchmark::DoNotOptimize(check);
        t.Close();
        db.Close();
    }
    state.SetItemsProcessed(read);
    state.counters["peak_rss_MB"] = PeakRssMB();
}

void BM_PlainSequentialRead(benchmark::State& state) {
    int records = int(state.range(0));
    const std::string& path = Container(records);
    std::vector<uint8_t> buf(64 * 1024);
    int64_t done = 0;
    for (auto _ : state) {
        OsFile f(path, OpenMode::ReadOnly);
        uint64_t size = f.Size(), pos = 0;
        uint64_t sum = 0;
        while (pos < size) {
            size_t got = f.ReadAt(pos, buf.data(), buf.size());
            if (got == 0) break;
            sum += buf[got - 1];
            pos += got;
        }
        benchmark::DoNotOptimize(sum);
        done += records;
    }
    // Items are the records the file holds, so the two rates compare.
    state.SetItemsProcessed(done);
    state.counters["peak_rss_MB"] = PeakRssMB();
}

}  // namespace

BENCHMARK(BM_DecodeAllRecords)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RecordBytesOnly)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DecodeTypedAllRecords)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DatasetReadAllFields)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainSequentialRead)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
