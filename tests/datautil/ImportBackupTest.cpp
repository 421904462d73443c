/*
 * Checks the ways records enter and leave a dataset: text lines, files, the clipboard, copies of a
 * single record, field definitions and whole-table backups. Most tests build a small table, run
 * one call and compare its return value with the rows as Dump prints them. Errors and messages are
 * observed through shared state, so LogReset, and ScopedUi where dialogs or the clipboard are
 * involved, have to be set up before the call under test. The field assignment handler and
 * CopyAutoInc also live outside the tables and influence later calls.
 */
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"
#include "platform/OsFile.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

// Dump prints the fields in this order, so a row reads ID|Name|Vorname|Betrag, with nothing
// between the bars for a null. Generated IDs start at 1001.
std::unique_ptr<TestTable> Persons() {
    return MakeTable({{"ID", TFieldType::ftAutoInc}, {"Name", TFieldType::ftString, 20},
                      {"Vorname", TFieldType::ftString, 20}, {"Betrag", TFieldType::ftFloat}});
}

TEST(ImportBackupLines, ColumnsByFirstLineSkippingUnknownAndEmptyLines) {
    LogReset log;
    auto t = Persons();
    // Four lines follow the headings, but the empty one makes no record, hence 3. The surplus
    // fourth value of Huber is dropped, and Keller, with a single value, leaves Vorname null.
    std::vector<std::string> lines{"Name;Vorname;Gibts", "Meier;Anna;x", "", "Huber;Beat;y;zuviel", "Keller"};
    EXPECT_EQ(ImportLines(lines, *t), 3);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1001|Meier|Anna|", "1002|Huber|Beat|", "1003|Keller||"}));
    EXPECT_TRUE(log.Lines().empty());
}

TEST(ImportBackupLines, MapRenamesByPositionAndArrowsName) {
    LogReset log;
    auto t = Persons();
    std::vector<std::string> lines{"a,b,c", "1,7,Zoe"};
    // items: a->Name, Betrag, (none) — the third column gets no name
    EXPECT_EQ(ImportLines(lines, *t, "x->Name|Betrag"), 1);
    // Items go by position, so the x left of the arrow need not match the heading a. Name gets 1,
    // Betrag gets 7, and Zoe falls away with the third column.
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1001|1||7"}));
    // The separator is now a tab and the headings alone choose the fields, in an order unlike the
    // table's. The comma inside the quotes therefore belongs to the value and is read as the
    // decimal sign: 12,5 becomes 12.5.
    std::vector<std::string> tabbed{"Betrag\tName", "\"12,5\"\tZoe"};
    EXPECT_EQ(ImportLines(tabbed, *t), 1);
    EXPECT_EQ(Dump(*t)[1], "1002|Zoe||12.5");
}

TEST(ImportBackupLines, WithoutPostLeavesOneRecordOpen) {
    LogReset log;
    auto t = Persons();
    // With false as the last argument the import stops at the first data line. The count of 1
    // includes this record although it is not posted; B is not taken over.
    EXPECT_EQ(ImportLines({"Name", "A", "B"}, *t, "", false), 1);
    EXPECT_EQ(t->State(), TDataSetState::dsInsert);
    EXPECT_EQ(t->FieldByName("Name").AsString(), "A");
}

TEST(ImportBackupLines, NothingCountsOrNotWritable) {
    LogReset log;
    auto t = Persons();
    // Neither heading names a field, so the data line yields no record instead of an empty one.
    EXPECT_EQ(ImportLines({"X;Y", "1;2"}, *t), 0);
    EXPECT_EQ(ImportLines({}, *t), 0);
    // A table that cannot be written gives a count of 0, not an exception.
    t->ReadOnly = true;
    EXPECT_EQ(ImportLines({"Name", "A"}, *t), 0);
    EXPECT_EQ(t->RecordCount(), 0);
}

TEST(ImportBackupLines, FailedLinesGoToTheLogVerbatim) {
    LogReset log;
    auto t = Persons();
    // Throwing here makes the post of a single record fail while its neighbours go through.
    t->BeforePost = [](TDataSet& ds) {
        if (ds.FieldByName("Name").AsString() == "Bad") throw EDatabaseError("abgelehnt");
    };
    EXPECT_EQ(ImportLines({"Name;Vorname", "Ok;1", "Bad;2", "Ok;3"}, *t), 2);
    // Each failure leaves two entries, first the error text and then the source line unchanged, so
    // the line can be imported again later.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"abgelehnt", "Bad;2"}));
    EXPECT_EQ(t->RecordCount(), 2);
}

TEST(ImportBackupLines, Windows1252AndUtf8Input) {
    LogReset log;
    TempDir dir;
    auto t = Persons();
    // The byte FC is ü in Windows-1252 but not valid UTF-8, while the second name is UTF-8
    // already. Both arrive alike from one call, so the encoding is not decided once for the whole
    // input.
    EXPECT_EQ(ImportLines({"Name", "M\xFCller", "Müller"}, *t), 2);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1001|Müller||", "1002|Müller||"}));
    {
        // The block destroys f before ImportFile opens the same path.
        OsFile f(dir.File("in.txt"), OpenMode::Create);
        std::string text = "Name;Vorname\r\nG\xE4rtner;J\xF6rg\r\n";
        f.WriteAt(0, text.data(), text.size());
    }
    EXPECT_EQ(ImportFile(dir.File("in.txt"), *t), 1);
    EXPECT_EQ(Dump(*t)[2], "1003|Gärtner|Jörg|");
    // A missing file raises, which keeps it apart from input without records, where the count is
    // 0.
    EXPECT_THROW(ImportFile(dir.File("none.txt"), *t), EInOutError);
}

TEST(ImportBackupClipboard, CopyAndPasteThroughTheUi) {
    LogReset log;
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    auto a = Persons();
    AddRow(*a, {Variant::Null(), "Meier", "Anna", 1.5});
    AddRow(*a, {Variant::Null(), "Huber", "Beat", Variant::Null()});
    EXPECT_EQ(CopyToClipboard(*a, "Name,Vorname,Betrag"), 2);
    // The heading line is not part of the count of 2. Each line ends in CR LF, and the null Betrag
    // of Huber leaves nothing after its last tab.
    EXPECT_EQ(ui.Clipboard, "Name\tVorname\tBetrag\r\nMeier\tAnna\t1.5\r\nHuber\tBeat\t\r\n");
    auto b = Persons();
    EXPECT_EQ(PasteFromClipboard(*b), 2);
    // The copied columns lack ID, so the second table generates its own, again from 1001.
    EXPECT_EQ(Dump(*b), (std::vector<std::string>{"1001|Meier|Anna|1.5", "1002|Huber|Beat|"}));
}

TEST(ImportBackupCopyCurrentRecord, DuplicateSkipsAutoIncAndStaysOpen) {
    LogReset log;
    auto t = Persons();
    AddRow(*t, {Variant::Null(), "Meier", "Anna", 1.5});
    // The result counts assigned fields, not records: Name, Vorname and Betrag. ID is left null
    // and gets its value only with the Post below, which turns it into 1002.
    EXPECT_EQ(DuplicateRecord(*t), 3);
    EXPECT_EQ(t->State(), TDataSetState::dsInsert);
    EXPECT_TRUE(t->FieldByName("ID").IsNull());
    t->Post();
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1001|Meier|Anna|1.5", "1002|Meier|Anna|1.5"}));
    CopyAutoInc = true;  // never applies here
    // The star assigns three fields and the constant makes the fourth. It is applied after the
    // star, so Eva replaces the copied Anna.
    EXPECT_EQ(DuplicateRecord(*t, "*,Vorname=Eva"), 4);  // Vorname is set twice
    EXPECT_EQ(t->FieldByName("Vorname").AsString(), "Eva");
    EXPECT_TRUE(t->FieldByName("ID").IsNull());
    // Discards the open duplicate, so that t is back to its two posted records before it serves as
    // the source.
    t->Cancel();
    auto other = MakeTable({{"Kunde", TFieldType::ftString, 20}});
    t->First();
    // Nix exists in neither table and adds nothing to the count.
    EXPECT_EQ(CopyCurrentRecord(*t, *other, "Name->Kunde,Nix"), 1);
    EXPECT_EQ(other->FieldByName("Kunde").AsString(), "Meier");
    other->Close();
    EXPECT_EQ(CopyCurrentRecord(*t, *other), 0);
}

TEST(ImportBackupCopyFieldDefs, AcrossClassesAutoIncBecomesInteger) {
    auto src = MakeTable({{"ID", TFieldType::ftAutoInc}, {"Preis", TFieldType::ftCurrency}}, "TTsrTable");
    TClientDataSet cds;
    EXPECT_EQ(CopyFieldDefs(*src, cds), 2);
    EXPECT_EQ(cds.FieldDefs()[0].DataType, TFieldType::ftInteger);
    TestTable tsr;
    // The class name decides whether the definitions are converted, so it is set before the copy.
    tsr.Class = "TTsrTable";
    auto cdsSource = MakeTable({{"ID", TFieldType::ftAutoInc}, {"Preis", TFieldType::ftCurrency}});
    EXPECT_EQ(CopyFieldDefs(*cdsSource, tsr), 2);
    // Converting a currency field for this class also fills in its precision of 2 decimals.
    EXPECT_EQ(tsr.FieldDefs()[1].Precision, 2);
    // Same class: the definitions as they are.
    TestTable same;
    EXPECT_EQ(CopyFieldDefs(*cdsSource, same), 2);
    EXPECT_EQ(same.FieldDefs()[0].DataType, TFieldType::ftAutoInc);
}

TEST(ImportBackupTable, SavesAndRestores) {
    LogReset log;
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    TempDir dir;
    auto src = MakeTable({{"ID", TFieldType::ftAutoInc}, {"Name", TFieldType::ftString, 20}}, "TTsrTable");
    AddRow(*src, {Variant::Null(), "Meier"});
    AddRow(*src, {Variant::Null(), "Huber"});
    std::string file = dir.File("backup.cds");
    EXPECT_TRUE(BackupTable(*src, nullptr, file, true));
    EXPECT_EQ(ui.LastMessage(), "Backup erstellt: " + file);

    TClientDataSet check;
    check.LoadFromFile(file);
    // ID is a plain integer in the backup, so 1001 and 1002 are kept as stored values and not
    // generated anew on loading.
    EXPECT_EQ(check.FieldDefs()[0].DataType, TFieldType::ftInteger);
    EXPECT_EQ(Dump(check), (std::vector<std::string>{"1001|Meier", "1002|Huber"}));

    TClientDataSet kept;
    EXPECT_TRUE(BackupTable(*src, &kept, "", false));
    EXPECT_EQ(kept.RecordCount(), 2);

    auto target = MakeTable({{"ID", TFieldType::ftInteger}, {"Name", TFieldType::ftString, 20}});
    EXPECT_EQ(RestoreTable(file, *target), 2);
    EXPECT_EQ(Dump(*target), (std::vector<std::string>{"1001|Meier", "1002|Huber"}));
    // The result -1 means that nothing was restored, as distinct from 0 records.
    EXPECT_EQ(RestoreTable(dir.File("missing.cds"), *target), -1);

    std::string seenMap;
    // The handler runs after the backup is loaded, since it can already count 2 records, and
    // before the rows are copied. It may replace the map, and its return value decides whether the
    // restore goes on.
    SetFieldAssignmentHandler([&](TDataSet& loaded, TDataSet&, std::string& map) {
        seenMap = std::to_string(loaded.RecordCount());
        map = "Name";
        return true;
    });
    EXPECT_EQ(RestoreTable(file, *target), 2);
    EXPECT_EQ(seenMap, "2");
    // The map now holds only Name, so the two added rows have no ID. Index 3 is the second of
    // them, after the two rows of the first restore.
    EXPECT_EQ(Dump(*target)[3], "|Huber");
    SetFieldAssignmentHandler([](TDataSet&, TDataSet&, std::string&) { return false; });
    EXPECT_EQ(RestoreTable(file, *target), -1);
    // The handler is kept outside this test and would be called by later restores. The first one
    // also refers to the local seenMap and must not outlive it.
    SetFieldAssignmentHandler(nullptr);
    EXPECT_EQ(target->RecordCount(), 4);
}

TEST(ImportBackupTable, ErrorsAreShown) {
    LogReset log;
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    TempDir dir;
    auto src = MakeTable({{"Name", TFieldType::ftString, 20}});
    // The folder does not exist, so the file cannot be created; the failure comes back as false
    // plus an error box, not as an exception.
    std::string file = dir.File("no/such/folder/b.cds");
    EXPECT_FALSE(BackupTable(*src, nullptr, file, true));
    EXPECT_EQ(ui.LastMessage(), "Fehler Backup: " + file);
    EXPECT_EQ(ui.Messages.back().Type, TMsgDlgType::mtError);
    src->Close();
    EXPECT_FALSE(BackupTable(*src, nullptr, file));
    // A damaged backup file is refused with an error, not read.
    {
        OsFile f(dir.File("bad.cds"), OpenMode::Create);
        f.WriteAt(0, "garbage", 7);
    }
    auto target = MakeTable({{"Name", TFieldType::ftString, 20}});
    // Unlike a missing file, which gives -1, unreadable content raises.
    EXPECT_THROW(RestoreTable(dir.File("bad.cds"), *target), Exception);
}

}  // namespace
