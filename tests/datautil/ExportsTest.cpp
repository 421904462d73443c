/*
 * Checks the exporters that turn a dataset into text, HTML, XML, field definitions or record
 * blocks, first as lists of lines and then as files whose extension picks the format. Most tests
 * share one small table with an umlaut, a separator inside a value, nulls and an empty string,
 * since these are the values the formats treat differently. A field map chooses the columns, their
 * order and their headings; a record count of 0 exports the whole table, while a positive count
 * starts at the current record. File tests compare bytes, because the encoding and line ends are
 * part of the result.
 */
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"
#include "platform/DateTime.h"
#include "platform/OsFile.h"
#include "support/FileBytes.h"
#include "util/StartUp.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

// Three records chosen for their edge cases: a memo with a line break, a name containing ";"
// together with null fields, and an empty name. Several tests depend on this order and on the
// third record being the last.
std::unique_ptr<TestTable> People() {
    auto t = MakeTable({{"Nr", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20},
                        {"Betrag", TFieldType::ftCurrency}, {"Notiz", TFieldType::ftMemo}});
    AddRow(*t, {1, "Müller", 12.5, "Zeile 1\r\nZeile 2"});
    AddRow(*t, {2, "A;B", Variant::Null(), Variant::Null()});
    AddRow(*t, {3, "", 3.0, "x"});
    return t;
}

TEST(ExportsText, LinesWithHeadingAndMemoJoined) {
    auto t = People();
    std::vector<std::string> lines{"old"};
    // The list is replaced, so "old" disappears. The result counts records only: 3, although four
    // lines are written.
    EXPECT_EQ(ExportText(*t, lines, "", true, 0, ";"), 3);
    // Memo line breaks become "|" to keep a record on one line. Values are not quoted, so the name
    // A;B followed by two nulls gives "2;A;B;;".
    EXPECT_EQ(lines, (std::vector<std::string>{"Nr;Name;Betrag;Notiz", "1;Müller;12.50;Zeile 1|Zeile 2",
                                               "2;A;B;;", "3;;3.00;x"}));
    EXPECT_FALSE(t->ControlsDisabled());
}

TEST(ExportsText, MapCountAndPosition) {
    auto t = People();
    std::vector<std::string> lines;
    t->First();
    t->Next();
    // With a count of 1 the export begins at the current, second record. The map also sets the
    // column order, so the name comes before the number.
    EXPECT_EQ(ExportText(*t, lines, "Name->Kunde,Nr", false, 1, "\t"), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"A;B\t2"}));
    t->First();
    t->Next();
    EXPECT_EQ(ExportText(*t, lines, "Nr", true, 10, ","), 2);  // stops at the end
    EXPECT_EQ(lines, (std::vector<std::string>{"Nr", "2", "3"}));
    t->Close();
    // A closed dataset yields 0 rather than an error.
    EXPECT_EQ(ExportText(*t, lines, "", true, 0, ","), 0);
}

TEST(ExportsHtml, TableLines) {
    auto t = People();
    std::vector<std::string> lines{"before"};
    t->First();
    // Unlike the text export, the table is appended, so "before" stays in front. The class suffix
    // follows the field type: s for the text column, n for the currency column.
    EXPECT_EQ(ExportHtmlTable(*t, lines, "Name->Kunde,Betrag", 1), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "before",
                         "<table border=\"1\" cellpadding=\"0\" cellspacing=\"0\" bordercolor=\"#C0C0C0\" width=\"100%\">",
                         " <tr>", "  <th class=\"th_s\">Kunde</th>", "  <th class=\"th_n\">Betrag</th>", " </tr>",
                         " <tr>", "  <td class=\"td_s\">M&uuml;ller</td>", "  <td class=\"td_n\">12.50</td>",
                         " </tr>", "</table>"}));
    lines.clear();
    t->Last();
    ExportHtmlTable(*t, lines, "Name", 1);
    // After the table line, three heading lines and a row start, index 5 is the first data cell.
    // An empty value is written as &nbsp; so that the cell is not left without content.
    EXPECT_EQ(lines[5], "  <td class=\"td_s\">&nbsp;</td>");
}

TEST(ExportsHtml, TableIsClosedWhenAnErrorEndsIt) {
    auto t = People();
    // The handler throws as soon as the export moves the cursor, which puts the error in the
    // middle of a table already begun.
    t->AfterScroll = [](TDataSet&) { throw EDatabaseError("Lesefehler"); };
    std::vector<std::string> lines;
    EXPECT_THROW(ExportHtmlTable(*t, lines, "Nr", 0), EDatabaseError);
    // The closing tag must be written before the exception leaves the function, so that the
    // caller's list ends with a closed table.
    EXPECT_EQ(lines.back(), "</table>");
}

TEST(ExportsToFile, HtmlDocumentByUpperCaseExtension) {
    TempDir dir;
    auto t = People();
    t->Name = "tblKunden";
    EXPECT_EQ(ExportToFile(*t, dir.File("out.HTM"), "Nr"), 3);
    std::string text = ReadFileBytes(dir.File("out.HTM"));
    // rfind with position 0 matches only at the very start, so this is a prefix test that leaves
    // the rest of the comment line open.
    EXPECT_EQ(text.rfind("<html>\r\n<!--  / " + AboutVersion + " / ", 0), 0u) << text;
    EXPECT_NE(text.find("<title>Tabelle</title>\r\n<style>\r\n<!--\r\n.td_n {text-align: right}\r\n"), std::string::npos);
    // The heading is the dataset name without its "tbl" prefix: tblKunden becomes Kunden.
    EXPECT_NE(text.find("<h1>Kunden</h1>\r\n<table "), std::string::npos);
    EXPECT_NE(text.find("</table>\r\n<p>"), std::string::npos);
    EXPECT_NE(text.find("</p>\r\n</body>\r\n</html>\r\n"), std::string::npos);
    // Without the prefix nothing is left of this name, so the heading falls back to the file name
    // without its extension, Liste.
    t->Name = "tbl";
    ExportToFile(*t, dir.File("Liste.htm"), "Nr");
    EXPECT_NE(ReadFileBytes(dir.File("Liste.htm")).find("<h1>Liste</h1>"), std::string::npos);
}

TEST(ExportsToFile, TextAndCsvInWindows1252) {
    TempDir dir;
    auto t = People();
    EXPECT_EQ(ExportToFile(*t, dir.File("a.csv"), "Nr,Name", 0), 3);
    // The extension sets the default separator, ";" for csv and a tab for txt. Lines end in CR LF
    // and ü is the single byte FC.
    EXPECT_EQ(ReadFileBytes(dir.File("a.csv")), "Nr;Name\r\n1;M\xFCller\r\n2;A;B\r\n3;\r\n");
    ExportToFile(*t, dir.File("a.txt"), "Nr,Name", 0);
    EXPECT_EQ(ReadFileBytes(dir.File("a.txt")), "Nr\tName\r\n1\tM\xFCller\r\n2\tA;B\r\n3\t\r\n");
    // An explicit separator overrides the default of the extension.
    ExportToFile(*t, dir.File("b.csv"), "Nr,Name", 0, "|");
    EXPECT_EQ(ReadFileBytes(dir.File("b.csv")).substr(0, 9), "Nr|Name\r\n");
    // a.csv already exists as a plain file, so it cannot serve as a directory and opening the path
    // fails.
    EXPECT_THROW(ExportToFile(*t, dir.File("a.csv/x.txt"), "Nr", 0), EInOutError);
}

TEST(ExportsXml, ElementsEscapingAndLatin1) {
    auto t = MakeTable({{"Name", TFieldType::ftString, 20}, {"1 Nr", TFieldType::ftInteger}});
    AddRow(*t, {"a<b & c>", 7});
    std::vector<std::string> lines;
    EXPECT_EQ(ExportXml(*t, lines, "Name->Kunde,1 Nr"), 1);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    EXPECT_EQ(lines[1].rfind("<!--  / ", 0), 0u);
    // Only a field whose name had to be altered gets such a line, which records the original name;
    // the unchanged Name has none, and the total of 13 lines depends on that.
    EXPECT_EQ(lines[2], "<!-- element _1_Nr = field \"1 Nr\" -->");
    EXPECT_EQ(lines[3], " <table>");
    EXPECT_EQ(lines[5], "  <th class=\"th_s\">Kunde</th>");
    EXPECT_EQ(lines[6], "  <th class=\"th_n\">1 Nr</th>");
    // The map changes the heading to Kunde, but the element keeps the source field's name. Markup
    // characters in the value are escaped.
    EXPECT_EQ(lines[9], "  <Name class=\"td_s\">a&lt;b &amp; c&gt;</Name>");
    EXPECT_EQ(lines[10], "  <_1_Nr class=\"td_n\">7</_1_Nr>");
    EXPECT_EQ(lines[11], " </tr>");
    EXPECT_EQ(lines[12], " </table>");
}

TEST(ExportsXml, ElementNames) {
    EXPECT_EQ(XmlElementName("Name"), "Name");
    EXPECT_EQ(XmlElementName("Straße"), "Straße");
    EXPECT_EQ(XmlElementName("Plz-Ort.2"), "Plz-Ort.2");
    // A digit is allowed inside an XML name but not at its start, so an underscore is put in
    // front. The leading blank in " x" below is itself replaced and needs no second underscore.
    EXPECT_EQ(XmlElementName("1Nr"), "_1Nr");
    EXPECT_EQ(XmlElementName("a b/c"), "a_b_c");
    // The colon is replaced because XML reserves it for namespace prefixes.
    EXPECT_EQ(XmlElementName("ns:x"), "ns_x");
    EXPECT_EQ(XmlElementName(" x"), "_x");
    EXPECT_EQ(XmlElementName(""), "_");
}

TEST(ExportsToFile, XmlFileUsesReferencesOutsideLatin1) {
    TempDir dir;
    auto t = MakeTable({{"Name", TFieldType::ftString, 20}});
    AddRow(*t, {"Ä€ž"});
    ExportToFile(*t, dir.File("x.xml"));
    std::string text = ReadFileBytes(dir.File("x.xml"));
    // The file declares ISO-8859-1, which has Ä as byte C4 but neither € nor ž. Those two become
    // decimal references to their code points: U+20AC is 8364 and U+017E is 382.
    EXPECT_NE(text.find("<Name class=\"td_s\">\xC4&#8364;&#382;</Name>"), std::string::npos) << text;
    // The file is well-formed XML for a real parser.
    std::string cmd = "xmllint --noout '" + dir.File("x.xml") + "' 2>/dev/null";
    // The parser check is optional and runs only where xmllint is installed.
    if (std::system("which xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST(ExportsFieldDefinitions, SqlListAndDocument) {
    TClientDataSet ds;
    ds.FieldDefs().Add("Nr", TFieldType::ftAutoInc, 0, true);
    ds.FieldDefs().Add("Name", TFieldType::ftString, 30);
    ds.FieldDefs().Add("Wert", TFieldType::ftFloat).Precision = 3;
    ds.FieldDefs().Add("Zeit", TFieldType::ftDateTime);
    ds.FieldDefs().Add("Bild", TFieldType::ftBlob);
    ds.FieldDefs().Add("Preis", TFieldType::ftCurrency);
    ds.FieldDefs().Add("Text", TFieldType::ftMemo);
    ds.FieldDefs().Add("Klein", TFieldType::ftSmallint);
    ds.FieldDefs().Add("Ja", TFieldType::ftBoolean);
    ds.CreateDataSet();
    std::vector<std::string> lines;
    EXPECT_EQ(FieldDefinitionLines(ds, lines, true), 9);
    // Required fields get NOT NULL, and the last line has no comma. The float shows its set
    // precision 3, the currency field shows 2 without one being set, and Smallint is widened to
    // INTEGER.
    EXPECT_EQ(lines, (std::vector<std::string>{"Nr  AUTOINC NOT NULL,", "Name  CHAR(30),", "Wert  DOUBLE 3,",
                                               "Zeit  TIMESTAMP,", "Bild  LONGVARBINARY,", "Preis  DOUBLE 2,",
                                               "Text  LONGVARCHAR,", "Klein  INTEGER,", "Ja  BOOLEAN"}));
    FieldDefinitionLines(ds, lines, false);
    // The list form gives number, name, type, size.precision and the required flag, where -1 means
    // required and 0 not.
    EXPECT_EQ(lines[0], "1;Nr;AutoInc;0.0;-1");
    EXPECT_EQ(lines[2], "3;Wert;Float;0.3;0");
    FieldDefinitionDocument(ds, lines);
    // Four heading lines plus nine fields make 13.
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Tabelle");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Nr    Name                Typ                 Size                Null");
    // The rule is as wide as the heading: a first column of 6, three columns of 20 and the 4
    // letters of "Null" make 70.
    EXPECT_EQ(lines[3], std::string(70, '-'));
    EXPECT_EQ(lines[4], "1     Nr                  AutoInc             A                   no");
    EXPECT_EQ(lines[5], "2     Name                String              30                  yes");
    EXPECT_EQ(lines[6], "3     Wert                Float               F.3                 yes");
}

TEST(ExportsRecordsAsText, BlocksWrappedValuesAndSingleRecord) {
    auto t = MakeTable({{"Name", TFieldType::ftString, 60}, {"Notiz", TFieldType::ftMemo}});
    AddRow(*t, {"Meier", "eins\r\n" + std::string(25, 'x')});
    AddRow(*t, {"Huber", ""});
    std::vector<std::string> lines;
    EXPECT_EQ(RecordsAsText(*t, lines, "Name->Kunde,Notiz", 24, 0), 2);
    // Labels are padded to 12 and followed by ": ", which takes 14 of the 24 columns and leaves 10
    // for the value. The 25 x therefore wrap into 10, 10 and 5, and continuation lines are
    // indented by 14. Rules stand before, between and after the records.
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(24, '-'), "Kunde       : Meier", "Notiz       : eins",
                                               "              xxxxxxxxxx", "              xxxxxxxxxx",
                                               "              xxxxx", std::string(24, '-'), "Kunde       : Huber",
                                               "Notiz       : ", std::string(24, '-')}));
    t->First();
    // A single record comes without rules, and the list is replaced again.
    EXPECT_EQ(RecordsAsText(*t, lines, "Name", 24, 1), 1);
    EXPECT_EQ(lines, (std::vector<std::string>{"Name        : Meier"}));
    auto empty = MakeTable({{"A", TFieldType::ftInteger}});
    EXPECT_EQ(RecordsAsText(*empty, lines, "", 24, 0), 0);
    EXPECT_TRUE(lines.empty());
}

TEST(ExportsRecordsAsText, PrintRecordsUsesThePrinter) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    auto t = People();
    EXPECT_TRUE(PrintRecords(*t, "Nr,Name", "Kunden"));
    ASSERT_EQ(ui.Printed.size(), 1u);
    bool sawRule = false, sawName = false;
    for (const auto& page : ui.Printed[0].Pages)
        for (const std::string& line : page) {
            // Printed lines carry a left margin of 8 blanks, and the rule is 90 wide. The flags
            // collect over all pages, so the check does not depend on where a page breaks.
            sawRule |= line == std::string(8, ' ') + std::string(90, '-');
            sawName |= line == std::string(8, ' ') + "Name        : Müller";
        }
    EXPECT_TRUE(sawRule);
    EXPECT_TRUE(sawName);
    EXPECT_EQ(ui.Printed[0].FontName.empty(), false);
}

}  // namespace
