// The repair sequence the converter runs on a table whose display index
// does not fit: open in repair mode, clear the AutoInc indication, restructure
// (copy every record into a new table and rebuild its indexes), close, and
// open the mended table normally. A table of 100,000 records with three
// indexes (AutoInc, display and a string index) in a single-file database.
// Reports seconds per repair and records per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "platform/DateTime.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/index/TsrIndexBuilder.h"
#include "tsr/index/TsrIndexNames.h"
#include "support/TsrFixtures.h"
#include "tsr/writer/TTsrTableBuilder.h"

using namespace traxel;

namespace {

constexpr const char* kTable = "Kunden";

struct BenchDir {
    std::string Path;
    BenchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "traxel-repair-XXXXXX").string();
        Path = ::mkdtemp(tmpl.data());
    }
    ~BenchDir() {
        std::error_code ec;
        std::filesystem::remove_all(Path, ec);
    }
};

TTsrColumnSpec Column(const char* name, uint8_t code, int size = 0) {
    TTsrColumnSpec c;
    c.Name = name;
    c.TypeCode = code;
    c.Size = size;
    return c;
}

// The damaged original: its display index describes the date column with
// the wrong size, so a normal open fails with -28.
std::string BuildOriginal(const std::string& folder, int records) {
    const std::string path = folder + "/original" + std::to_string(records) + ".tsrd";
    CreateCompoundFile(path);
    TfsCompoundFileIntf fs(path, false, false);
    fs.Open();
    TTsrTableSpec s;
    s.TableName = kTable;
    s.Level = 4;
    s.Columns = {Column("Id", tsrcode::AutoInc), Column("Name", tsrcode::String, 30),
                 Column("Ort", tsrcode::String, 20), Column("Geboren", tsrcode::Date),
                 Column("Betrag", tsrcode::Float)};
    s.Indexes = {AutoIncIndexName(kTable, 4), DisplayIndexName(kTable, 4), "ByName"};
    {
        TTsrTableBuilder b(&fs, s);
        for (int i = 0; i < records; ++i)
            b.Append({Variant(), Variant("Kunde " + std::to_string((i * 7919) % records)), Variant("Zürich"),
                      Variant::FromDateTime(EncodeDate(1950 + i % 50, 1 + i % 12, 1 + i % 28)), Variant(i * 0.25)});
        b.Close();
    }
    TTsrIndexSpec display;
    display.Name = s.Indexes[1];
    display.RawParts = {TTsrKeyPart{4, 3, tsrcode::Date}};  // a date is 4 bytes, not 3
    BuildTableIndexes(&fs, "Kunden.dat",
                      {TTsrIndexSpec(s.Indexes[0], "Id", true), display, TTsrIndexSpec("ByName", "Name", false)});
    fs.Close();
    return path;
}

void RepairOnce(const std::string& path) {
    TTsrDatabase db;
    db.DatabaseName = "RepairBench";
    db.Location = path;
    TTsrTable t;
    t.Database = &db;
    t.TableName = kTable;
    t.RepairMode = true;
    t.Open();
    tsrfix::ClearAutoIncIndications(t);
    t.AlterTable();
    db.Close();
    t.RepairMode = false;
    t.Open();  // opens normally now
    t.Close();
    db.Close();
}

void BM_RepairSequence(benchmark::State& state) {
    const int records = int(state.range(0));
    BenchDir dir;
    const std::string original = BuildOriginal(dir.Path, records);
    const std::string work = dir.Path + "/work.tsrd";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::copy_file(original, work, std::filesystem::copy_options::overwrite_existing);
        state.ResumeTiming();
        RepairOnce(work);
    }
    state.SetItemsProcessed(int64_t(records) * int64_t(state.iterations()));
}

}  // namespace

BENCHMARK(BM_RepairSequence)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

BENCHMARK_MAIN();
