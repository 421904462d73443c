// One table of each source kind (Tessera database, Quader DB file, table
// backup) exported to CSV and read back with ImportLines: every value
// survives, nulls included; and the traxel-cli export command writes the file.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/TTableSource.h"
#include "datautil/Exports.h"
#include "datautil/Import.h"
#include "datautil/TableBackup.h"
#include "platform/TClientDataSet.h"
#include "platform/DateTime.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/CliTool.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"
#include "support/TsrFixtures.h"
#include "tsr/writer/TTsrTableBuilder.h"

using namespace traxel;

namespace {

// Name, Nr, Betrag, Datum, Aktiv: umlauts, a separator-free text, a null in
// every column except the name.
std::vector<std::vector<Variant>> Rows() {
    // 1234.75 and 0.5 are exact in binary, so the round trip can be compared with == and no
    // tolerance. The other values sit at edges too: a leap day, a negative number, and false next
    // to a null in the same column. Changing the number of rows means changing the 3 and 4 that
    // ExpectCsvRoundTrip expects.
    return {{Variant("Müller & Söhne"), Variant(int64_t(17)), Variant(1234.75),
             Variant::FromDateTime(EncodeDate(2004, 2, 29)), Variant(true)},
            {Variant("Zoë Weiß"), Variant(int64_t(-3)), Variant(0.5), Variant::FromDateTime(EncodeDate(1999, 12, 31)),
             Variant(false)},
            {Variant("Leer"), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()}};
}

// The order must match the values in each row of Rows(), because AppendRows and the round trip
// pair names and values by position: kColumns[2] is "Betrag", so row[2] is 1234.75.
const char* const kColumns[] = {"Name", "Nr", "Betrag", "Datum", "Aktiv"};

// Fills any open dataset through its fields, so the Quader table and the client dataset share it.
// The Tessera file gets its rows from BuildTable instead.
void AppendRows(TDataSet& ds) {
    for (const auto& row : Rows()) {
        ds.Append();
        for (size_t c = 0; c < row.size(); ++c) ds.FieldByName(kColumns[c]).SetValue(row[c]);
        ds.Post();
    }
}

std::vector<std::string> ReadLines(const std::string& path) {
    // Binary mode keeps the "\r" of a line on every platform, so it is removed below by hand. A
    // final line break adds no empty line: "a\r\nb\r\n" gives two lines.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Exports the source to CSV, imports the file into a client dataset with
// the source's field definitions, and compares every value.
void ExpectCsvRoundTrip(TDataSet& source, const std::string& csv) {
    // A failed ASSERT leaves only this helper, not the calling test, so nothing that depends on
    // its success should follow the call.
    ASSERT_EQ(ExportToFile(source, csv), 3);
    const auto lines = ReadLines(csv);
    // One heading and three records make 4 lines, which also shows that no value brought in a line
    // break of its own.
    ASSERT_EQ(lines.size(), 4u);
    // The 12 characters are "Name" (4), ";", "Nr" (2), ";" and "Betr" (4): enough to fix the
    // separator and the column order.
    EXPECT_EQ(lines[0].substr(0, 12), "Name;Nr;Betr");
    TClientDataSet back;
    // The definitions must be there before CreateDataSet builds the fields from them. They also
    // give the import the types the CSV text lacks.
    CopyFieldDefs(source, back);
    back.CreateDataSet();
    ASSERT_EQ(ImportFile(csv, back), 3);
    const auto rows = Rows();
    // Export and import have both moved their cursors, so both go back to the first record. From
    // there the rows pair up by position alone, which needs the same record order on both sides.
    source.First();
    back.First();
    for (size_t r = 0; r < rows.size(); ++r, source.Next(), back.Next()) {
        ASSERT_FALSE(back.Eof());
        for (size_t c = 0; c < rows[r].size(); ++c) {
            const Variant original = source.FieldByName(kColumns[c]).Value();
            const Variant read = back.FieldByName(kColumns[c]).Value();
            // The null state is checked on its own, so a null that came back as an empty text or
            // as 0 is reported whatever the value comparison makes of it.
            EXPECT_EQ(original.IsNull(), read.IsNull()) << r << "/" << kColumns[c];
            EXPECT_TRUE(original == read) << r << "/" << kColumns[c] << ": " << original.AsString() << " vs "
                                          << read.AsString();
            // Comparing with Rows() as well catches a value that was already altered when the
            // source was made; source and copy would agree on it.
            EXPECT_TRUE(rows[r][c] == read) << r << "/" << kColumns[c];
        }
    }
}

std::string MakeTesseraFile(const TempDir& dir) {
    const std::string path = dir.File("kunden.tsrd");
    // The compound file must exist before it is opened here, and it has to stay open until
    // BuildTable has written the table.
    CreateCompoundFile(path);
    TfsCompoundFileIntf fs(path, false, false);
    fs.Open();
    TTsrTableSpec spec;
    spec.TableName = "Kunden";
    spec.Level = 4;
    spec.Columns = {tsrfix::Col("Name", tsrcode::String, 30), tsrfix::Col("Nr", tsrcode::Integer),
                    tsrfix::Col("Betrag", tsrcode::Float, 0, 2), tsrfix::Col("Datum", tsrcode::Date),
                    tsrfix::Col("Aktiv", tsrcode::Boolean)};
    // The rows go in without names, so spec.Columns must keep the order of Rows().
    BuildTable(&fs, spec, Rows());
    fs.Close();
    return path;
}

std::string MakeQuaderFile(const TempDir& dir) {
    const std::string path = dir.File("kunden.qdr");
    qdrtest::CreateDatabaseWithTables(
        path, {{"Kunden",
                {{"Name", "VARCHAR", 40}, {"Nr", "INTEGER"}, {"Betrag", "FLOAT"}, {"Datum", "DATE"}, {"Aktiv", "LOGICAL"}},
                {}}});
    TQdrDatabase db;
    // The table below finds its database through this name, so both use the same text and the
    // database is opened first.
    db.SetDatabaseName("ExportTestDb");
    db.SetDatabaseFileName(path);
    db.Open();
    TQdrTable table;
    table.SetDatabaseName("ExportTestDb");
    table.SetTableName("Kunden");
    table.Open();
    AppendRows(table);
    // Table and database are closed before the path is returned, since the caller opens the file
    // anew.
    table.Close();
    db.Close();
    return path;
}

// The backup is a saved client dataset. No table name is stored here, yet the test passes "Kunden"
// for it as for the other kinds.
std::string MakeBackupFile(const TempDir& dir) {
    const std::string path = dir.File("kunden.cds");
    TClientDataSet cds;
    cds.FieldDefs().Add("Name", TFieldType::ftString, 40);
    cds.FieldDefs().Add("Nr", TFieldType::ftInteger);
    cds.FieldDefs().Add("Betrag", TFieldType::ftFloat);
    cds.FieldDefs().Add("Datum", TFieldType::ftDate);
    cds.FieldDefs().Add("Aktiv", TFieldType::ftBoolean);
    cds.CreateDataSet();
    AppendRows(cds);
    cds.SaveToFile(path);
    return path;
}

// Kind is both the expected result of TTableSource::Kind() and the suffix of the test name, so it
// must be unique and made of letters or digits. Make writes the file into the folder and returns
// its path.
struct SourceCase {
    const char* Kind;
    std::string (*Make)(const TempDir&);
};

class ExportRoundTrip : public ::testing::TestWithParam<SourceCase> {};

TEST_P(ExportRoundTrip, CsvExportReadsBackToTheSameValues) {
    TempDir dir;
    const std::string path = GetParam().Make(dir);
    // Declared after dir, the source is destroyed before the folder object.
    TTableSource source(path, "Kunden");
    EXPECT_EQ(source.Kind(), GetParam().Kind);
    ExpectCsvRoundTrip(source.DataSet(), dir.File("out.csv"));
}

INSTANTIATE_TEST_SUITE_P(EverySourceKind, ExportRoundTrip,
                         ::testing::Values(SourceCase{"tsrd", MakeTesseraFile}, SourceCase{"qdr", MakeQuaderFile},
                                           SourceCase{"cds", MakeBackupFile}),
                         [](const auto& info) { return std::string(info.param.Kind); });

TEST(ExportRoundTripTableSource, RefusesAFileOfNoDatabaseKindAndAMissingTable) {
    TempDir dir;
    std::ofstream(dir.File("notes.txt")) << "just text";
    EXPECT_THROW(TTableSource(dir.File("notes.txt"), "Kunden"), EDatabaseError);
    // Both good files hold "Kunden", so the name "Fehlt" is the only thing left to refuse.
    const std::string qdr = MakeQuaderFile(dir);
    EXPECT_THROW(TTableSource(qdr, "Fehlt"), Exception);
    const std::string tsr = MakeTesseraFile(dir);
    EXPECT_THROW(TTableSource(tsr, "Fehlt"), Exception);
}

TEST(ExportRoundTripTableSource, ReadingATesseraSourceLeavesItByteIdentical) {
    TempDir dir;
    const std::string path = MakeTesseraFile(dir);
    std::ifstream a(path, std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(a)), {});
    {
        // The inner block destroys the source before the file is read again, so a write made on
        // closing would show too.
        TTableSource source(path, "Kunden");
        ExportToFile(source.DataSet(), dir.File("out.txt"));
    }
    std::ifstream b(path, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(b)), {});
    // EXPECT_TRUE instead of EXPECT_EQ keeps a failure from printing two whole binary files.
    EXPECT_TRUE(before == after);
    // No lock, journal or temporary file may stay beside the source either.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        EXPECT_TRUE(entry.path().filename() == "kunden.tsrd" || entry.path().filename() == "out.txt")
            << entry.path();
}

TEST(ExportRoundTripCommand, WritesTheTableInTheFormatOfTheExtension) {
    const std::string tool = CliToolPath();
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "traxel-cli not built";
    TempDir dir;
    const std::string qdr = MakeQuaderFile(dir);
    // The quotes around the map matter: without them the shell would take the ">" of "->" as a
    // redirection. Input comes from /dev/null, so the tool cannot wait for an answer.
    const std::string cmd = tool + " export '" + qdr + "' --table Kunden --out '" + dir.File("k.htm") +
                            "' --map 'Name->Kunde' >/dev/null 2>&1 </dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto lines = ReadLines(dir.File("k.htm"));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "<html>");
    int cells = 0;
    // Adds 0 or 1 per line, so it counts lines with such a cell, not the cells themselves: 3 for
    // the three records.
    for (const auto& l : lines) cells += l.find("<td class=\"td_s\">") != std::string::npos;
    EXPECT_EQ(cells, 3);
    const std::string missing = tool + " export '" + dir.File("none.qdr") + "' --table Kunden --out '" +
                                dir.File("x.csv") + "' >/dev/null 2>&1 </dev/null";
    // A missing source must give a failing exit status and leave no output file behind.
    EXPECT_NE(std::system(missing.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.csv")));
}

}  // namespace
