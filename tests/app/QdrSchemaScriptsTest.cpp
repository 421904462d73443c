// The product schema scripts run through a query on a new Quader DB file,
// and again on the same file (dropping and recreating every table); every
// table they create then opens as a dataset with its fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/Schemas.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

size_t CountCreateTables(const std::string& script) {
    size_t n = 0;
    for (size_t p = script.find("CREATE TABLE"); p != std::string::npos; p = script.find("CREATE TABLE", p + 1)) ++n;
    return n;
}

struct ScriptCase {
    const char* name;
    const std::string& (*script)();
};

class QdrSchemaScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(QdrSchemaScriptTest, RunsTwiceAndEveryTableOpens) {
    TempDir dir;
    const std::string dbName = std::string("schema_") + GetParam().name;
    TQdrDatabase db;
    db.SetDatabaseName(dbName);
    db.SetDatabaseFileName(dir.File("schema.qdb"));
    db.MaxConnections = 50;
    db.MultiUser = true;
    db.CreateDatabase();
    const std::string& script = GetParam().script();
    for (int run = 0; run < 2; ++run) {
        TQdrQuery q;
        q.SetDatabaseName(dbName);
        q.SetSQLText(script);
        ASSERT_NO_THROW(q.Execute()) << "run " << run;
    }
    std::vector<std::string> names;
    db.GetTableNames(names);
    EXPECT_EQ(names.size(), CountCreateTables(script));
    for (const auto& name : names) {
        TQdrTable t;
        t.SetDatabaseName(dbName);
        t.SetTableName(name);
        ASSERT_NO_THROW(t.Open()) << name;
        EXPECT_GT(t.FieldCount(), 0) << name;
        // Only the tables the script fills (e.g. the version row) hold records.
        bool filled = script.find("INSERT INTO " + name) != std::string::npos;
        EXPECT_EQ(t.RecordCount() > 0, filled) << name;
        t.Append();
        t.Cancel();
        t.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Products, QdrSchemaScriptTest,
                         ::testing::Values(ScriptCase{"Ven", &CreaVenScript}, ScriptCase{"KVT", &CreaKVTScript},
                                           ScriptCase{"SA", &CreaSAScript}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace traxel
