// Rebuilding index files from the records of a Tessera table: a unique
// integer index and a string index, over 100,000 and 1,000,000 records, so
// the growth from one size to the other shows the n log n of the sorted
// batches and the tree inserts. Reports keys per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <algorithm>
#include <random>

#include "tsr/fs/TfsOSFileSystem.h"
#include "tsr/index/TTsrIndexFile.h"
#include "tsr/index/TsrSystemIndexes.h"
#include "tsr/writer/TTsrTableBuilder.h"

using namespace traxel;

namespace {

std::string BenchFolder(int records) {
    static std::map<int, std::string> dirs;
    auto it = dirs.find(records);
    if (it != dirs.end()) return it->second;
    std::string tmpl = (std::filesystem::temp_directory_path() / "traxel-ixbench-XXXXXX").string();
    std::string dir = ::mkdtemp(tmpl.data());
    // Values in shuffled order, so the batches really need sorting.
    std::vector<int> values(static_cast<size_t>(records), 0);
    for (int i = 0; i < records; ++i) values[size_t(i)] = i;
    std::mt19937 rng(42);
    std::shuffle(values.begin(), values.end(), rng);
    TfsOSFileSystem fs(dir);
    {
        TTsrTableSpec s;
        s.TableName = "Posten";
        s.Level = 5;
        TTsrColumnSpec nr, name;
        nr.Name = "Nr";
        nr.TypeCode = tsrcode::Integer;
        name.Name = "Name";
        name.TypeCode = tsrcode::String;
        name.Size = 24;
        s.Columns = {nr, name};
        TTsrTableBuilder b(&fs, s);
        for (int i = 0; i < records; ++i) {
            int v = values[size_t(i)];
            b.Append({Variant(v), Variant("Kunde " + std::to_string((v * 7919) % records) + " Zürich")});
        }
        b.Close();
    }
    fs.Close();
    dirs[records] = dir;
    return dir;
}

void RebuildIndex(benchmark::State& state, const char* columns, bool unique) {
    const int records = int(state.range(0));
    const std::string dir = BenchFolder(records);
    TfsOSFileSystem fs(dir);
    {
        TTsrTableFiles files(&fs, "Posten.dat");
        files.Open(false, false, "");
        TTsrTableFilesIndexOwner owner(&fs, files);
        TTsrIndexDescription d;
        DescriptionForColumns(files.Header(), columns, unique, d);
        for (auto _ : state) {
            TTsrIndexFile index;
            index.Attach(&owner, "Posten", unique ? "ByNr" : "ByName", 5, false);
            int r = index.Rebuild(false, &d);
            if (r != 0) state.SkipWithError("rebuild failed");
            index.Close();
        }
        files.Close();
    }
    fs.Close();
    state.counters["keys/s"] = benchmark::Counter(double(records) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
}

void BM_RebuildUniqueInteger(benchmark::State& state) { RebuildIndex(state, "Nr", true); }
void BM_RebuildString(benchmark::State& state) { RebuildIndex(state, "Name", false); }

BENCHMARK(BM_RebuildUniqueInteger)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_RebuildString)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
