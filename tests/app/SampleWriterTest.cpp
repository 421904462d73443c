/*
 * Sample sets are written into temporary folders and read back through the Tessera container and
 * table files, below the dataset layer. A small reader opens one table, counts its records and
 * empty values and collects its column names, and the tests compare that with the writer's own
 * figures and its layout list. They also check that source tables keep the old column names, that
 * the payroll journals exist, and that an encrypted table refuses a wrong password. Writing into a
 * folder that already holds the set must fail and leave the main file untouched.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/SampleWriter.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/table/TTsrTableFiles.h"

using namespace traxel;

namespace {

// Holds copies of what was read, so it stays usable after the container is closed.
struct TableRead {
    int32_t records = 0;
    std::vector<std::string> columns;
    int nulls = 0;
};

// A table lies in the container under its name with ".dat" added. The table files work on fs
// through a pointer, so they are closed before it. Failures to open, such as a wrong password,
// reach the caller as exceptions.
TableRead ReadTable(const std::string& container, const std::string& table, const std::string& password = "") {
    TfsCompoundFileIntf fs(container, true, false);
    fs.Open();
    TTsrTableFiles files(&fs, table + ".dat");
    files.Open(true, false, password);
    TableRead r;
    r.records = files.Data().RecordCount();
    for (const auto& c : files.Header().Columns) r.columns.push_back(c.Name);
    // Record numbers run from 1 up to and including the count.
    for (int32_t n = 1; n <= r.records; ++n)
        for (const Variant& v : files.ReadRow(n))
            if (v.IsClear()) ++r.nulls;
    files.Close();
    fs.Close();
    return r;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

TEST(SampleWriter, EveryProductWritesReadableDatabases) {
    for (const char* product : {"ven", "kvt", "rb", "sa"}) {
        TempDir dir;
        SampleOptions opt;
        opt.Product = product;
        opt.Folder = dir.Path();
        opt.Records = 30;
        SampleResult result = WriteSample(opt);
        int64_t total = 0;
        int nulls = 0;
        for (const SampleDatabase& db : SampleLayout(product)) {
            std::string path = dir.File(db.File);
            // Stops here if the file is absent, since reading it would end the test with a less
            // helpful exception.
            ASSERT_TRUE(FileExists(path)) << path;
            for (const std::string& table : db.Tables) {
                TableRead r = ReadTable(path, table);
                EXPECT_GT(r.records, 0) << product << " " << table;
                total += r.records;
                nulls += r.nulls;
            }
        }
        // The writer's figure covers the whole set, so the sum has to run over the tables of each
        // database and not just the main one.
        EXPECT_EQ(total, result.Records) << product;
        EXPECT_GT(nulls, 0) << product;  // the conversion must meet empty values
        EXPECT_EQ(result.MainFile, dir.File(SampleLayout(product).front().File));
    }
}

TEST(SampleWriter, SourceTablesCarryTheNamesTheFieldMapsRename) {
    TempDir dir;
    SampleOptions opt;
    opt.Product = "kvt";
    opt.Folder = dir.Path();
    opt.Records = 5;
    WriteSample(opt);
    TableRead zeit = ReadTable(dir.File("mannzeit.kvt"), "Zeit");
    EXPECT_TRUE(Has(zeit.columns, "Von"));
    EXPECT_TRUE(Has(zeit.columns, "Bis"));
    // Start is the name in the new schema; finding it here would mean the sample no longer
    // exercises the renaming of Von.
    EXPECT_FALSE(Has(zeit.columns, "Start"));
    TableRead firma = ReadTable(dir.File("mannzeit.kvt"), "Firma");
    EXPECT_TRUE(Has(firma.columns, "Z1-Von"));
    EXPECT_TRUE(Has(firma.columns, "Z2-Tag"));

    TempDir sa;
    opt.Product = "sa";
    opt.Folder = sa.Path();
    WriteSample(opt);
    EXPECT_TRUE(Has(ReadTable(sa.File("gehalt.sa"), "Personal").columns, "SUVA-Code"));
    EXPECT_TRUE(Has(ReadTable(sa.File("gehalt.sa"), "Lohnart").columns, "SUVA"));
    // The first two journals are convertible years; 1999 lies before the first year and the "bak"
    // copy is skipped, so the set covers both outcomes.
    for (const char* journal : {"buch/buch_2004.sa", "buch/buch_2005a.sa", "buch/buch_1999.sa", "buch/buch_2004bak.sa"})
        EXPECT_TRUE(FileExists(sa.File(journal))) << journal;
}

TEST(SampleWriter, EncryptedTableNeedsItsPasswordAndFilesAreNeverReplaced) {
    TempDir dir;
    SampleOptions opt;
    opt.Product = "ven";
    opt.Folder = dir.Path();
    opt.Records = 5;
    opt.Encrypted = true;
    opt.Password = "Geheim42";
    WriteSample(opt);
    EXPECT_GT(ReadTable(dir.File("vendaro.ven"), "Firma", "Geheim42").records, 0);
    try {
        ReadTable(dir.File("vendaro.ven"), "Firma", "falsch");
        ADD_FAILURE() << "a wrong password must be refused";
    } catch (const ETsrEngine& e) {
        // Checks the reason code too, so that a failure for some other cause does not pass as a
        // refused password.
        EXPECT_EQ(e.Reason, 38);
    }
    // The bytes are taken before the second attempt, so even a partial overwrite would show.
    Bytes before = OsFile(dir.File("vendaro.ven"), OpenMode::ReadOnly).ReadAll();
    EXPECT_THROW(WriteSample(opt), EInOutError);
    EXPECT_EQ(OsFile(dir.File("vendaro.ven"), OpenMode::ReadOnly).ReadAll(), before);
}
