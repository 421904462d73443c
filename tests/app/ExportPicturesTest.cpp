// A converted table with pictures, exported to every format: the picture
// and BLOB columns are written as "0x" + hexadecimal (never as raw bytes,
// whose NULs, line breaks and separators would break the rows), and real
// readers (Python's csv module, xmllint, xlrd) read every row back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "datautil/DBMod.h"
#include "datautil/Exports.h"
#include "datautil/TableCopy.h"
#include "platform/TClientDataSet.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// Picture bytes with everything that breaks a text row: NULs, a line
// break, the separators, markup characters and a high byte.
const Bytes kPicture = {'B', 'M', 0x00, 0x0D, 0x0A, ';', '\t', 0xFF, '<', '&', 0x00};
const Bytes kBlob = {0x00, 0x01, 0x02, 0x0A};
const char* const kPictureHex = "0x424D000D0A3B09FF3C2600";
const char* const kBlobHex = "0x0001020A";

std::string RunShell(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    status = ::pclose(p);
    return out;
}

// The system Python first: a user-level one may lack xlrd.
std::string PythonWithXlrd() {
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        int status = -1;
        RunShell(std::string(py) + " -c 'import xlrd' 2>/dev/null", status);
        if (status == 0) return py;
    }
    return "";
}

// Reads every export with its reader and prints "format|Nr|Bild|Daten" per record.
const char* const kReader = R"PY(
import csv, subprocess, sys, xlrd
folder = sys.argv[1]
def rows(fmt, header, data):
    i = header.index('Bild'), header.index('Daten'), header.index('Nr')
    for r in data:
        print('%s|%s|%s|%s' % (fmt, str(r[i[2]]).replace('.0', ''), r[i[0]], r[i[1]]))
for fmt, sep in (('csv', ';'), ('txt', '\t'), ('clip', '\t')):
    with open(folder + '/bilder.' + fmt, encoding='cp1252', newline='') as f:
        data = list(csv.reader(f, delimiter=sep))
    rows(fmt, data[0], data[1:])
def cells(xpath, path, html):
    args = ['xmllint', '--xpath', xpath] + (['--html'] if html else []) + [path]
    out = subprocess.run(args, capture_output=True, check=True).stdout.decode('latin-1')
    return [c for c in out.replace('\xa0', '').split('\n') if c != '']
html = folder + '/bilder.htm'
heads = cells('//table/tr[1]/th/text()', html, True)
body = cells('//table/tr[position()>1]/td/text()', html, True)
rows('htm', heads, [body[k:k + len(heads)] for k in range(0, len(body), len(heads))])
xml = folder + '/bilder.xml'
heads = cells('//table/tr[1]/th/text()', xml, False)
body = cells('//table/tr[position()>1]/*/text()', xml, False)
rows('xml', heads, [body[k:k + len(heads)] for k in range(0, len(body), len(heads))])
sheet = xlrd.open_workbook(folder + '/bilder.xls').sheet_by_index(0)
data = [[sheet.cell_value(r, c) for c in range(sheet.ncols)] for r in range(sheet.nrows)]
rows('xls', data[0], data[1:])
)PY";

// A client dataset with a picture and a BLOB column, converted into a
// Quader DB table through the table copy, as the conversion moves tables.
std::string ConvertedTable(const TempDir& dir) {
    TClientDataSet source;
    source.FieldDefs().Add("Nr", TFieldType::ftInteger);
    source.FieldDefs().Add("Bild", TFieldType::ftGraphic);
    source.FieldDefs().Add("Daten", TFieldType::ftBlob);
    source.CreateDataSet();
    for (int i = 1; i <= 2; ++i) {
        source.Append();
        source.FieldByName("Nr").SetValue(Variant(i));
        source.FieldByName("Bild").SetValue(Variant(kPicture));
        source.FieldByName("Daten").SetValue(Variant(kBlob));
        source.Post();
    }
    const std::string path = dir.File("bilder.qdr");
    qdrtest::CreateDatabaseWithTables(path, {{"Bilder", {{"Nr", "INTEGER"}, {"Bild", "GRAPHIC"}, {"Daten", "BLOB"}}, {}}});
    TQdrDatabase db;
    db.SetDatabaseName("PictureExportDb");
    db.SetDatabaseFileName(path);
    db.Open();
    TQdrTable table;
    table.SetDatabaseName("PictureExportDb");
    table.SetTableName("Bilder");
    table.Open();
    EXPECT_EQ(CopyRecords(source, table, "", 0, ""), 2);
    table.Close();
    db.Close();
    return path;
}

TEST(ExportPictures, EveryFormatWritesHexadecimalThatRealReadersReadBack) {
    const std::string python = PythonWithXlrd();
    int status = -1;
    RunShell("xmllint --version 2>/dev/null", status);
    if (python.empty() || status != 0) GTEST_SKIP() << "python3 with xlrd or xmllint is not installed";
    TempDir dir;
    const std::string path = ConvertedTable(dir);
    TQdrDatabase db;
    db.SetDatabaseName("PictureExportDb");
    db.SetDatabaseFileName(path);
    db.Open();
    TQdrTable table;
    table.SetDatabaseName("PictureExportDb");
    table.SetTableName("Bilder");
    table.Open();
    ASSERT_EQ(table.FieldByName("Bild").DataType(), TFieldType::ftGraphic);
    for (const char* ext : {"csv", "txt", "htm", "xml", "xls"}) {
        table.First();
        EXPECT_EQ(ExportToFile(table, dir.File(std::string("bilder.") + ext)), 2) << ext;
    }
    // The clipboard gets what the navigator's "Kopieren" puts there.
    std::vector<std::string> clip;
    table.First();
    ASSERT_EQ(ExportText(table, clip, "", true, 0, "\t"), 2);
    {
        std::ofstream out(dir.File("bilder.clip"), std::ios::binary);
        for (const std::string& line : clip) out << line << "\r\n";
    }
    {
        std::ofstream script(dir.File("read.py"));
        script << kReader;
    }
    const std::string out = RunShell(python + " " + dir.File("read.py") + " " + dir.Path() + " 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    std::string expected;
    for (const char* fmt : {"csv", "txt", "clip", "htm", "xml", "xls"})
        for (int nr = 1; nr <= 2; ++nr)
            expected += std::string(fmt) + "|" + std::to_string(nr) + "|" + kPictureHex + "|" + kBlobHex + "\n";
    EXPECT_EQ(out, expected);
}

}  // namespace
