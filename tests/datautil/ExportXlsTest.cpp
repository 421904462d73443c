/*
 * Exports small tables to .xls and .xlsx files and checks the result at three levels: raw record
 * bytes, cells as read by Python's xlrd, and XML parts pulled out with unzip. The tests build a
 * table, export it into a temporary directory and read the file back from there. The checks that
 * depend on outside programs first probe for them through a shell helper and skip when they are
 * absent. The spreadsheet test also replaces the user interface with a scripted one, so that
 * progress, cancelling and opening the finished file can be observed.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"
#include "platform/ByteIO.h"
#include "platform/DateTime.h"
#include "platform/OsFile.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

// Returns what the command writes to standard output; standard error is included only if the
// command redirects it. *status receives the raw pclose value, where 0 means success. It is left
// untouched when popen fails, so callers start it at -1 to have that case count as failure too.
std::string RunCommand(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = ::pclose(p);
    if (status) *status = rc;
    return out;
}

// A Python that can import xlrd (the system one first: a user-level Python
// may shadow it without the module); empty when there is none.
std::string PythonWithXlrd() {
    // The exit status of a bare import decides: Python ends with a non-zero status when the module
    // cannot be loaded. rc starts at -1 again for each candidate, so a result from the first
    // cannot leak into the second.
    for (const char* py : {"/usr/bin/python3", "python3"}) {
        int rc = -1;
        RunCommand(std::string(py) + " -c 'import xlrd' 2>/dev/null", &rc);
        if (rc == 0) return py;
    }
    return "";
}

Bytes ReadBytes(const std::string& path) { return OsFile(path, OpenMode::ReadOnly).ReadAll(); }

TEST(ExportXls, RecordBytes) {
    TempDir dir;
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 10}});
    AddRow(*t, {5, "Ä\r\nb"});
    // The return value counts data records without the heading row, hence 1 although two rows are
    // written. "Nr->N" puts the heading N over field Nr.
    EXPECT_EQ(ExportXls(*t, dir.File("a.xls"), "Nr->N,Name"), 1);
    ByteWriter w;
    // Record header: a 16-bit type followed by a 16-bit payload length that leaves out these four
    // header bytes.
    auto rec = [&](uint16_t type, uint16_t len) {
        w.U16(type);
        w.U16(len);
    };
    rec(0x0809, 8);
    w.U16(0), w.U16(0x0010), w.U16(0), w.U16(0);
    rec(0x0042, 2), w.U16(1252);  // texts in Windows-1252
    // A text cell holds row, column, a zero word and the text length, 8 bytes together, and then
    // the text. "N" therefore gives length 8 + 1 = 9 and "Name" 8 + 4 = 12. Row 0 is the heading,
    // so data begins in row 1.
    rec(0x0204, 9), w.U16(0), w.U16(0), w.U16(0), w.U16(1), w.WriteString("N");
    rec(0x0204, 12), w.U16(0), w.U16(1), w.U16(0), w.U16(4), w.WriteString("Name");
    // Number cells have no length word: three words and an 8-byte double make 6 + 8 = 14. The
    // integer 5 is stored as a double as well.
    rec(0x0203, 14), w.U16(1), w.U16(0), w.U16(0), w.Double(5.0);
    // Lengths count converted bytes: the umlaut shrinks from two UTF-8 bytes to one, and CR LF
    // becomes a single LF. Three bytes remain, so the record length is 8 + 3 = 11.
    rec(0x0204, 11), w.U16(1), w.U16(1), w.U16(0), w.U16(3), w.WriteString("\xC4\nb");
    rec(0x000A, 0);
    EXPECT_EQ(ReadBytes(dir.File("a.xls")), w.Take());
}

TEST(ExportXls, LongTextCarriesItsLength) {
    TempDir dir;
    auto t = MakeTable({{"T", TFieldType::ftString, 400}});
    // 300 characters do not fit a one-byte length, so both the record length and the text length
    // must use their full 16 bits.
    AddRow(*t, {std::string(300, 'x')});
    ExportXls(*t, dir.File("b.xls"));
    Bytes b = ReadBytes(dir.File("b.xls"));
    // file start (12) + code page (6) + heading cell (12 + 1), then the data cell
    const uint8_t* cell = b.data() + 12 + 6 + 13;
    EXPECT_EQ(le::get16(cell), 0x0204);
    EXPECT_EQ(le::get16(cell + 2), 8 + 300);
    // Offset 10 skips the 4-byte record header and the three words for row, column and zero.
    EXPECT_EQ(le::get16(cell + 10), 300);
}

TEST(ExportXls, ExtensionChoosesWorksheetAndFailureRaises) {
    TempDir dir;
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}});
    AddRow(*t, {1});
    AddRow(*t, {2});
    // The upper-case extension must still select the worksheet format; the first record type in
    // the file proves which writer ran.
    EXPECT_EQ(ExportToFile(*t, dir.File("c.XLS")), 2);
    EXPECT_EQ(le::get16(ReadBytes(dir.File("c.XLS")).data()), 0x0809);
    // The directory "none" does not exist, so the file cannot be created and the error must reach
    // the caller.
    EXPECT_THROW(ExportXls(*t, dir.File("none/c.xls")), EInOutError);
}

// A real reader opens the file as it comes (no encoding forced on it: the
// file names its code page) and sees the same cells.
TEST(ExportXls, SpreadsheetReaderSeesTheCells) {
    std::string python = PythonWithXlrd();
    if (python.empty()) GTEST_SKIP() << "python3 with xlrd is not installed";
    TempDir dir;
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20},
                        {"Wert", TFieldType::ftFloat}, {"Preis", TFieldType::ftCurrency},
                        {"Datum", TFieldType::ftDate}, {"Ok", TFieldType::ftBoolean}});
    AddRow(*t, {1, "Müller", 2.25, 10.5, Variant::FromDateTime(EncodeDate(2005, 3, 7)), true});
    // Nulls differ by type in the expected output: text, date and boolean cells read back as '',
    // while the float and currency cells read back as 0.0.
    AddRow(*t, {-2, Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null(), Variant::Null()});
    ASSERT_EQ(ExportXls(*t, dir.File("r.xls")), 2);
    std::string script = dir.File("read.py");
    std::string code =
        "import sys, xlrd\n"
        "book = xlrd.open_workbook(sys.argv[1])\n"
        "sh = book.sheet_by_index(0)\n"
        "for r in range(sh.nrows):\n"
        "    print('|'.join(repr(sh.cell_value(r, c)) for c in range(sh.ncols)))\n";
    {
        // The inner block ends the file object's life before Python is started on the script.
        OsFile f(script, OpenMode::Create);
        f.WriteAt(0, code.data(), code.size());
    }
    int rc = -1;
    // Standard error is merged into the output so that a Python traceback appears in the failure
    // message below.
    std::string out = RunCommand(python + " " + script + " " + dir.File("r.xls") + " 2>&1", &rc);
    ASSERT_EQ(rc, 0) << out;
    // Integers come back as 1.0 because number cells hold doubles. Dates and booleans are written
    // as text, which is why they appear in quotes.
    EXPECT_EQ(out,
              "'Nr'|'Name'|'Wert'|'Preis'|'Datum'|'Ok'\n"
              "1.0|'Müller'|2.25|10.5|'07.03.2005'|'True'\n"
              "-2.0|''|0.0|0.0|''|''\n");
}

TEST(ExportXlsSpreadsheet, WorkbookOpenedWithProgressAndCancel) {
    int rc = -1;
    RunCommand("unzip -v >/dev/null 2>&1", &rc);
    if (rc != 0) GTEST_SKIP() << "unzip is not installed";
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    TempDir dir;
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 70},
                        {"Datum", TFieldType::ftDate}, {"Bild", TFieldType::ftBlob}, {"Versteckt", TFieldType::ftInteger}});
    t->FieldByName("Versteckt").Visible = false;
    t->FieldByName("Nr").DisplayLabel = "Nummer";
    // 250 records give two full progress steps of 100 and a shorter last one. The leading zero in
    // the names shows later that "0250" was stored as text, not turned into the number 250.
    for (int i = 1; i <= 250; ++i)
        AddRow(*t, {i, "0" + std::to_string(i), i == 1 ? Variant::FromDateTime(EncodeDate(2005, 3, 7)) : Variant::Null(),
                    Bytes{1, 2}, 9});
    // Moves to the second record, so that the check for Nr = 2 after the export proves the
    // position was restored.
    t->First();
    t->Next();
    std::string path = dir.File("t.xlsx");
    EXPECT_EQ(ExportToSpreadsheet(*t, "*,Name->Kunde", path), 250);
    ASSERT_EQ(ui.Opened, std::vector<std::string>{path});
    EXPECT_FALSE(ui.WaitActive);
    EXPECT_EQ(ui.WaitPositions, (std::vector<int>{100, 200, 250}));
    EXPECT_EQ(t->FieldByName("Nr").AsInteger(), 2);  // back where it was
    EXPECT_FALSE(t->ControlsDisabled());
    // No partial file may remain beside the finished workbook.
    EXPECT_FALSE(FileExists(path + ".part"));

    std::string workbook = RunCommand("unzip -p '" + path + "' xl/workbook.xml");
    EXPECT_NE(workbook.find("name=\"Table\""), std::string::npos) << workbook;
    std::string strings = RunCommand("unzip -p '" + path + "' xl/sharedStrings.xml");
    for (const char* s : {"Nummer", "Name", "Datum", "Kunde", "0250"}) EXPECT_NE(strings.find(s), std::string::npos) << s;
    // "*" takes in only visible fields, so the hidden one must not leave even a heading.
    EXPECT_EQ(strings.find("Versteckt"), std::string::npos);
    std::string styles = RunCommand("unzip -p '" + path + "' xl/styles.xml");
    EXPECT_NE(styles.find("Arial"), std::string::npos);
    EXPECT_NE(styles.find("mm-dd-yyyy"), std::string::npos);
    EXPECT_NE(styles.find("<b/>"), std::string::npos);
    std::string sheet = RunCommand("unzip -p '" + path + "' xl/worksheets/sheet1.xml");
    // Display width + 2, at most 50 (the file adds the format's padding).
    EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width=\"13.7109375\""), std::string::npos) << sheet;
    // The text field is 70 wide; 70 + 2 exceeds the limit, so 50 is used and 0.7109375 is added as
    // padding.
    EXPECT_NE(sheet.find("<col min=\"2\" max=\"2\" width=\"50.7109375\""), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("<v>38418</v>"), std::string::npos) << "07.03.2005 as a date number";

    ui.WaitPositions.clear();
    ui.Opened.clear();
    // Cancels at the first progress step, which comes after 100 records. The export then returns
    // 100 instead of 250, and the shortened workbook is still opened.
    ui.CancelAtWaitStep = 0;
    EXPECT_EQ(ExportToSpreadsheet(*t, "Nr", dir.File("u.xlsx")), 100);
    EXPECT_EQ(ui.Opened.size(), 1u);
    t->Close();
    EXPECT_EQ(ExportToSpreadsheet(*t, "Nr", dir.File("v.xlsx")), 0);
}

}  // namespace
