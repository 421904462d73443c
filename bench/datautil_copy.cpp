// Table copy throughput: 100,000 records of 20 fields between two client
// datasets, through CopyRecords (fields resolved by name in every record)
// and, side by side, through a plain loop that sets the fields by position.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "datautil/DBMod.h"
#include "platform/TClientDataSet.h"

using namespace traxel;

namespace {

// CopyRecords' result is checked against this count, and both rates are computed from it, so the
// source must hold exactly this many records.
constexpr int kRecords = 100000;
constexpr int kFields = 20;

// Source and targets are both built here, so a field has the same name, type and position in each.
// CopyRecords needs the names to match, the plain loop the positions. Types repeat every four
// fields, giving five of each.
void DefineFields(TClientDataSet& ds) {
    for (int i = 0; i < kFields; ++i) {
        std::string name = "Feld" + std::to_string(i);
        switch (i % 4) {
            case 0: ds.FieldDefs().Add(name, TFieldType::ftInteger); break;
            case 1: ds.FieldDefs().Add(name, TFieldType::ftString, 30); break;
            case 2: ds.FieldDefs().Add(name, TFieldType::ftFloat); break;
            default: ds.FieldDefs().Add(name, TFieldType::ftDateTime); break;
        }
    }
    // Comes after the loop because the dataset is created from the definitions added above.
    ds.CreateDataSet();
}

// Filled on the first call and then shared by both benchmarks. They call it before their timed
// loop, so filling it costs no measured time.
TClientDataSet& Source() {
    static std::unique_ptr<TClientDataSet> source = [] {
        auto ds = std::make_unique<TClientDataSet>();
        DefineFields(*ds);
        for (int r = 0; r < kRecords; ++r) {
            ds->Append();
            for (int i = 0; i < kFields; ++i) {
                switch (i % 4) {
                    // Record 5, for example, gets 9 in Feld4, "Text 5" in Feld5, 1.25 in Feld6 and
                    // the date value 38005 in Feld7.
                    case 0: ds->Fields(i).SetValue(Variant(r + i)); break;
                    case 1: ds->Fields(i).SetValue(Variant("Text " + std::to_string(r))); break;
                    case 2: ds->Fields(i).SetValue(Variant(r * 0.25)); break;
                    default: ds->Fields(i).SetValue(Variant::FromDateTime(38000.0 + r % 1000)); break;
                }
            }
            ds->Post();
        }
        return ds;
    }();
    return *source;
}

void BM_CopyRecords(benchmark::State& state) {
    TClientDataSet& source = Source();
    for (auto _ : state) {
        // Each iteration copies into a new, empty target, whose setup is kept out of the measured
        // time.
        state.PauseTiming();
        TClientDataSet target;
        DefineFields(target);
        state.ResumeTiming();
        int posted = CopyRecords(source, target, "", 0, "");
        if (posted != kRecords) state.SkipWithError("not every record was copied");
    }
    // The library multiplies this by the iterations before dividing by the time: three passes
    // count as 300,000 records.
    state.counters["records_per_second"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}

// The floor: the same records through the framework, fields by position,
// without the map, the comparisons or the dispatcher.
void BM_PlainLoop(benchmark::State& state) {
    TClientDataSet& source = Source();
    for (auto _ : state) {
        state.PauseTiming();
        TClientDataSet target;
        DefineFields(target);
        state.ResumeTiming();
        // The source is shared and the previous pass left it at the end; without the rewind, later
        // iterations would copy nothing.
        source.First();
        while (!source.Eof()) {
            target.Append();
            for (int i = 0; i < kFields; ++i) target.Fields(i).SetValue(source.Fields(i).Value());
            target.Post();
            source.Next();
        }
    }
    state.counters["records_per_second"] =
        benchmark::Counter(double(kRecords), benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_CopyRecords)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
