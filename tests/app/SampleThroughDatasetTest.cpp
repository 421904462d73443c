#include <gtest/gtest.h>

#include "app/core/SampleWriter.h"
#include "support/TempDir.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"

using namespace traxel;

// The conversion reads the sample sets through the Tessera dataset layer:
// every table must open (its language driver and indexes accepted) and give
// as many records as were written, with values in every field read.
TEST(SampleThroughDataset, EveryTableOpensAndDeliversItsRecords) {
    for (const char* product : {"ven", "sa"}) {
        TempDir dir;
        SampleOptions opt;
        opt.Product = product;
        opt.Folder = dir.Path();
        opt.Records = 20;
        SampleResult written = WriteSample(opt);
        int64_t read = 0;
        for (const SampleDatabase& db : SampleLayout(product)) {
            TTsrDatabase database;
            database.DatabaseName = "SampleDb";
            database.Location = dir.File(db.File);
            database.Open();
            std::vector<std::string> names;
            database.GetTableNames(names);
            EXPECT_EQ(names.size(), db.Tables.size()) << db.File;
            for (const std::string& name : names) {
                TTsrTable table;
                table.Database = &database;
                table.TableName = name;
                table.Open();
                int n = 0;
                for (table.First(); !table.Eof(); table.Next()) {
                    for (int i = 0; i < table.FieldCount(); ++i) table.Fields(i).Value();
                    ++n;
                }
                EXPECT_EQ(n, table.RecordCount()) << db.File << " " << name;
                read += n;
                table.Close();
            }
            database.Close();
        }
        EXPECT_EQ(read, written.Records) << product;
    }
}
