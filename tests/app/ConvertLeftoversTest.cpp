// What an interrupted run leaves behind must not stop or spoil the next
// one: working copies (".~tmp") are the program's own and are replaced, and
// an earlier rejects file is moved aside, never continued or replaced.
// Enciphered tables converted through the window ask for their password in
// a masked input box.
#include <gtest/gtest.h>

#include "app/core/PreflightCheck.h"
#include "app/core/TRejectedRecords.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "app/ConvertFixture.h"

using namespace traxel;
using namespace convert_test;

namespace {

void WriteText(const std::string& path, const std::string& text) {
    OsFile f(path, OpenMode::CreateNew);
    f.WriteAt(0, text.data(), text.size());
}

SampleOptions Small(const std::string& product) {
    SampleOptions o;
    o.Product = product;
    o.Records = 12;
    return o;
}

}  // namespace

TEST(ConvertLeftovers, WorkingCopiesOfAnInterruptedRunAreReplaced) {
    CopyAutoInc = false;
    SampleSet set(Small("kvt"));
    const std::string main = set.Set("mannzeit.kvt");
    // An earlier run stopped after the rename, with both working copies
    // still there (one of them with a lock file of the engine).
    WriteText(main + ".~c1.~tmp", "Rest eines abgebrochenen Laufs");
    WriteText(set.Set("kontakt.knt.~tmp"), "Rest");
    const TPreflightReport check = PreflightCheck("kvt", main);
    EXPECT_TRUE(check.Problems.empty()) << check.Problems.front();

    Session s;
    s.Convert("kvt", main);
    EXPECT_EQ(s.MessageTexts(), std::vector<std::string>{"Datenbank konvertiert"});
    EXPECT_FALSE(FileExists(main + ".~c1.~tmp"));
    EXPECT_FALSE(FileExists(set.Set("kontakt.knt.~tmp")));
    const Rows before = ReadTessera(set.Orig("mannzeit.kvt"), "Person");
    EXPECT_EQ(ReadQuader(main, "Person").Values.size(), before.Values.size());
}

TEST(ConvertLeftovers, AnEarlierRejectsFileIsMovedAsideAndTheNewOneStartsWithItsHeading) {
    TempDir dir;
    const std::string target = dir.File("mannzeit.kvt");
    const std::string file = target + ".abgelehnt.csv";
    WriteText(file, "alter Lauf\r\n");
    WriteText(target + ".abgelehnt.1.csv", "noch älterer Lauf\r\n");
    {
        TRejectedRecords rejects(target);
        rejects.AddLine("Person", 3, "zu lang", {"Name=X"});
        rejects.Close();
        rejects.AddLine("Person", 4, "doppelt", {"Name=Y"});  // the same run goes on in its own file
        EXPECT_EQ(rejects.MovedAside(), target + ".abgelehnt.2.csv");
    }
    EXPECT_EQ(FileBytes(target + ".abgelehnt.1.csv"), "noch älterer Lauf\r\n");
    EXPECT_EQ(FileBytes(target + ".abgelehnt.2.csv"), "alter Lauf\r\n");
    EXPECT_EQ(FileBytes(file), "Tabelle;Datensatz;Fehler;Werte\r\nPerson;3;zu lang;Name=X\r\nPerson;4;doppelt;Name=Y\r\n");
    {
        // A later run moves this run's file aside in turn.
        TRejectedRecords next(target);
        next.AddLine("Firma", 1, "leer", {});
        EXPECT_EQ(next.MovedAside(), target + ".abgelehnt.3.csv");
    }
    EXPECT_EQ(FileBytes(file), "Tabelle;Datensatz;Fehler;Werte\r\nFirma;1;leer\r\n");
}

TEST(ConvertLeftovers, TheWindowAsksForATablePasswordInAMaskedBoxOncePerTable) {
    CopyAutoInc = false;
    const std::string password = "Geheim-42";
    for (bool answer : {true, false}) {
        SCOPED_TRACE(answer ? "answered" : "cancelled");
        SampleOptions o = Small("kvt");
        o.Encrypted = true;
        o.Password = password;
        SampleSet set(o);
        Session s;  // the window as created at start-up: no password source of its own
        if (answer) s.ui.Inputs.push_back(password);
        s.Convert("kvt", set.Set("mannzeit.kvt"));
        ASSERT_EQ(s.ui.PasswordPrompts.size(), 1u);
        EXPECT_NE(s.ui.PasswordPrompts[0].find("Firma"), std::string::npos) << s.ui.PasswordPrompts[0];
        const Rows firma = ReadTessera(set.Orig("mannzeit.kvt"), "Firma", password);
        if (answer) {
            EXPECT_EQ(ReadQuader(set.Set("mannzeit.kvt"), "Firma").Values.size(), firma.Values.size());
            EXPECT_EQ(s.MessageTexts(), std::vector<std::string>{"Datenbank konvertiert"});
        } else {
            EXPECT_TRUE(ReadQuader(set.Set("mannzeit.kvt"), "Firma").Values.empty());
            EXPECT_EQ(s.MessageTexts(),
                      (std::vector<std::string>{"Fehler Tab: Firma", "Datenbank konvertiert, mit Fehlern: Firma"}));
        }
        for (const std::string& line : s.main.lLog.Items) EXPECT_EQ(line.find(password), std::string::npos);
    }
}
