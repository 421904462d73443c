// The export files read by real clients: XML checked as well-formed by
// xmllint and parsed back by Python's XML reader (field names that are no
// XML names, characters outside Latin-1, markup characters, control
// characters); HTML parsed by xmllint's HTML parser; the native worksheet
// and the .xlsx workbook read by xlrd and openpyxl with the same cells; CSV
// and tab text written in Windows-1252 and read back by ImportLines into
// the same values. A client that is not installed skips its test.
#include <gtest/gtest.h>

#include <cstdio>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"
#include "platform/DateTime.h"
#include "platform/OsFile.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

std::string RunShell(const std::string& cmd, int* status) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = ::pclose(p);
    return out;
}

bool Installed(const std::string& probe) {
    int rc = -1;
    RunShell(probe + " >/dev/null 2>&1", &rc);
    return rc == 0;
}

// The system Python, which carries the Debian reader modules.
const char* kPython = "PYTHONIOENCODING=utf-8 /usr/bin/python3";

std::string RunPython(const TempDir& dir, const std::string& code, const std::string& arg, int* rc) {
    const std::string script = dir.File("read.py");
    {
        OsFile f(script, OpenMode::Create);
        f.WriteAt(0, code.data(), code.size());
    }
    return RunShell(std::string(kPython) + " " + script + " '" + arg + "' 2>&1", rc);
}

std::string FileBytes(const std::string& path) {
    Bytes b = OsFile(path, OpenMode::ReadOnly).ReadAll();
    return std::string(b.begin(), b.end());
}

// Field names that are not XML names, and texts with markup, characters
// outside Latin-1 (one of them in Windows-1252) and a control character.
std::unique_ptr<TestTable> AwkwardTable() {
    auto t = MakeTable({{"Nr", TFieldType::ftInteger},
                        {"2. Adresse", TFieldType::ftString, 40},
                        {"Größe", TFieldType::ftString, 40},
                        {"a<b>&c", TFieldType::ftString, 40}});
    AddRow(*t, {1, "Müller & Söhne <AG>", "Ω ≈ 5 €", "日本"});
    AddRow(*t, {2, "Glocke\x07", Variant::Null(), "\"zitiert\" 'so'"});
    return t;
}

TEST(ExportClientCheck, XmlIsWellFormedAndReadsBackTheTexts) {
    if (!Installed("xmllint --version")) GTEST_SKIP() << "xmllint is not installed";
    TempDir dir;
    auto t = AwkwardTable();
    const std::string path = dir.File("t.xml");
    ASSERT_EQ(ExportToFile(*t, path), 2);
    int rc = -1;
    std::string out = RunShell("xmllint --noout '" + path + "' 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "");
    // Outside Latin-1 only references: every byte of the file is one.
    EXPECT_NE(FileBytes(path).find("&#8364;"), std::string::npos);
    EXPECT_NE(FileBytes(path).find("&#26085;&#26412;"), std::string::npos);
    const std::string code =
        "import sys, xml.etree.ElementTree as ET\n"
        "root = ET.parse(sys.argv[1]).getroot()\n"
        "for tr in root.iter('tr'):\n"
        "    print('|'.join(c.tag + '=' + (c.text or '') for c in tr))\n";
    out = RunPython(dir, code, path, &rc);
    ASSERT_EQ(rc, 0) << out;
    EXPECT_EQ(out,
              "th=Nr|th=2. Adresse|th=Größe|th=a<b>&c\n"
              "Nr=1|_2._Adresse=Müller & Söhne <AG>|Größe=Ω ≈ 5 €|a_b__c=日本\n"
              "Nr=2|_2._Adresse=Glocke\uFFFD|Größe=|a_b__c=\"zitiert\" 'so'\n");
    // The file says which field each renamed element stands for.
    EXPECT_NE(FileBytes(path).find("<!-- element _2._Adresse = field \"2. Adresse\" -->"), std::string::npos);
}

TEST(ExportClientCheck, HtmlParsesWithoutErrors) {
    if (!Installed("xmllint --version")) GTEST_SKIP() << "xmllint is not installed";
    TempDir dir;
    auto t = AwkwardTable();
    const std::string path = dir.File("t.htm");
    ASSERT_EQ(ExportToFile(*t, path), 2);
    int rc = -1;
    std::string out = RunShell("xmllint --html --noout '" + path + "' 2>&1", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "");
    // The texts come back from the parsed document, markup characters and
    // "€" too (blanks are written as non-breaking spaces).
    out = RunShell("xmllint --html --xpath 'string(//table)' '" + path + "' 2>&1", &rc);
    const std::string nbsp = "\xC2\xA0";
    for (const std::string& text : {"Müller" + nbsp + "&" + nbsp + "Söhne" + nbsp + "<AG>", "5" + nbsp + "€",
                                    std::string("日本"), std::string("a<b>&c")})
        EXPECT_NE(out.find(text), std::string::npos) << text << " in " << out;
}

std::unique_ptr<TestTable> TypedTable() {
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 30},
                        {"Betrag", TFieldType::ftFloat}, {"Datum", TFieldType::ftDate},
                        {"Ok", TFieldType::ftBoolean}, {"Notiz", TFieldType::ftMemo}});
    AddRow(*t, {1, "Müller", 12.25, Variant::FromDateTime(EncodeDate(2005, 3, 7)), true, "grün und blau"});
    AddRow(*t, {-2, "Bäcker €", -0.5, Variant::FromDateTime(EncodeDate(1999, 12, 31)), false, "x"});
    AddRow(*t, {3, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    return t;
}

TEST(ExportClientCheck, WorksheetAndWorkbookShowTheSameCells) {
    const bool xlrd = Installed("/usr/bin/python3 -c 'import xlrd'");
    const bool openpyxl = Installed("/usr/bin/python3 -c 'import openpyxl'");
    if (!xlrd || !openpyxl) GTEST_SKIP() << "python3-xlrd or python3-openpyxl is not installed";
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    TempDir dir;
    auto t = TypedTable();
    ASSERT_EQ(ExportToFile(*t, dir.File("t.xls")), 3);
    ASSERT_EQ(ExportToSpreadsheet(*t, "", dir.File("t.xlsx")), 3);
    // Both readers print every cell as text: numbers as numbers, the rest
    // as the text the cell holds.
    const std::string cell =
        "def show(v):\n"
        "    if v is None: return ''\n"
        "    if isinstance(v, bool): return str(v)\n"
        "    if isinstance(v, (int, float)): return repr(float(v))\n"
        "    if hasattr(v, 'strftime'): return v.strftime('%d.%m.%Y')\n"
        "    return str(v)\n";
    int rc = -1;
    std::string xls = RunPython(dir,
                                "import sys, xlrd\n" + cell +
                                    "sh = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252').sheet_by_index(0)\n"
                                    "for r in range(sh.nrows):\n"
                                    "    print('|'.join(show(sh.cell_value(r, c)) for c in range(sh.ncols)))\n",
                                dir.File("t.xls"), &rc);
    ASSERT_EQ(rc, 0) << xls;
    std::string xlsx = RunPython(dir,
                                 "import sys, openpyxl\n" + cell +
                                     "sh = openpyxl.load_workbook(sys.argv[1]).worksheets[0]\n"
                                     "for row in sh.iter_rows(values_only=True):\n"
                                     "    print('|'.join(show(v) for v in row))\n",
                                 dir.File("t.xlsx"), &rc);
    ASSERT_EQ(rc, 0) << xlsx;
    EXPECT_EQ(xls,
              "Nr|Name|Betrag|Datum|Ok|Notiz\n"
              "1.0|Müller|12.25|07.03.2005|True|grün und blau\n"
              "-2.0|Bäcker €|-0.5|31.12.1999|False|x\n"
              "3.0||0.0|||\n");
    // The workbook holds real dates and leaves empty cells empty, but for
    // the 0 of an empty date, which must not read as a day.
    EXPECT_EQ(xlsx,
              "Nr|Name|Betrag|Datum|Ok|Notiz\n"
              "1.0|Müller|12.25|07.03.2005|True|grün und blau\n"
              "-2.0|Bäcker €|-0.5|31.12.1999|False|x\n"
              "3.0|||0.0||\n");
}

// Writes the table with the extension's format, then imports the file into
// an empty table of the same fields.
std::vector<std::string> RoundTrip(TDataSet& source, const std::string& path) {
    EXPECT_EQ(ExportToFile(source, path), source.RecordCount());
    auto back = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 30},
                           {"Betrag", TFieldType::ftFloat}, {"Datum", TFieldType::ftDate},
                           {"Ok", TFieldType::ftBoolean}, {"Notiz", TFieldType::ftMemo}});
    EXPECT_EQ(ImportFile(path, *back), source.RecordCount());
    return Dump(*back);
}

TEST(ExportClientCheck, CsvAndTextReadBackToTheSameValues) {
    LogReset log;
    for (const char* name : {"t.csv", "t.txt"}) {
        TempDir dir;
        auto t = TypedTable();
        const std::string path = dir.File(name);
        EXPECT_EQ(RoundTrip(*t, path), Dump(*t)) << name;
        // Windows-1252 on disk: one byte for "ü" and for "€".
        const std::string bytes = FileBytes(path);
        EXPECT_NE(bytes.find("M\xFCller"), std::string::npos) << name;
        EXPECT_NE(bytes.find("B\xE4" "cker \x80"), std::string::npos) << name;
        EXPECT_TRUE(DBLog().Count() == 0) << name;
    }
}

}  // namespace
