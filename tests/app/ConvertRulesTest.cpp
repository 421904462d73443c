// The conversion's rules beyond the plain copy: auto-increment values,
// refusals that touch no file, enciphered tables, the payroll journals, the
// figures and the report, the window's handlers and the command.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ConvertFixture.h"
#include "app/core/ConvertCommand.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/file/QdrDatabaseHeaders.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/writer/TTsrTableBuilder.h"

using namespace convert_test;
namespace fs = std::filesystem;

namespace {

const std::vector<int> kOldAddressNumbers = {101, 205, 307};

TTsrColumnSpec Column(const std::string& name, uint8_t type, int size = 0) {
    TTsrColumnSpec c;
    c.Name = name;
    c.TypeCode = type;
    c.Size = size;
    return c;
}

// Replaces kontakt.knt with one table Adresse whose numbers have gaps, plus
// a table the new databases do not know.
void WriteContacts(const std::string& path) {
    fs::remove(path);
    CreateCompoundFile(path);
    TfsCompoundFileIntf cf(path, false, false);
    cf.Open();
    TTsrTableSpec spec;
    spec.TableName = "Adresse";
    spec.Level = 4;
    spec.Columns = {Column("Adrnr", tsrcode::AutoInc), Column("Name", tsrcode::String, 30), Column("Ort", tsrcode::String, 30)};
    std::vector<std::vector<Variant>> rows;
    for (int n : kOldAddressNumbers) rows.push_back({Variant(n), Variant("Name " + std::to_string(n)), Variant("Bern")});
    BuildTable(&cf, spec, rows);
    // Rows the new MwSt table refuses: a second "Z1" (unique index) and a
    // rate left empty (required).
    TTsrTableSpec rates;
    rates.TableName = "MwSt";
    rates.Columns = {Column("MwStC", tsrcode::String, 3), Column("Satz", tsrcode::Float), Column("MwStText", tsrcode::String, 30)};
    BuildTable(&cf, rates,
               {{Variant("Z1"), Variant(7.7), Variant("Normal")},
                {Variant("Z1"), Variant(2.5), Variant("doppelt")},
                {Variant("Z2"), Variant::Null(), Variant("ohne Satz")}});
    TTsrTableSpec extra;
    extra.TableName = "Notizen";
    extra.Columns = {Column("Text", tsrcode::String, 20)};
    BuildTable(&cf, extra, {{Variant("x")}});
    cf.Close();
}

std::vector<int> AddressNumbers(const std::string& file) {
    Rows r = ReadQuader(file, "Adresse");
    std::vector<int> out;
    for (const auto& row : r.Values) out.push_back(row[size_t(r.Field("Adrnr"))].AsInteger());
    return out;
}

SampleOptions Options(const std::string& product, int records = 3) {
    SampleOptions o;
    o.Product = product;
    o.Records = records;
    return o;
}

// A time conversion alone lets the new Adresse table number its records;
// after an orders conversion in the same program run the old numbers are
// carried over in both.
TEST(ConvertRulesAutoInc, GeneratedAloneCarriedAfterAnOrdersConversion) {
    CopyAutoInc = false;
    SampleSet time(Options("kvt"));
    WriteContacts(time.Set("kontakt.knt"));
    {
        Session s;
        s.Convert("kvt", time.Set("mannzeit.kvt"));
        ASSERT_EQ(s.main.LastOutcome(), TRunOutcome::roConverted);
    }
    EXPECT_EQ(AddressNumbers(time.Set("mannzeit.kvt")), (std::vector<int>{1, 2, 3}));

    SampleSet orders(Options("ven"));
    WriteContacts(orders.Set("kontakt.knt"));
    SampleSet time2(Options("rb"));
    WriteContacts(time2.Set("kontakt.knt"));
    Session s;
    s.Convert("ven", orders.Set("vendaro.ven"));
    s.Convert("rb", time2.Set("stundenbuch.rb"));
    EXPECT_EQ(AddressNumbers(orders.Set("vendaro.ven")), kOldAddressNumbers);
    EXPECT_EQ(AddressNumbers(time2.Set("stundenbuch.rb")), kOldAddressNumbers);
}

// A table the new database lacks is listed at the end of the log and in
// the report; the figures line follows every copied table.
TEST(ConvertRulesReport, FiguresNotCopiedTablesAndJson) {
    CopyAutoInc = false;
    SampleSet set(Options("ven"));
    WriteContacts(set.Set("kontakt.knt"));
    RejectedRecorder rejected;
    Session s;
    s.Convert("ven", set.Set("vendaro.ven"));
    const TConversionReport& r = s.main.Report();
    // Each refused record is logged once, between its table's header and
    // figures lines, and reported to the watcher installed before the run.
    auto rates = std::find_if(r.Tables.begin(), r.Tables.end(),
                              [&](const auto& t) { return t.SourceTable == "MwSt" && t.Database == set.Set("kontakt.knt"); });
    ASSERT_NE(rates, r.Tables.end());
    EXPECT_EQ(FiguresLogLine(*rates), "3 Datensätze gelesen, 1 übernommen, 2 Fehler");
    EXPECT_EQ(rejected.Rejected[set.Set("kontakt.knt") + "|MwSt"], (std::set<int>{2, 3}));
    {
        const auto& log = s.main.lLog.Items;
        auto figures = std::find(log.begin(), log.end(), FiguresLogLine(*rates));
        ASSERT_NE(figures, log.end());
        ASSERT_GE(figures - log.begin(), 3);
        EXPECT_EQ(figures[-3], "[" + set.Set("vendaro.ven") + ": MwSt]");
        EXPECT_EQ(figures[-2], rejected.Texts[rejected.Texts.size() - 2]);
        EXPECT_EQ(figures[-1], rejected.Texts.back());
    }
    ASSERT_EQ(r.NotCopied.size(), 1u);
    EXPECT_EQ(r.NotCopied[0].Table, "Notizen");
    EXPECT_EQ(r.NotCopied[0].Database, set.Set("kontakt.knt"));
    const auto& log = s.main.lLog.Items;
    auto tail = std::find(log.begin(), log.end(), "Nicht übernommen, im Ziel fehlt die Tabelle:");
    ASSERT_NE(tail, log.end());
    EXPECT_EQ(tail[1], "  " + set.Set("kontakt.knt") + ": Notizen");

    auto address = std::find_if(r.Tables.begin(), r.Tables.end(), [](const auto& t) { return t.SourceTable == "Adresse"; });
    ASSERT_NE(address, r.Tables.end());
    EXPECT_EQ(address->Read, 3);
    EXPECT_EQ(address->Posted, 3);
    EXPECT_EQ(address->Failed, 0);
    EXPECT_EQ(FiguresLogLine(*address), "3 Datensätze gelesen, 3 übernommen, 0 Fehler");
    EXPECT_NE(std::find(log.begin(), log.end(), FiguresLogLine(*address)), log.end());

    // The two refused records are in the file beside the target, which the
    // final message names.
    const std::string rejectedFile = set.Set("vendaro.ven") + ".abgelehnt.csv";
    EXPECT_EQ(s.MessageTexts(), std::vector<std::string>{"Datenbank konvertiert; abgelehnte Datensätze in: " + rejectedFile});
    const std::string csv = FileBytes(rejectedFile);
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 3) << csv;
    EXPECT_NE(csv.find("MwSt;2;"), std::string::npos) << csv;
    EXPECT_NE(csv.find("MwSt;3;"), std::string::npos) << csv;

    const std::string json = r.ToJson();
    EXPECT_EQ(json.rfind("{\"product\": \"ven\", \"result\": \"ok\"", 0), 0u) << json;
    EXPECT_NE(json.find("{\"database\": \"" + set.Set("kontakt.knt") + "\", \"target\": \"" + set.Set("vendaro.ven") +
                        "\", \"table\": \"Adresse\", \"target_table\": \"Adresse\", \"read\": 3, \"posted\": 3, "
                        "\"failed\": 0, \"seconds\": "),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"not_copied\": [\n  {\"database\": \"" + set.Set("kontakt.knt") + "\", \"table\": \"Notizen\"}],\n \"failed_tables\": []}"),
              std::string::npos)
        << json;
}

// A source that is not a Tessera file is refused before any file is touched;
// so is a second conversion of a converted folder (its main file is a
// Quader DB file now). With the old file put back, the backup name is taken
// and the rename is refused: "Fehler beim Updaten", again touching nothing.
TEST(ConvertRulesRefusals, NothingIsTouched) {
    CopyAutoInc = false;
    {
        TempDir dir;
        const std::string path = dir.File("vendaro.ven");
        { std::ofstream(path) << "not a database"; }
        auto before = Snapshot(dir.Path());
        Session s;
        s.Convert("ven", path);
        EXPECT_EQ(s.MessageTexts(), std::vector<std::string>{"Datenbank kann nicht konvertiert werden"});
        EXPECT_EQ(s.main.LastOutcome(), TRunOutcome::roFailed);
        EXPECT_EQ(Snapshot(dir.Path()), before);
    }
    SampleSet set(Options("kvt"));
    {
        Session first;
        first.Convert("kvt", set.Set("mannzeit.kvt"));
        ASSERT_EQ(first.main.LastOutcome(), TRunOutcome::roConverted);
    }
    auto converted = Snapshot(set.Set());
    {
        Session again;
        again.Convert("kvt", set.Set("mannzeit.kvt"));
        EXPECT_EQ(again.MessageTexts(), std::vector<std::string>{"Datenbank kann nicht konvertiert werden"});
        EXPECT_EQ(Snapshot(set.Set()), converted);
    }

    fs::rename(set.Set("mannzeit.kvt"), set.Set("new.qdr"));
    fs::copy_file(set.Orig("mannzeit.kvt"), set.Set("mannzeit.kvt"));
    auto restored = Snapshot(set.Set());
    Session third;
    third.Convert("kvt", set.Set("mannzeit.kvt"));
    EXPECT_EQ(third.MessageTexts(), std::vector<std::string>{"Fehler beim Updaten"});
    EXPECT_EQ(Snapshot(set.Set()), restored);
}

// A yearly journal whose target exists already is not converted again: that
// run fails with "Fehler beim Updaten: " + path, the file stays as it was,
// the other years are converted, and the end is a warning naming the file.
TEST(ConvertRulesPayroll, ExistingJournalTargetIsRefusedAndNamed) {
    CopyAutoInc = false;
    SampleSet set(Options("sa"));
    const std::string taken = set.Set("gehalt_2004.sa");
    { std::ofstream(taken) << "new work"; }
    Session s;
    s.Convert("sa", set.Set("gehalt.sa"));
    EXPECT_EQ(FileBytes(taken), "new work");
    EXPECT_TRUE(FileExists(set.Set("gehalt_2005a.sa")));
    EXPECT_EQ(s.main.LastOutcome(), TRunOutcome::roConvertedWithErrors);
    EXPECT_EQ(s.MessageTexts(), (std::vector<std::string>{"Fehler beim Updaten: " + taken,
                                                          "Datenbank konvertiert, mit Fehlern: buch_2004.sa"}));
    const auto& log = s.main.lLog.Items;
    EXPECT_NE(std::find(log.begin(), log.end(), "buch_2004.sa: Fehler beim Updaten: " + taken), log.end());
    // The journal list holds every match; the rules skipped two of them.
    EXPECT_EQ(s.main.lFile.Items.size(), 4u);
}

// A payroll database whose table cannot be read (wrong password) is a failed
// run of the set: the copy of the other tables goes on, and the end names the
// database instead of announcing a clean conversion.
TEST(ConvertRulesPayroll, TableLeftOutMakesTheRunFail) {
    CopyAutoInc = false;
    SampleOptions o = Options("sa");
    o.Encrypted = true;
    o.Password = "Geheim-42";
    SampleSet set(o);
    Session s;
    s.dbm.OnTablePassword = [](const std::string&, std::string& pw) {
        pw = "falsch";
        return true;
    };
    s.Convert("sa", set.Set("gehalt.sa"));
    EXPECT_EQ(s.main.LastOutcome(), TRunOutcome::roConvertedWithErrors);
    ASSERT_FALSE(s.MessageTexts().empty());
    const std::string last = s.MessageTexts().back();
    EXPECT_EQ(last.rfind("Datenbank konvertiert, mit Fehlern: ", 0), 0u) << last;
    EXPECT_NE(last.find("gehalt.sa"), std::string::npos) << last;
    EXPECT_FALSE(ReadQuader(set.Set("gehalt.sa"), "Personal").Values.empty());
}

// An enciphered table is read with the password the session supplies; a
// wrong one leaves that table out ("Fehler Tab"), the rest is copied and the
// run ends with the warning that names the table. The
// password appears in no log line and no message.
TEST(ConvertRulesPassword, EncipheredTableWithRightAndWrongPassword) {
    CopyAutoInc = false;
    const std::string password = "Geheim-42";
    for (const std::string& given : {password, std::string("falsch")}) {
        SCOPED_TRACE(given);
        SampleOptions o = Options("kvt");
        o.Encrypted = true;
        o.Password = password;
        SampleSet set(o);
        Session s;
        int asked = 0;
        s.dbm.OnTablePassword = [&](const std::string& table, std::string& pw) {
            EXPECT_EQ(table, "Firma");
            ++asked;
            pw = given;
            return true;
        };
        s.Convert("kvt", set.Set("mannzeit.kvt"));
        EXPECT_EQ(asked, 1);
        Rows firma = ReadTessera(set.Orig("mannzeit.kvt"), "Firma", password);
        if (given == password) {
            EXPECT_EQ(ReadQuader(set.Set("mannzeit.kvt"), "Firma").Values.size(), firma.Values.size());
            EXPECT_EQ(s.MessageTexts(), std::vector<std::string>{"Datenbank konvertiert"});
        } else {
            EXPECT_TRUE(ReadQuader(set.Set("mannzeit.kvt"), "Firma").Values.empty());
            EXPECT_EQ(s.MessageTexts(),
                      (std::vector<std::string>{"Fehler Tab: Firma", "Datenbank konvertiert, mit Fehlern: Firma"}));
            EXPECT_EQ(s.main.LastOutcome(), TRunOutcome::roConvertedWithErrors);
            ASSERT_EQ(s.main.Report().FailedTables.size(), 1u);
            EXPECT_EQ(s.main.Report().FailedTables[0].Table, "Firma");
            EXPECT_EQ(s.main.lLog.Items.back(), "  " + set.Set("mannzeit.kvt.~c1") + ": Firma");
        }
        EXPECT_FALSE(ReadQuader(set.Set("mannzeit.kvt"), "Person").Values.empty());
        for (const std::string& line : s.main.lLog.Items) EXPECT_EQ(line.find(password), std::string::npos);
        for (const std::string& m : s.MessageTexts()) EXPECT_EQ(m.find(password), std::string::npos);
        EXPECT_TRUE(s.dbm.TsrTab1.Password.empty());
    }
}

// The window's handlers: the product rows, the refusal without a product,
// the open dialog's filter and the target beside the source.
TEST(ConvertRulesMainWindow, ProductRowsOpenDialogAndTarget) {
    Session s;
    EXPECT_EQ(s.main.lProg.Items, (std::vector<std::string>{"Vendaro              < 4", "Tolva Faktuno        < 4",
                                                             "Salmerodinex         < 2.5"}));
    s.main.btOpenClick();
    EXPECT_EQ(s.ui.LastMessage(), "Zuerst Programm wählen!");
    struct Row {
        int index;
        std::string code, filter, standard;
    };
    for (const Row& r : {Row{0, "ven", "vendaro.ven|vendaro.ven", "vendaro.ven"},
                         Row{1, "ven", "vendaro.ven|vendaro.ven", "vendaro.ven"},
                         Row{2, "sa", "Gehalt.sa|gehalt.sa", "gehalt.sa"},
                         Row{3, "kvt", "mannzeit.kvt|mannzeit.kvt", "mannzeit.kvt"},
                         Row{4, "rb", "stundenbuch.rb|stundenbuch.rb", "stundenbuch.rb"}}) {
        s.main.lProg.ItemIndex = r.index;
        s.main.lProgClick();
        EXPECT_EQ(s.main.ProductCode, r.code);
        s.ui.OpenPaths.push_back("/daten/firma/alt.dat");
        s.main.btOpenClick();
        EXPECT_EQ(s.ui.DialogRequests.back().Filter, r.filter);
        EXPECT_EQ(s.main.lQuelle.Caption, "/daten/firma/alt.dat");
        EXPECT_EQ(s.main.lZiel.Caption, "/daten/firma/" + r.standard);
    }
    EXPECT_EQ(s.main.lDB.Caption, "");  // row 4 is not in the list
    s.main.lProg.ItemIndex = 5;
    s.main.lProgClick();
    EXPECT_EQ(s.main.ProductCode, "");
    EXPECT_FALSE(s.main.btSave.Enabled);
    EXPECT_FALSE(s.main.tabCreaTabVisible);
    // "Konvertieren" before a file was chosen does nothing.
    s.main.lProg.ItemIndex = 0;
    s.main.lProgClick();
    s.main.lQuelle.Caption = "XX";
    size_t shown = s.ui.Messages.size();
    s.main.btConvertClick();
    EXPECT_EQ(s.ui.Messages.size(), shown);
    EXPECT_EQ(s.main.LastOutcome(), TRunOutcome::roNone);
}

// The hidden connection commands close everything first; a Tessera
// connect fills the table list.
TEST(ConvertRulesMainWindow, ConnectionCommands) {
    SampleSet set(Options("kvt"));
    Session s;
    s.ui.OpenPaths.push_back(set.Set("kontakt.knt"));
    s.main.ConnectTesseraClick();
    EXPECT_EQ(s.ui.DialogRequests.back().Filter, "Tessera (*.tsrd)|*.tsrd|*.*|*.*");
    EXPECT_TRUE(s.dbm.TsrDatabase.Connected());
    EXPECT_EQ(s.main.lTab.Items, std::vector<std::string>{"Adresse"});
    s.main.ConnectQdrClick();  // dialog cancelled: everything closed, nothing opened
    EXPECT_EQ(s.ui.DialogRequests.back().Filter, "Quader DB (*.qdr)|*.qdr|*.*|*.*");
    EXPECT_FALSE(s.dbm.TsrDatabase.Connected());
    EXPECT_FALSE(s.dbm.QdrDatabase.Connected());
    EXPECT_EQ(s.main.lTab.Items, std::vector<std::string>{"Adresse"});
    EXPECT_EQ(s.main.Caption, "Traxel");

    // A Quader DB file left in a commit opens for looking, with a warning.
    const std::string target = set.Set("halb.qdr");
    {
        TQdrDatabase created;
        created.SetDatabaseName("halbfertig");
        created.SetDatabaseFileName(target);
        created.CreateDatabase();
    }
    for (bool flagged : {false, true}) {
        if (flagged) {
            std::fstream f(target, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(qdrfile::kOffFileState);
            f.put(char(qdrfile::kFileStateCommitting));
        }
        const size_t shown = s.ui.Messages.size();
        s.ui.OpenPaths.push_back(target);
        s.main.ConnectQdrClick();
        EXPECT_TRUE(s.dbm.QdrDatabase.Connected());
        ASSERT_EQ(s.ui.Messages.size(), shown + (flagged ? 1 : 0));
        if (flagged) {
            EXPECT_EQ(s.ui.Messages.back().Type, TMsgDlgType::mtWarning);
            EXPECT_NE(s.ui.Messages.back().Text.find("muss repariert werden"), std::string::npos);
        }
        s.main.DisconnectClick();
    }
}

// The command: log lines on one stream, messages on the other, the exit
// status, the report file, and the password read only when a table asks.
TEST(ConvertRulesCommand, ExitStatusStreamsReportAndPassword) {
    CopyAutoInc = false;
    SampleOptions o = Options("rb");
    o.Encrypted = true;
    o.Password = "pw-7";
    SampleSet set(o);
    TConvertRequest request;
    request.Product = "rb";
    request.Source = set.Set("stundenbuch.rb");
    request.ReportPath = set.Set("report.json");
    int reads = 0;
    request.ReadPassword = [&] {
        ++reads;
        return std::string("pw-7");
    };
    std::ostringstream log, messages;
    EXPECT_EQ(RunConvertCommand(request, log, messages), kConvertOk);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(messages.str(), "Informationen: Datenbank konvertiert\n");
    EXPECT_NE(log.str().find("[" + set.Set("stundenbuch.rb") + ": Zeit]\n"), std::string::npos);
    EXPECT_EQ(log.str().find("pw-7"), std::string::npos);
    EXPECT_NE(FileBytes(set.Set("report.json")).find("\"result\": \"ok\""), std::string::npos);

    std::ostringstream log2, messages2;
    EXPECT_EQ(RunConvertCommand(request, log2, messages2), kConvertFailed);
    EXPECT_EQ(messages2.str(), "Fehler: Datenbank kann nicht konvertiert werden\n");
    EXPECT_NE(FileBytes(set.Set("report.json")).find("\"result\": \"failed\""), std::string::npos);
    request.Product = "xyz";
    EXPECT_EQ(RunConvertCommand(request, log2, messages2), kConvertFailed);
}

}  // namespace
