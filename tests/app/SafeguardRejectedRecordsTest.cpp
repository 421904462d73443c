// The rejected-records file beside the target: created only with the first
// rejected record, Windows-1252, ";"-separated with a heading, values that
// hold separators or line breaks quoted; fed by the table copy's watcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/core/TRejectedRecords.h"
#include "datautil/TCopyObserver.h"
#include "datautil/DBModState.h"
#include "datautil/TableCopy.h"
#include "platform/TClientDataSet.h"
#include "platform/OsFile.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// Kunden(Nr, Name, Notiz) with the given rows; Name null where empty.
void FillCustomers(TClientDataSet& cds, const std::vector<std::pair<int, std::string>>& rows, bool nameRequired) {
    // The same fields serve as source and as target. With nameRequired false a record without a
    // name can be posted, with true its post fails, which is how the copy test gets its rejected
    // records.
    cds.FieldDefs().Add("Nr", TFieldType::ftInteger);
    cds.FieldDefs().Add("Name", TFieldType::ftString, 40, nameRequired);
    cds.FieldDefs().Add("Notiz", TFieldType::ftMemo);
    cds.CreateDataSet();
    for (const auto& [nr, name] : rows) {
        cds.Append();
        cds.FieldByName("Nr").SetValue(Variant(int64_t(nr)));
        if (!name.empty()) cds.FieldByName("Name").SetValue(Variant(name));
        // The memo holds a line break and double quotes, so each record exercises both the quoting
        // and the doubling of quotes.
        cds.FieldByName("Notiz").SetValue(Variant("Zeile 1\r\nZeile \"2\""));
        cds.Post();
    }
}

TEST(SafeguardRejectedRecords, NoFileUntilTheFirstRecordThenOneLinePerRecord) {
    TempDir dir;
    const std::string target = dir.File("vendaro.ven");
    TRejectedRecords file(target);
    EXPECT_EQ(file.Path(), target + ".abgelehnt.csv");
    EXPECT_FALSE(FileExists(file.Path()));
    EXPECT_EQ(file.Count(), 0);

    TClientDataSet source;
    FillCustomers(source, {{7, "Müller; Söhne"}, {8, ""}}, false);
    source.First();
    // Add takes the values from the record the dataset stands on, so the cursor has to be moved
    // before the next call; the number passed is written as the record's position.
    file.Add("Adresse", 1, "Key violation", source);
    source.Next();
    file.Add("Adresse", 2, "Field 'Name' must have a value", source);
    file.Close();
    EXPECT_EQ(file.Count(), 2);

    // A value is quoted together with its field name: Notiz holds Zeile "2", whose quotes are
    // doubled to ""2"" before the closing quote follows. Nr=7 and Name= need no quotes and stay
    // bare. The bytes FC and F6 are the Windows-1252 umlauts; their escapes end where they should
    // because the letters after them, l and h, are no hex digits.
    const std::string expected =
        "Tabelle;Datensatz;Fehler;Werte\r\n"
        "Adresse;1;Key violation;Nr=7;\"Name=M\xFCller; S\xF6hne\";\"Notiz=Zeile 1\r\nZeile \"\"2\"\"\"\r\n"
        "Adresse;2;Field 'Name' must have a value;Nr=8;Name=;\"Notiz=Zeile 1\r\nZeile \"\"2\"\"\"\r\n";
    EXPECT_EQ(ReadFileBytes(file.Path()), expected);
}

TEST(SafeguardRejectedRecords, AnEarlierRunsFileIsMovedAsideNeverReplaced) {
    TempDir dir;
    const std::string target = dir.File("gehalt.sa");
    const std::string heading = "Tabelle;Datensatz;Fehler;Werte\r\n";
    {
        // The block ends the first run: its object is destroyed before the second one opens the
        // same target name.
        TRejectedRecords first(target);
        first.AddLine("Firma", 3, "Fehler A", {"Nr=1"});
        EXPECT_EQ(first.MovedAside(), "");
    }
    {
        TRejectedRecords second(target);
        // An empty value list adds no separator after the error text, so the line ends as
        // "Kind;9;Fehler B".
        second.AddLine("Kind", 9, "Fehler B", {});
        second.Close();
        // Lines of one run stay in one file, also across a Close.
        second.AddLine("Kind", 10, "Fehler C", {});
        second.Close();
        EXPECT_EQ(second.Count(), 2);
        EXPECT_EQ(second.MovedAside(), dir.File("gehalt.sa.abgelehnt.1.csv"));
        EXPECT_EQ(ReadFileBytes(second.Path()), heading + "Kind;9;Fehler B\r\nKind;10;Fehler C\r\n");
    }
    TRejectedRecords third(target);
    third.AddLine("Lohn", 1, "Fehler D", {});
    third.Close();
    // The name with .1 is already taken by the first run's file, so the second run's file gets .2.
    // The lowest number therefore belongs to the oldest file, as the contents below confirm.
    EXPECT_EQ(third.MovedAside(), dir.File("gehalt.sa.abgelehnt.2.csv"));
    EXPECT_EQ(ReadFileBytes(dir.File("gehalt.sa.abgelehnt.1.csv")), heading + "Firma;3;Fehler A;Nr=1\r\n");
    EXPECT_EQ(ReadFileBytes(dir.File("gehalt.sa.abgelehnt.2.csv")),
              heading + "Kind;9;Fehler B\r\nKind;10;Fehler C\r\n");
    EXPECT_EQ(ReadFileBytes(third.Path()), heading + "Lohn;1;Fehler D\r\n");
}

TEST(SafeguardRejectedRecords, AFullDiskIsAnErrorNotASilentLoss) {
    TempDir dir;
    TRejectedRecords file(dir.File("x.qdr"));
    // The fault hits writes to this one path, so other file work in the test goes on undisturbed.
    SetIoFaultHook([&](IoOp op, const std::string& path) {
        if (op == IoOp::Write && path == file.Path()) throw EInOutError("No space left on device", ENOSPC);
    });
    EXPECT_THROW(file.AddLine("T", 1, "e", {}), EInOutError);
    SetIoFaultHook(nullptr);
    // A record counts once its line is written; the failed one leaves the count at 0.
    EXPECT_EQ(file.Count(), 0);
}

// The copy hands each record whose post fails to the watcher, with its
// position in the source; the file gets exactly those records.
TEST(SafeguardRejectedRecords, TheTableCopyWritesEveryRejectedRecord) {
    TempDir dir;
    TClientDataSet source;
    // The dataset's name becomes the first column of the lines, which the searches below look for
    // as "Kunden;".
    source.Name = "Kunden";
    FillCustomers(source, {{1, "Anna"}, {2, ""}, {3, "Beat"}, {4, ""}}, false);
    TClientDataSet target;
    FillCustomers(target, {}, true);

    TRejectedRecords file(dir.File("neu.qdr"));
    TRejectedRecordsObserver observer(file);
    // The observer is registered globally and lives on this test's stack, so it has to be taken
    // out again before the test ends.
    SetCopyObserver(&observer);
    // The log is shared by the whole process. Clearing it makes entries 0 and 1 belong to the two
    // records rejected here.
    DBLog().Clear();
    const int posted = CopyRecords(source, target, "", 0, "");
    SetCopyObserver(nullptr);
    file.Close();

    EXPECT_EQ(posted, 2);
    EXPECT_EQ(file.Count(), 2);
    EXPECT_EQ(DBLog().Count(), 2);
    const std::string text = ReadFileBytes(file.Path());
    // The leading line break ties the match to the start of a line. The 2 is the position in the
    // source, not the number of the rejection, and the error text must be the one the log
    // received.
    EXPECT_NE(text.find("\r\nKunden;2;" + DBLog().Get(0) + ";Nr=2;Name=;"), std::string::npos) << text;
    EXPECT_NE(text.find("\r\nKunden;4;" + DBLog().Get(1) + ";Nr=4;Name=;"), std::string::npos) << text;
    EXPECT_EQ(text.find("Anna"), std::string::npos);
}

}  // namespace
