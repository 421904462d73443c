// A damaged sample set: one table of the main database has a display index
// that does not fit it, so opening it fails with reason -28; the repair
// sequence the conversion runs (repair mode, auto-increment indications
// cleared, restructure) mends it, and the table then copies into the
// product's new schema with every record.
#include <gtest/gtest.h>

#include "app/core/Schemas.h"
#include "app/core/SampleWriter.h"
#include "datautil/DBModState.h"
#include "datautil/TableCopy.h"
#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/TempDir.h"
#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"

using namespace traxel;

namespace {

const std::string& ScriptFor(const std::string& product) {
    if (product == "ven") return CreaVenScript();
    if (product == "sa") return CreaSAScript();
    return CreaKVTScript();
}

class SampleDamaged : public ::testing::TestWithParam<const char*> {};

TEST_P(SampleDamaged, DamagedTableRaisesMinus28AndConvertsAfterTheRepair) {
    const std::string product = GetParam();
    TempDir dir;
    SampleOptions opt;
    opt.Product = product;
    opt.Folder = dir.Path();
    opt.Records = 15;
    opt.Damage = SampleOptions::TDamage::DisplayIndex;
    const SampleResult written = WriteSample(opt);
    const std::string table = DamagedTable(product);

    // The repair restructures the file, so it works on a copy, as the
    // conversion does.
    const std::string work = written.MainFile + ".~tmp";
    CopyFileBytes(written.MainFile, work);
    TTsrDatabase tsr;
    tsr.DatabaseName = "DamagedSample";
    tsr.Location = work;
    TTsrTable source;
    source.Database = &tsr;
    source.TableName = table;
    try {
        source.Open();
        FAIL() << table << " opened";
    } catch (const ETesseraError& e) {
        EXPECT_EQ(e.ReasonCode, -28) << e.what();
    }
    // Every other table of the main database opens as before.
    std::vector<std::string> names;
    tsr.GetTableNames(names);
    for (const std::string& name : names) {
        if (SameText(name, table)) continue;
        TTsrTable other;
        other.Database = &tsr;
        other.TableName = name;
        EXPECT_NO_THROW(other.Open()) << name;
    }

    source.RepairMode = true;
    source.Open();
    tsrfix::ClearAutoIncIndications(source);
    source.AlterTable();
    tsr.Close();
    source.RepairMode = false;
    source.Open();
    const int records = source.RecordCount();
    EXPECT_GT(records, 0);

    TQdrDatabase qdr;
    qdr.SetDatabaseName("DamagedTarget");
    qdr.SetDatabaseFileName(dir.File("neu.qdr"));
    qdr.CreateDatabase();
    TQdrQuery script;
    script.SetDatabaseName("DamagedTarget");
    script.SetSQLText(ScriptFor(product));
    script.Execute();
    qdr.Open();
    TQdrTable target;
    target.SetDatabaseName("DamagedTarget");
    target.SetTableName(table);
    target.Open();
    const int before = target.RecordCount();
    DBLog().Clear();
    EXPECT_EQ(CopyRecords(source, target, "", 0, ""), records);
    EXPECT_EQ(target.RecordCount(), before + records);
    EXPECT_EQ(DBLog().Count(), 0) << DBLog().Get(0);
    target.Close();
    source.Close();
    tsr.Close();
    qdr.Close();
}

INSTANTIATE_TEST_SUITE_P(Products, SampleDamaged, ::testing::Values("ven", "kvt", "sa"));

TEST(SampleDamaged, WithoutTheSwitchEveryTableOpens) {
    TempDir dir;
    SampleOptions opt;
    opt.Product = "ven";
    opt.Folder = dir.Path();
    opt.Records = 5;
    const SampleResult written = WriteSample(opt);
    TTsrDatabase tsr;
    tsr.DatabaseName = "IntactSample";
    tsr.Location = written.MainFile;
    tsr.ReadOnly = true;
    TTsrTable t;
    t.Database = &tsr;
    t.TableName = DamagedTable("ven");
    EXPECT_NO_THROW(t.Open());
}

}  // namespace
