// Catalogue operations of the Quader DB engine, side by side: creating and
// dropping a table, opening and closing it (reading and inflating its
// definitions), and writing and reading the definition stream in memory.
#include <benchmark/benchmark.h>

#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// The constructor creates the empty database file first and then opens it. Each benchmark that
// needs a database makes its own instance, so none sees another's tables.
struct OpenDatabase {
    OpenDatabase() {
        path = dir.File("bench.qdr");
        qdrtest::CreateEmptyDatabase(path);
        db.OpenDatabase({path, {}, false, false, false});
    }
    // Declared before db: members are destroyed in reverse order, so the database object goes
    // before the folder that holds its file.
    TempDir dir;
    std::string path;
    TQdrDiskDatabaseData db;
};

void BM_CreateAndDropTable(benchmark::State& state) {
    OpenDatabase o;
    for (auto _ : state) {
        qdrtest::CreateTable(o.db, qdrtest::CustomerTable());
        // Dropping the table in the same iteration lets the next one create it again under the
        // same name.
        TQdrDiskTableData(o.db, "Kunden").DropTable();
    }
}
BENCHMARK(BM_CreateAndDropTable);

void BM_OpenAndCloseTable(benchmark::State& state) {
    OpenDatabase o;
    // Created once, outside the loop, so only opening and closing are measured.
    qdrtest::CreateTable(o.db, qdrtest::CustomerTable());
    for (auto _ : state) {
        TQdrDiskTableData t(o.db, "Kunden");
        t.OpenTable(0, false);
        benchmark::DoNotOptimize(t.FieldDefs().Count());
        t.CloseTable(0);
    }
}
BENCHMARK(BM_OpenAndCloseTable);

// Works without a database: the definitions are built once, and each iteration writes them to a
// new buffer and loads them into empty objects.
void BM_DefinitionStreamRoundTrip(benchmark::State& state) {
    TQdrFieldDefs fields;
    TQdrIndexDefs indexes;
    TQdrConstraintDefs constraints;
    qdrtest::BuildDefinitions(qdrtest::CustomerTable(), fields, indexes, constraints);
    for (auto _ : state) {
        ByteWriter w;
        fields.SaveToStream(w);
        indexes.SaveToStream(w);
        constraints.SaveToStream(w);
        ByteReader r(w.Buffer());
        TQdrFieldDefs f;
        TQdrIndexDefs i;
        TQdrConstraintDefs c;
        // The three sets lie one after another in a single buffer, so they must be loaded in the
        // order they were saved.
        f.LoadFromStream(r);
        i.LoadFromStream(r);
        c.LoadFromStream(r);
        benchmark::DoNotOptimize(c.Count());
    }
}
BENCHMARK(BM_DefinitionStreamRoundTrip);

}  // namespace

BENCHMARK_MAIN();
