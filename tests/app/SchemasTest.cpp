// The schema scripts of the three product families, written as the program
// carries them (DROP TABLE and CREATE TABLE per table, two-blank indent,
// brackets and quotes around names): their text layout, and run against the
// engine's in-memory SQL target and a new database file they must produce
// exactly the tables, columns, types, defaults, NOT NULL columns, keys and
// indexes listed beside them, and run again on the same database.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/core/Schemas.h"
#include "platform/ByteIO.h"
#include "platform/DateTime.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrDatabaseSQLTarget.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/sql/TQdrSQLProcessor.h"
#include "qdr/sql/TQdrCatalogSQLTarget.h"
#include "qdr/sql/MemorySQLTarget.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {


// getline drops the line break but keeps empty lines, on which the layout check relies to find the
// gaps between blocks. A break at the very end adds no extra line: "a\n\nb\n" gives a, an empty
// line and b.
std::vector<std::string> Lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Checks the layout every script shares: DROP + CREATE per block, blank
// line between blocks, column lines ending in ",", the last column line
// before keys and every key line but the last ending in ", ", and the
// closing INSERT into Version.
void CheckLayout(const std::string& script, int tables) {
    // Index i always stands at the start of a block. The ASSERT macros return from this function
    // alone, which is why it must be void; the calling test then goes on with the next script.
    auto lines = Lines(script);
    int blocks = 0;
    size_t i = 0;
    while (i < lines.size() && lines[i].rfind("DROP TABLE ", 0) == 0) {
        ++blocks;
        // "DROP TABLE " has 11 characters and the semicolon is one more, hence 12. For "DROP TABLE
        // Kat;" with 15 characters, 3 are taken from position 11, giving Kat. Quotes around a name
        // are kept, so the CREATE line must quote it in the same way.
        std::string table = lines[i].substr(11, lines[i].size() - 12);
        EXPECT_EQ(lines[i].back(), ';');
        ASSERT_LT(i + 1, lines.size());
        EXPECT_EQ(lines[i + 1], "CREATE TABLE " + table + " (");
        size_t j = i + 2;
        std::vector<std::string> body;
        while (j < lines.size() && lines[j] != ");") body.push_back(lines[j++]);
        // The search for ");" can also end by running out of lines; that means an unclosed table,
        // and the index would be invalid below.
        ASSERT_LT(j, lines.size());
        // The size of the body stands for "no key line", so a table without keys never reaches the
        // key branch of the separator rule.
        size_t firstKey = body.size();
        for (size_t k = 0; k < body.size(); ++k) {
            EXPECT_EQ(body[k].rfind("  ", 0), 0u) << body[k];
            const std::string& t = body[k];
            if (t.find("  PRIMARY KEY ") == 0 || t.find("  INDEX ") == 0 || t.find("  UNIQUE INDEX ") == 0)
                firstKey = std::min(firstKey, k);
        }
        for (size_t k = 0; k < body.size(); ++k) {
            bool last = k + 1 == body.size();
            std::string end = last ? "" : (k + 1 >= firstKey ? ", " : ",");
            if (last) {
                EXPECT_NE(body[k].back(), ',') << body[k];
                EXPECT_NE(body[k].back(), ' ') << body[k];
            } else {
                // Compares the exact tail, so a column line with a stray blank after its comma
                // fails, and so does a key line without that blank.
                EXPECT_EQ(body[k].substr(body[k].size() - end.size()), end) << body[k];
            }
        }
        // Steps over the ");" line. A blank line is required after the last block as well, because
        // the INSERT is separated in the same way.
        i = j + 1;
        ASSERT_LT(i, lines.size());
        EXPECT_EQ(lines[i], "");
        ++i;
    }
    EXPECT_EQ(blocks, tables);
    // Exactly one line may remain. A block that does not start with DROP TABLE ends the loop early
    // and is caught here and by the block count.
    ASSERT_EQ(i + 1, lines.size());
    EXPECT_EQ(lines[i].rfind("INSERT INTO Version ", 0), 0u);
}

// The numbers equal the lengths of the expected table lists further down; a table added to a
// script needs both changed.
TEST(Schemas, LayoutOfAllThreeScripts) {
    CheckLayout(CreaVenScript(), 12);
    CheckLayout(CreaKVTScript(), 10);
    CheckLayout(CreaSAScript(), 15);
}

TEST(Schemas, QuotingRulesPerProduct) {
    const std::string& ven = CreaVenScript();
    // The search texts include the line breaks and the indent, so they match a whole column line
    // and cannot be satisfied by part of a longer name or type.
    EXPECT_NE(ven.find("\n  ArtikelNr VARCHAR(16),\n"), std::string::npos);  // Artikel bare
    EXPECT_NE(ven.find("\n  [ungültig] LOGICAL,\n"), std::string::npos);
    EXPECT_NE(ven.find("\n  [Font] VARCHAR(20) DEFAULT 'Arial',\n"), std::string::npos);
    EXPECT_NE(ven.find("INSERT INTO Version (ID, Bez, Nr, 'Date') values (1, 'Ven_Conv', 4, NULL);"), std::string::npos);
    const std::string& kvt = CreaKVTScript();
    EXPECT_NE(kvt.find("\n  [Anstellung] FLOAT DEFAULT 100 NOT NULL,\n"), std::string::npos);
    EXPECT_NE(kvt.find("INSERT INTO Version (ID, Bez, Nr) values (1, 'KVT-Conv',3);"), std::string::npos);
    const std::string& sa = CreaSAScript();
    EXPECT_NE(sa.find("DROP TABLE 'User';\nCREATE TABLE 'User' (\n"), std::string::npos);
    EXPECT_NE(sa.find("\n  INDEX 'User' ("), std::string::npos);
    // There is no comma because Value is the last column of Ini and that table has no keys.
    EXPECT_NE(sa.find("\n  'Value' VARCHAR(255)\n"), std::string::npos);
    EXPECT_NE(sa.find("\n  'Date' DATETIME DEFAULT now,\n"), std::string::npos);
    EXPECT_NE(sa.find("\n  [AHV-Nr] VARCHAR(20),\n"), std::string::npos);
    EXPECT_NE(sa.find("\n  Nr AUTOINC,\n"), std::string::npos);  // Anstellung bare
    EXPECT_NE(sa.find("INSERT INTO Version (ID, Bez, Nr, 'Date') values (1, 'SA', 2.8, now);"), std::string::npos);
}


using test::MemorySQLTarget;
using test::MemTable;

// One table as the product's table list describes it: columns as
// "Name TYPE[(n)] [DEFAULT v] [NOT NULL]" joined by ", ", keys as
// "KIND name (columns [NOCASE])" joined by "; ".
struct ExpectedTable {
    // Compared with the stored name as plain text, without the quotes or brackets the script may
    // put around it.
    const char* Name;
    // Must equal the output of DescribeColumns character by character, including the ", " between
    // columns and DEFAULT before NOT NULL.
    const char* Columns;
    // Must equal the output of DescribeKeys in the same way. An empty text claims that the table
    // has no key and no index, as for Kat.
    const char* Keys;
};

// The product scripts exactly as the program runs them.
const char* const kCreaVen = CreaVenScript().c_str();

// Points into the string that the script function refers to, so it is valid as long as that string
// lives unchanged.
const char* const kCreaKVT = CreaKVTScript().c_str();

const char* const kCreaSA = CreaSAScript().c_str();

// The order matters: it is compared with the order in which the database lists its tables, which
// follows the script. The first entry also has a role in the second-run test, which inserts the
// value 1 into its first column.
const std::vector<ExpectedTable> kCreaVenTables = {
    {"Artikel",
     "ArtikelNr VARCHAR(16), ArtikelGruppe VARCHAR(12), Bezeichnung VARCHAR(50), MwstC VARCHAR(3), Feld1 VARCHAR(30), Feld2 VARCHAR(30), Feld3 VARCHAR(30), Einkauf FLOAT, Preis FLOAT, Einheit VARCHAR(6), Lieferant INTEGER, AdrNr INTEGER, Bemerkung MEMO",
     "INDEX Artikel (ArtikelNr NOCASE)"},
    {"Adresse",
     "Adrnr AUTOINC, Anrede VARCHAR(20), Firma VARCHAR(60), Name VARCHAR(30), Vorname VARCHAR(30), Zusatz VARCHAR(30), Strasse VARCHAR(30), PLZ VARCHAR(5), Ort VARCHAR(30), Land VARCHAR(20), Sprache VARCHAR(3), Code VARCHAR(6), Status VARCHAR(3), ungültig LOGICAL, Privat LOGICAL, Referenz LOGICAL, Interessent LOGICAL, Kunde LOGICAL, Lieferant LOGICAL, Sel LOGICAL, TelefonP VARCHAR(20), TelefonG VARCHAR(20), Mobile VARCHAR(20), Fax VARCHAR(20), EMail VARCHAR(50), URL VARCHAR(50), UST VARCHAR(30), Datum DATETIME, Kontakt DATETIME, Geburtsdat DATETIME, Bemerkung VARCHAR(255), Notizen MEMO, Bild BLOB",
     "PRIMARY KEY Adresse (Adrnr); INDEX AdrName (Name NOCASE, Vorname NOCASE); INDEX AdrFirma (Firma NOCASE, Name NOCASE)"},
    {"Kat",
     "ID VARCHAR(3) NOT NULL, Titel VARCHAR(20) NOT NULL, Bezeichnung VARCHAR(20), Layout VARCHAR(3)",
     ""},
    {"Kontxt",
     "ID VARCHAR(3) NOT NULL, Bezeichnung VARCHAR(20) NOT NULL, Text MEMO",
     "INDEX Kontxt (ID)"},
    {"MwSt",
     "MwStC VARCHAR(3) NOT NULL, Satz FLOAT NOT NULL, MwStText VARCHAR(30) NOT NULL",
     "UNIQUE INDEX MwSt (MwStC)"},
    {"Version",
     "ID INTEGER DEFAULT 0, Bez VARCHAR(20), Nr FLOAT DEFAULT 0, Date DATE",
     ""},
    {"Waehrung",
     "Waehr VARCHAR(3) NOT NULL, Bezeichnung VARCHAR(25), Kurs FLOAT NOT NULL, Einheit INTEGER",
     ""},
    {"Firma",
     "ID INTEGER, Name VARCHAR(30), PLZ VARCHAR(6), Ort VARCHAR(30), Waehrung VARCHAR(6), Rund05 LOGICAL, MwStArt INTEGER DEFAULT 0, Beleg INTEGER, Font VARCHAR(20) DEFAULT 'Arial', Briefkopf FORMATTEDMEMO, Logo GRAPHIC, FussL MEMO, FussC MEMO, FussR MEMO, Param MEMO, Notiz MEMO",
     ""},
    {"VenPos",
     "VendNr INTEGER NOT NULL, PosNr AUTOINC, SortNr INTEGER, PosC VARCHAR(2), Menge FLOAT, Einheit VARCHAR(6), ArtikelNr VARCHAR(16), Bezeichnung VARCHAR(50), MwStC VARCHAR(3), Feld1 VARCHAR(30), Feld2 VARCHAR(30), Feld3 VARCHAR(30), Preis FLOAT, Rabatt FLOAT, Total FLOAT, Text MEMO",
     "INDEX VenPos (VendNr, PosC, SortNr, PosNr)"},
    {"Vendaro",
     "VendNr AUTOINC, VendZNr VARCHAR(20), Rechnung INTEGER, Art INTEGER, Kat VARCHAR(3), VendC VARCHAR(2), Report VARCHAR(3), Kontxt1 VARCHAR(3), Kontxt2 VARCHAR(3), Titel VARCHAR(30), AdrNr INTEGER, Anrede VARCHAR(50), Firma VARCHAR(50), Name VARCHAR(50), Vorname VARCHAR(50), Zusatz VARCHAR(50), Strasse VARCHAR(50), Land VARCHAR(50), PLZ VARCHAR(50), Ort VARCHAR(50), Datum DATETIME, Dat1 DATETIME, Dat2 DATETIME, Dat3 DATETIME, DatFaellig DATETIME, DatErl DATETIME, DatDruck DATETIME, DatLMut DATETIME, Netto FLOAT, BetrMwst FLOAT, Brutto FLOAT, Zuschlag FLOAT, Total FLOAT, MwStC VARCHAR(3), MwStSatz FLOAT, MwStArt INTEGER, Waehrung VARCHAR(3), BetrBez FLOAT, Erledigt LOGICAL, Status VARCHAR(3), URef VARCHAR(12), IRef VARCHAR(12), Text MEMO, Bemerkung MEMO, Lieferc VARCHAR(20), Wiederholung VARCHAR(20), Teillieferung VARCHAR(20)",
     "INDEX Vendaro (VendNr); INDEX Name (Name NOCASE, Vorname NOCASE, VendNr)"},
    {"Titel",
     "Text VARCHAR(30)",
     "INDEX Titel (Text NOCASE)"},
    {"Status",
     "Id VARCHAR(3), Text VARCHAR(30)",
     "PRIMARY KEY Status (Id NOCASE)"},
};

// Names appear here without brackets, while the script writes for instance [Anstellung]. Defaults
// are listed as the definitions return them, so the 100 of Anstellung carries no decimals although
// the column is a FLOAT.
const std::vector<ExpectedTable> kCreaKVTTables = {
    {"Status",
     "Nr INTEGER NOT NULL, Bezeichnung VARCHAR(20)",
     "PRIMARY KEY Status (Nr)"},
    {"Solltag",
     "Datum DATE NOT NULL, Sollzeit FLOAT DEFAULT 0 NOT NULL, Bezeichnung VARCHAR(30), Z2 LOGICAL",
     "INDEX Solltag (Datum)"},
    {"Version",
     "ID INTEGER DEFAULT 0, Bez VARCHAR(20), Nr FLOAT DEFAULT 0",
     "PRIMARY KEY Version (ID)"},
    {"Projekt",
     "Name VARCHAR(20) NOT NULL, Bezeichnung VARCHAR(255), Leiter VARCHAR(20), Inaktiv LOGICAL, Sollzeit FLOAT DEFAULT 0, Sollbetrag FLOAT DEFAULT 0",
     "PRIMARY KEY Projekt (Name NOCASE)"},
    {"Sollzeit",
     "Person VARCHAR(20), Von DATE, Bis DATE, Sollzeit FLOAT DEFAULT 0 NOT NULL, Anstellung FLOAT DEFAULT 100 NOT NULL, Ferien INTEGER DEFAULT 0 NOT NULL, Tag VARCHAR(10), Flag VARCHAR(1)",
     "INDEX Sollzeit (Person NOCASE, Von)"},
    {"Tat",
     "Name VARCHAR(20) NOT NULL, Bezeichnung VARCHAR(255), Flag VARCHAR(10)",
     "PRIMARY KEY Tat (Name NOCASE)"},
    {"Adresse",
     "Adrnr AUTOINC, Anrede VARCHAR(20), Firma VARCHAR(60), Name VARCHAR(30), Vorname VARCHAR(30), Zusatz VARCHAR(30), Strasse VARCHAR(30), PLZ VARCHAR(5), Ort VARCHAR(30), Land VARCHAR(20), Sprache VARCHAR(3), Code VARCHAR(6), Status VARCHAR(3), ungültig LOGICAL, Privat LOGICAL, Referenz LOGICAL, Interessent LOGICAL, Kunde LOGICAL, Lieferant LOGICAL, Sel LOGICAL, TelefonP VARCHAR(20), TelefonG VARCHAR(20), Mobile VARCHAR(20), Fax VARCHAR(20), EMail VARCHAR(50), URL VARCHAR(50), UST VARCHAR(30), Datum DATETIME, Kontakt DATETIME, Geburtsdat DATETIME, Bemerkung VARCHAR(255), Notizen MEMO, Bild BLOB",
     "PRIMARY KEY Adresse (Adrnr); INDEX AdrName (Name NOCASE, Vorname NOCASE); INDEX AdrFirma (Firma NOCASE, Name NOCASE)"},
    {"Zeit",
     "DatZeit FLOAT NOT NULL, Datum DATE NOT NULL, Start FLOAT DEFAULT 0, End FLOAT DEFAULT 0, Korr FLOAT DEFAULT 0, Zeit FLOAT DEFAULT 0, Betrag FLOAT DEFAULT 0, Person VARCHAR(20), Projekt VARCHAR(20), Tat VARCHAR(20), Kunde VARCHAR(30), Status INTEGER DEFAULT 0, Flag VARCHAR(10), Art VARCHAR(2), Bezeichnung VARCHAR(255), Text MEMO",
     "INDEX Zeit (DatZeit)"},
    {"Firma",
     "Name VARCHAR(30), Bezeichnung VARCHAR(30), Waehrung VARCHAR(3), Beleg INTEGER, Pw VARCHAR(20), Version FLOAT DEFAULT 0 NOT NULL, Acc VARCHAR(60), DatSperr DATE, Ferien VARCHAR(20), Z1 FLOAT DEFAULT 0, Z1Von FLOAT DEFAULT 0, Z1Bis FLOAT DEFAULT 0, Z2 FLOAT DEFAULT 0, Z2Tag VARCHAR(7), AdrKunde INTEGER, AdrOffice LOGICAL, Notiz MEMO, Logo BLOB, Kopfzeile BLOB",
     ""},
    {"Person",
     "Uid VARCHAR(20) NOT NULL, Pw VARCHAR(20), Acc VARCHAR(60), Admin LOGICAL, Ansatz FLOAT DEFAULT 0 NOT NULL, PersNr VARCHAR(20), Abteilung VARCHAR(30), Funktion VARCHAR(30), Name VARCHAR(30), Vorname VARCHAR(30), Beruf VARCHAR(30), Strasse VARCHAR(30), PLZ VARCHAR(6), Ort VARCHAR(30), Land VARCHAR(30), GebDat DATE, Geschlecht VARCHAR(1), TelG VARCHAR(20), TelP VARCHAR(20), Mobile VARCHAR(20), EMail VARCHAR(50), Eintritt DATE, Austritt DATE, Notiz MEMO, Bild BLOB",
     "PRIMARY KEY Person (Uid NOCASE)"},
};

// Keys are listed in the order of the index definitions, not by kind: Personal has its name index
// before the primary key. Names with a hyphen, such as AHV-Nr, stand here without brackets too.
const std::vector<ExpectedTable> kCreaSATables = {
    {"Anstellung",
     "Nr AUTOINC, PersNr INTEGER, Eintritt DATE, Austritt DATE, Bemerkung VARCHAR(255)",
     "INDEX Anstellung (PersNr, Nr)"},
    {"Ini",
     "Name VARCHAR(30), Value VARCHAR(255)",
     ""},
    {"Ausweis",
     "ID AUTOINC, LaufNr INTEGER DEFAULT 0, Datum DATE, PersNr INTEGER DEFAULT 0 NOT NULL, AHV-Nr VARCHAR(20), Abteilung VARCHAR(20), ArbOrt VARCHAR(20), Eintritt DATE, Austritt DATE, Eintritt2 DATE, Austritt2 DATE, Adresse MEMO, Brutto FLOAT, AHV FLOAT, BVG FLOAT, Netto1 FLOAT, NBU FLOAT, Netto2 FLOAT, Schicht INTEGER, Ausfall INTEGER, Text VARCHAR(60), Anzahl FLOAT, Total FLOAT, Geschlecht VARCHAR(2), LFa VARCHAR(20), LFb VARCHAR(20), LFc VARCHAR(20), LFd VARCHAR(20), LFe VARCHAR(20), LFf VARCHAR(20), LFg VARCHAR(20), LFh VARCHAR(20), LFi VARCHAR(20), LFj VARCHAR(20), LFk VARCHAR(20), LFl VARCHAR(20), LFm VARCHAR(20), LFn VARCHAR(20), LFo VARCHAR(20), LFp VARCHAR(20), LFq VARCHAR(20), LFr VARCHAR(20), LFs VARCHAR(20), LFt VARCHAR(20), LFu VARCHAR(20), LFv VARCHAR(20), LFw VARCHAR(20), LFx VARCHAR(20), LFy VARCHAR(20), LFz VARCHAR(20), LFdx VARCHAR(20), LFex VARCHAR(20), LFfx VARCHAR(20), LFrx VARCHAR(20), LFsx VARCHAR(20), OrtDat VARCHAR(40), Bemerkung1 VARCHAR(60), Bemerkung2 VARCHAR(60), Sachbearbeiter VARCHAR(50), Telefon VARCHAR(50)",
     "INDEX Ausweis (PersNr)"},
    {"Journal",
     "ID AUTOINC, LaufNr INTEGER DEFAULT 0, Datum DATE, PersNr INTEGER DEFAULT 0, LANr VARCHAR(4), Add VARCHAR(1), Funk VARCHAR(1), Text VARCHAR(40), SKto VARCHAR(10), HKto VARCHAR(10), Anzahl FLOAT DEFAULT 0, Ansatz FLOAT DEFAULT 0, Total FLOAT DEFAULT 0, Code VARCHAR(2), Ausweis VARCHAR(12), Statistik VARCHAR(3), Attribut VARCHAR(20)",
     "INDEX Journal (ID)"},
    {"Lohnbasis",
     "ID AUTOINC, PersNr INTEGER NOT NULL, LANr VARCHAR(4) NOT NULL, Text VARCHAR(40) NOT NULL, SKto VARCHAR(10), HKto VARCHAR(10), Anzahl FLOAT DEFAULT 0 NOT NULL, Ansatz FLOAT DEFAULT 0 NOT NULL",
     "INDEX Lohnbasis (PersNr, LANr)"},
    {"NBUSatz",
     "Code VARCHAR(1) NOT NULL, Bezeichnung VARCHAR(30), Satz FLOAT DEFAULT 0 NOT NULL",
     "UNIQUE INDEX NBUSatz (Code)"},
    {"User",
     "ID AUTOINC, UID VARCHAR(20) NOT NULL, PW VARCHAR(20), PWI INTEGER DEFAULT 0, Tab VARCHAR(255), Acc VARCHAR(255)",
     "INDEX User (ID)"},
    {"Lohnlauf",
     "ID AUTOINC, LaufNr INTEGER DEFAULT 0, Datum DATE, PersNr INTEGER NOT NULL, LANr VARCHAR(4) NOT NULL, Text VARCHAR(40) NOT NULL, SKto VARCHAR(10), HKto VARCHAR(10), Anzahl FLOAT DEFAULT 0 NOT NULL, Ansatz FLOAT DEFAULT 0 NOT NULL, Total FLOAT DEFAULT 0 NOT NULL",
     "INDEX Lohnlauf (PersNr, LANr)"},
    {"Kind",
     "Nr AUTOINC, PersNr INTEGER NOT NULL, Name VARCHAR(50) NOT NULL, GebDat DATE, Berechtigung DATE, Verlaengerung DATE, Bemerkung VARCHAR(255)",
     "INDEX Kind (PersNr, Nr)"},
    {"Version",
     "ID INTEGER DEFAULT 0, Bez VARCHAR(20), Nr FLOAT DEFAULT 0, Date DATETIME DEFAULT now",
     ""},
    {"Lohnart",
     "LANr VARCHAR(4) NOT NULL, Text VARCHAR(40) NOT NULL, SKto VARCHAR(10), HKto VARCHAR(10), Add VARCHAR(1), Funk VARCHAR(3), Brutto LOGICAL, AHV LOGICAL, ALV LOGICAL, UVG LOGICAL, BVG LOGICAL, KK LOGICAL, FAK LOGICAL, Steuern LOGICAL, Quell LOGICAL, Ausweis VARCHAR(12), Statistik VARCHAR(3), LANrBase VARCHAR(4)",
     "UNIQUE INDEX Lohnart (LANr)"},
    {"Personal",
     "PersNr INTEGER NOT NULL, Abteilung VARCHAR(30), Kategorie VARCHAR(20), Funktion VARCHAR(30), Beruf VARCHAR(30), Anrede VARCHAR(30), Name VARCHAR(30) NOT NULL, Vorname VARCHAR(30) NOT NULL, Strasse VARCHAR(30), PLZ VARCHAR(6), Ort VARCHAR(30), Land VARCHAR(20), GebDat DATE, Nation VARCHAR(20), AHV-Nr VARCHAR(20), AHV-Nr2 VARCHAR(20), Soz-Nr VARCHAR(20), Geschlecht VARCHAR(1), Telefon VARCHAR(20), EMail VARCHAR(50), Kanton VARCHAR(2), Anstellung INTEGER DEFAULT 100, Eintritt DATE, Austritt DATE, Eintritt2 DATE, Austritt2 DATE, BC VARCHAR(12), Bank VARCHAR(30), KontoNr VARCHAR(20), AHV-Code VARCHAR(1), ALV-Code VARCHAR(1), UVG-Code VARCHAR(2), BVG-Code VARCHAR(1), KK-Code VARCHAR(1), QS-Satz FLOAT, Notiz MEMO, Mitteilung MEMO, Bild BLOB",
     "INDEX PersonalName (Name NOCASE, Vorname NOCASE); PRIMARY KEY Personal (PersNr)"},
    {"LoAusw",
     "PersNr INTEGER NOT NULL, Datum DATE, AHV-Nr VARCHAR(20), UVG-Nr VARCHAR(20), Abteilung VARCHAR(20), ArbOrt VARCHAR(20), Kanton VARCHAR(20), Eintritt DATE, Austritt DATE, Eintritt2 DATE, Austritt2 DATE, Adresse MEMO, L_A VARCHAR(20), L_B VARCHAR(20), L_C VARCHAR(20), L_C2 VARCHAR(20), L_D VARCHAR(20), L_E_von VARCHAR(20), L_E_bis VARCHAR(20), L_F VARCHAR(20), L_G VARCHAR(20), L_1 FLOAT, L_2_1 FLOAT, L_2_2 FLOAT, L_2_3x VARCHAR(60), L_2_3 FLOAT, L_3x VARCHAR(60), L_3 FLOAT, L_4x VARCHAR(60), L_4 FLOAT, L_5 FLOAT, L_6 FLOAT, L_7_1x VARCHAR(60), L_7_1 FLOAT, L_7_2x VARCHAR(60), L_7_2 FLOAT, L_8 FLOAT, L_9 FLOAT, L_10_1 FLOAT, L_10_2 FLOAT, L_11 FLOAT, L_12 FLOAT, L_13_1_1x VARCHAR(60), L_13_1_1 FLOAT, L_13_1_2x VARCHAR(60), L_13_1_2 FLOAT, L_13_2_1 FLOAT, L_13_2_2 FLOAT, L_13_2_3x VARCHAR(60), L_13_2_3 FLOAT, L_13_3 FLOAT, L_14_1x VARCHAR(60), L_14_2x VARCHAR(60), L_15_1 VARCHAR(120), L_15_2 VARCHAR(120), L_I VARCHAR(60), OrtDat VARCHAR(40), Sachbearbeiter VARCHAR(50), Telefon VARCHAR(50), Absender MEMO",
     "INDEX LoAusw (PersNr)"},
    {"Firma",
     "UID VARCHAR(20), Firma VARCHAR(50), Filiale VARCHAR(30), Name VARCHAR(30), Vorname VARCHAR(20), Zusatz VARCHAR(50), Strasse VARCHAR(30), PLZ VARCHAR(6), Ort VARCHAR(30), Kanton VARCHAR(2), Telefon VARCHAR(50), EMail VARCHAR(30), Sachbearbeiter VARCHAR(50), Pw INTEGER DEFAULT 0, RefNr INTEGER DEFAULT 0, Version FLOAT DEFAULT 0, BC VARCHAR(12), Bank VARCHAR(30), KontoNr VARCHAR(20), AHV VARCHAR(20), AHVZ VARCHAR(20), UVG VARCHAR(20), UVGZ VARCHAR(20), UVG-Name VARCHAR(20), KK VARCHAR(20), BVG VARCHAR(20), FAK VARCHAR(20), FAKZ VARCHAR(20), AHV-AG FLOAT DEFAULT 0, AHV-AN FLOAT DEFAULT 0, AHV-EF INTEGER DEFAULT 0, AHV-EM INTEGER DEFAULT 0, AHV-F FLOAT DEFAULT 0, ALV1-AG FLOAT DEFAULT 0, ALV1-AN FLOAT DEFAULT 0, ALV1-H FLOAT DEFAULT 0, ALV2-AG FLOAT DEFAULT 0, ALV2-AN FLOAT DEFAULT 0, ALV2-H FLOAT DEFAULT 0, NBU-H FLOAT DEFAULT 0, KK-AG FLOAT DEFAULT 0, KK-ANF FLOAT DEFAULT 0, KK-ANM FLOAT DEFAULT 0, KK-H FLOAT DEFAULT 0, BUR VARCHAR(20), Logo BLOB, Briefkopf BLOB, Notiz MEMO",
     ""},
    {"Hist",
     "Id AUTOINC, Bez VARCHAR(60), Date DATETIME DEFAULT now, Text MEMO",
     "INDEX Hist (Id)"},
};

// Takes the general target type, so the same call drives the in-memory tables and a database file.
// The whole script is handed over at once, and the processor works through its statements in
// order. Nothing is caught here: a failing statement ends the calling test with its exception.
void RunScript(TQdrSQLTarget& db, const std::string& script) {
    TQdrLocalSQLProcessor processor(db);
    processor.SetText(script);
    processor.Execute();
}

std::string TypeText(const TQdrAdvFieldDef& f) {
    // The scripts write VARCHAR for the variable-length string type.
    std::string name = f.ColumnType == TQdrColumnType::ctString ? "VARCHAR" : ColumnTypeName(f.ColumnType);
    // The size is added just for types that have one, giving VARCHAR(16) for ArtikelNr but plain
    // INTEGER for Lieferant.
    if (IsSizedColumnType(f.ColumnType)) name += "(" + std::to_string(f.Size) + ")";
    return name;
}

// Turns a stored default back into the script's spelling. A missing default gives an empty text,
// which the caller takes as "write no DEFAULT". A number passes through as its text, so 0 stays 0.
std::string DefaultText(const TQdrVariant& d) {
    if (d.IsNull()) return "";
    std::string text = d.AsText();
    if (IsStringStorageType(d.DataType())) {
        // Expression defaults keep their text: NOW, or a text in double quotes.
        if (text == "NOW") text = "now";
        // The Font column shows the path: its default is held as "Arial" in double quotes and
        // comes out as 'Arial'. The length check keeps a text that is one lone quote from being
        // treated as both the opening and the closing one.
        if (text.size() >= 2 && text.front() == '"') {
            text.front() = '\'';
            text.back() = '\'';
        }
    }
    return text;
}

// Rebuilds the column list in definition order from the name, type, default and required flag. A
// required FLOAT column Anstellung with default 100 becomes "Anstellung FLOAT DEFAULT 100 NOT
// NULL". Bounds and auto-increment settings are not part of the text; ExpectSameFields compares
// those.
std::string DescribeColumns(const TQdrAdvFieldDefs& fields) {
    std::string out;
    for (const auto& f : fields) {
        if (!out.empty()) out += ", ";
        out += f.Name + " " + TypeText(f);
        std::string d = DefaultText(f.DefaultValue);
        if (!d.empty()) out.append(" DEFAULT ").append(d);
        if (f.Required) out += " NOT NULL";
    }
    return out;
}

std::string DescribeKeys(const TQdrAdvIndexDefs& indexes) {
    std::string out;
    for (const auto& ix : indexes) {
        if (!out.empty()) out += "; ";
        // Primary is tested before Unique, so an index that carries both flags is described as a
        // primary key.
        out += ix.Options.Primary ? "PRIMARY KEY " : ix.Options.Unique ? "UNIQUE INDEX " : "INDEX ";
        out += ix.Name + " (";
        // The case-insensitive columns are kept as a separate list of names, not as a flag per
        // column. For the index Name of Vendaro that list holds Name and Vorname but not VendNr,
        // which gives "Name NOCASE, Vorname NOCASE, VendNr".
        std::vector<std::string> caseIns = SplitFieldList(ix.CaseInsFields);
        bool first = true;
        for (const auto& c : SplitFieldList(ix.Fields)) {
            if (!first) out += ", ";
            first = false;
            out += c;
            // A result of 0 or more is a position in the list, so 0 counts as found.
            if (FindNameIgnoringCase(caseIns, c) >= 0) out += " NOCASE";
        }
        out += ")";
    }
    return out;
}

void ExpectTables(MemorySQLTarget& db, const std::vector<ExpectedTable>& expected) {
    std::vector<std::string> names;
    for (const auto& e : expected) names.push_back(e.Name);
    // Compares the whole list at once, so a surplus table, a missing one and a changed order all
    // fail.
    EXPECT_EQ(db.TableNames(), names);
    for (const auto& e : expected) {
        MemTable* t = db.Table(e.Name);
        // A missing table ends the helper here, before the pointer is used.
        ASSERT_NE(t, nullptr) << e.Name;
        EXPECT_EQ(t->Name, e.Name);
        EXPECT_EQ(DescribeColumns(t->AdvFields), e.Columns) << e.Name;
        EXPECT_EQ(DescribeKeys(t->AdvIndexes), e.Keys) << e.Name;
    }
}

// Every primary and unique index carries its constraint, named after its
// columns; every required column a NOT NULL constraint.
void ExpectConstraints(MemorySQLTarget& db) {
    // Counts from both sides: the required columns and keyed indexes of the definitions against
    // the constraints the engine holds. The lookup by name finds a missing constraint, and the
    // equal totals rule out surplus ones. Status of the Ven script shows that the two kinds are
    // independent: its Id is a primary key but not NOT NULL, so 0 NOT NULL constraints and 1 key
    // constraint are expected.
    for (const auto& name : db.TableNames()) {
        MemTable* t = db.Table(name);
        int notNull = 0, required = 0, keyed = 0, keys = 0;
        for (const auto& f : t->AdvFields) required += f.Required ? 1 : 0;
        for (const auto& c : t->Engine.Constraints) {
            if (c.Kind() == TQdrConstraintKind::ckNotNull) ++notNull;
            if (c.Kind() == TQdrConstraintKind::ckPrimary || c.Kind() == TQdrConstraintKind::ckUnique) ++keyed;
        }
        for (const auto& ix : t->AdvIndexes) {
            if (!ix.Options.Primary && !ix.Options.Unique) continue;
            ++keys;
            // The name is derived from the kind of key and its column list, so a change to either
            // also changes the constraint that has to exist.
            std::string cname = ConstraintNameFor(ix.Options.Primary, SplitFieldList(ix.Fields));
            EXPECT_GE(t->Engine.Constraints.FindByName(cname), 0) << name << " " << cname;
        }
        EXPECT_EQ(notNull, required) << name;
        EXPECT_EQ(keyed, keys) << name;
    }
}

// One parameter of the suites below. It holds pointers, so the script text and the table list must
// stay in place until the last test has run. Name becomes the suffix of the test name and
// therefore has to be unique and made of letters, digits or underscores.
struct Product {
    const char* Name;
    const char* Script;
    const std::vector<ExpectedTable>* Tables;
};

class SchemasInMemory : public ::testing::TestWithParam<Product> {};

TEST_P(SchemasInMemory, RunOnAnEmptyDatabaseAndBuildEveryTable) {
    MemorySQLTarget db;
    RunScript(db, GetParam().Script);
    ExpectTables(db, *GetParam().Tables);
    ExpectConstraints(db);
    // The script starts each block with a DROP, yet on an empty database that leaves no log entry
    // and raises no error. The closing INSERT is not logged as anything but a "create " entry
    // either, or this check would fail.
    for (const auto& entry : db.Log) EXPECT_EQ(entry.rfind("create ", 0), 0u) << entry;  // no drop was needed
    // Has to hold before row 0 is read on the next line.
    ASSERT_EQ(db.Table("Version")->Rows.size(), 1u);
    EXPECT_EQ(db.Table("Version")->Value(0, "ID").AsInt64(), 1);
}

TEST_P(SchemasInMemory, SecondRunDropsAndRecreatesEveryTable) {
    MemorySQLTarget db;
    RunScript(db, GetParam().Script);
    // Records left in a table vanish with the table.
    MemTable* first = db.Table(GetParam().Tables->front().Name);
    // Both f and first belong to the table that the second run drops, so neither is used after
    // that run.
    const TQdrAdvFieldDef& f = first->AdvFields[0];
    // The value 1 fits the first column of each script's first table: a VARCHAR in Artikel, an
    // INTEGER in Status and an AUTOINC in Anstellung. None of these tables has a further NOT NULL
    // column, so one value makes a complete record. Another table at the front of a list has to
    // allow the same.
    RunScript(db, "INSERT INTO " + std::string(first->Name) + " ([" + f.Name + "]) VALUES (1)");
    ASSERT_EQ(first->Rows.size(), 1u);
    // Empties the log of the first run, so that the drops counted below come from the second run
    // alone.
    db.Log.clear();
    RunScript(db, GetParam().Script);
    ExpectTables(db, *GetParam().Tables);
    size_t drops = 0;
    for (const auto& entry : db.Log) drops += entry.rfind("drop ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(drops, GetParam().Tables->size());
    for (const auto& name : db.TableNames()) {
        // Version is filled by the script itself. Two rows there would mean that the old table
        // survived; a row elsewhere would be the record inserted above.
        size_t expected = name == "Version" ? 1 : 0;
        EXPECT_EQ(db.Table(name)->Rows.size(), expected) << name;
    }
}

// The generator names the cases after the product, so a failure reads Ven, KVT or SA instead of a
// number.
INSTANTIATE_TEST_SUITE_P(Products, SchemasInMemory,
                         ::testing::Values(Product{"Ven", kCreaVen, &kCreaVenTables},
                                           Product{"KVT", kCreaKVT, &kCreaKVTTables},
                                           Product{"SA", kCreaSA, &kCreaSATables}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A plain test under the name of the parameterized fixture. The two do not clash, because the
// parameterized cases are registered with the prefix Products/.
TEST(SchemasInMemory, VersionRowsCarryTheirDate) {
    MemorySQLTarget ven, kvt, sa;
    RunScript(ven, kCreaVen);
    RunScript(kvt, kCreaKVT);
    // The two readings enclose the run, because the SA script writes the current time by itself
    // and no exact value can be expected.
    double before = Now();
    RunScript(sa, kCreaSA);
    double after = Now();
    EXPECT_TRUE(ven.Table("Version")->Value(0, "Date").IsNull());
    EXPECT_EQ(ven.Table("Version")->Value(0, "Bez").AsText(), "Ven_Conv");
    EXPECT_EQ(ven.Table("Version")->Value(0, "Nr").AsDouble(), 4.0);
    // The KVT version table has no Date column at all, which -1 reports; the Ven table has one
    // that is left null.
    EXPECT_EQ(kvt.Table("Version")->FieldIndex("Date"), -1);
    EXPECT_EQ(kvt.Table("Version")->Value(0, "Bez").AsText(), "KVT-Conv");
    EXPECT_EQ(kvt.Table("Version")->Value(0, "Nr").AsDouble(), 3.0);
    double stamp = sa.Table("Version")->Value(0, "Date").AsDateTime();
    // Times are counted in days, so 1.0 / 86400 is one second. That margin on both sides allows
    // for a stamp that is stored more coarsely than the clock reading.
    EXPECT_GE(stamp, before - 1.0 / 86400);
    EXPECT_LE(stamp, after + 1.0 / 86400);
    EXPECT_EQ(sa.Table("Version")->Value(0, "Nr").AsDouble(), 2.8);
}

TEST(SchemasInMemory, QuotedAndBracketedNamesComeOutPlain) {
    MemorySQLTarget ven, sa;
    RunScript(ven, kCreaVen);
    RunScript(sa, kCreaSA);
    EXPECT_GE(ven.Table("Adresse")->FieldIndex("ungültig"), 0);
    EXPECT_GE(sa.Table("Personal")->FieldIndex("AHV-Nr"), 0);
    EXPECT_GE(sa.Table("Firma")->FieldIndex("ALV1-AG"), 0);
    EXPECT_GE(sa.Table("Ini")->FieldIndex("Value"), 0);
    EXPECT_GE(sa.Table("Hist")->FieldIndex("Date"), 0);
    ASSERT_NE(sa.Table("User"), nullptr);
    // Looks at the stored names themselves: the script writes 'User' for the table and for its
    // index, and the quotes must not become part of either.
    EXPECT_EQ(sa.Table("User")->Name, "User");
    EXPECT_EQ(sa.Table("User")->AdvIndexes[0].Name, "User");
    // NOCASE columns reach the engine's index definitions.
    MemTable* adr = ven.Table("Adresse");
    // The NOCASE marks are checked in the engine's own index definitions, which are separate from
    // the ones DescribeKeys reads. AdrFirma covers Firma and Name, hence columns 0 and 1.
    int ix = adr->Engine.Indexes.FindByName("AdrFirma");
    ASSERT_GE(ix, 0);
    EXPECT_TRUE(adr->Engine.Indexes[ix].Columns[0].CaseInsensitive);
    EXPECT_TRUE(adr->Engine.Indexes[ix].Columns[1].CaseInsensitive);
}

// The same scripts against a new database file, through the database's
// target.
class SchemasOnFile : public ::testing::TestWithParam<Product> {};

// The counterpart of ExpectTables for a file: the definitions are read back from the catalog
// through the target instead of taken from memory, then described by the same two functions. The
// expected lists therefore serve both kinds of database.
void ExpectFileTables(TQdrDiskDatabaseData& db, TQdrCatalogSQLTarget& target,
                      const std::vector<ExpectedTable>& expected) {
    std::vector<std::string> names;
    for (const auto& e : expected) names.push_back(e.Name);
    EXPECT_EQ(db.GetTableNames(), names);
    for (const auto& e : expected) {
        TQdrSQLTableRef ref;
        ref.TableName = e.Name;
        // New containers for each table, so no definition of the table before can remain in them.
        TQdrAdvFieldDefs fields;
        TQdrAdvIndexDefs indexes;
        target.ReadTableDefs(ref, fields, indexes);
        EXPECT_EQ(DescribeColumns(fields), e.Columns) << e.Name;
        EXPECT_EQ(DescribeKeys(indexes), e.Keys) << e.Name;
    }
}

// The Version table holds one record whose ID is 1.
void ExpectOneVersionRow(TQdrDiskDatabaseData& db, int32_t session) {
    // Reads below the dataset layer, straight from the record manager, so the check does not
    // depend on the table components that entered the row.
    TQdrDiskTableData version(db, "Version");
    version.OpenTable(session, false);
    EXPECT_EQ(version.RecordManager().RecordCount, 1);
    TQdrFieldDefs& fields = version.FieldDefs();
    // The layout yields the record size and the slot offsets, so it is computed before the buffer
    // is sized and before the ID is looked up in it.
    fields.ComputeLayout();
    std::vector<uint8_t> image(size_t(fields.MemoryRecordSize()));
    // Records are numbered from 1, so this is the first and, by the count above, the sole one.
    TQdrRecordID id = version.RecordManager().GetRecordByNumber(session, 1);
    ASSERT_TRUE(version.RecordManager().ReadRecord(session, id, image.data()));
    int id0 = fields.FindByName("ID");
    // ID is an INTEGER, stored as four bytes with the lowest first: 01 00 00 00 reads as 1.
    EXPECT_EQ(le::get32(image.data() + fields[id0].MemorySlotOffset), 1u);
    version.CloseTable(session);
}

TEST_P(SchemasOnFile, RunOnANewFileAndASecondRunRecreates) {
    TempDir dir;
    std::string path = dir.File("target.qdb");
    qdrtest::CreateEmptyDatabase(path);
    {
        // The block ends the life of this database object before the file is opened a second time
        // below.
        TQdrDatabase db;
        db.SetDatabaseName(std::string("schemafile") + GetParam().Name);
        db.SetDatabaseFileName(path);
        db.Open();
        // The rows of the scripts are entered through the database's
        // table components, as every record is.
        TQdrDatabaseSQLTarget target(db, "");
        RunScript(target, GetParam().Script);
        ExpectFileTables(db.DiskData(), target, *GetParam().Tables);
        ExpectOneVersionRow(db.DiskData(), db.SessionID());
        // Repeats the script on the same open connection. Still finding one version row afterwards
        // shows that the table was recreated and not just filled again.
        RunScript(target, GetParam().Script);
        ExpectFileTables(db.DiskData(), target, *GetParam().Tables);
        ExpectOneVersionRow(db.DiskData(), db.SessionID());
        db.Close();
    }
    // Everything was committed: a new connection sees the tables.
    TQdrDiskDatabaseData again;
    // Opens the file with the low-level class and no database name, so what it lists can come from
    // the file alone. The number of tables is enough here, as their content was compared above.
    TQdrDatabaseOpenParams params;
    params.FileName = path;
    again.OpenDatabase(params);
    EXPECT_EQ(again.GetTableNames().size(), GetParam().Tables->size());
    again.CloseDatabase();
}

INSTANTIATE_TEST_SUITE_P(Products, SchemasOnFile,
                         ::testing::Values(Product{"Ven", kCreaVen, &kCreaVenTables},
                                           Product{"KVT", kCreaKVT, &kCreaKVTTables},
                                           Product{"SA", kCreaSA, &kCreaSATables}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The scripts run through a query on a new file, as the conversion runs
// them; every table is read back through the engine and compared column by
// column with what the same script builds in memory: names, types, sizes,
// defaults, NOT NULL, bounds, auto-increment and BLOB settings, and index by
// index: names, columns, NOCASE and descending columns, key kinds, indexed
// lengths. The table datasets show the same fields with their required flags.
void ExpectSameValue(const TQdrVariant& a, const TQdrVariant& b, const std::string& what) {
    // Two nulls are equal and have no type or text to compare. If just one side is null, the first
    // check has already reported it, and returning avoids follow-up failures.
    EXPECT_EQ(a.IsNull(), b.IsNull()) << what;
    if (a.IsNull() || b.IsNull()) return;
    EXPECT_EQ(a.DataType(), b.DataType()) << what;
    EXPECT_EQ(a.AsText(), b.AsText()) << what;
}

void ExpectSameFields(const TQdrAdvFieldDefs& want, const TQdrAdvFieldDefs& got, const std::string& table) {
    // Fields are compared by position, so differing counts have to stop the helper before an index
    // runs past the shorter list.
    ASSERT_EQ(want.Count(), got.Count()) << table;
    for (int i = 0; i < want.Count(); ++i) {
        const TQdrAdvFieldDef& w = want[i];
        const TQdrAdvFieldDef& g = got[i];
        std::string what = table + "." + w.Name;
        EXPECT_EQ(w.Name, g.Name) << what;
        EXPECT_EQ(w.ColumnType, g.ColumnType) << what;
        EXPECT_EQ(w.Size, g.Size) << what;
        EXPECT_EQ(w.Required, g.Required) << what;
        // The added word tells in the failure message which of the three values of the column
        // differs.
        ExpectSameValue(w.DefaultValue, g.DefaultValue, what + " default");
        ExpectSameValue(w.MinValue, g.MinValue, what + " minimum");
        ExpectSameValue(w.MaxValue, g.MaxValue, what + " maximum");
        EXPECT_EQ(w.AutoincIncrement, g.AutoincIncrement) << what;
        EXPECT_EQ(w.AutoincInitialValue, g.AutoincInitialValue) << what;
        EXPECT_EQ(w.AutoincMinValue, g.AutoincMinValue) << what;
        EXPECT_EQ(w.AutoincMaxValue, g.AutoincMaxValue) << what;
        EXPECT_EQ(w.AutoincCycled, g.AutoincCycled) << what;
        EXPECT_EQ(w.BlobCompressionAlgorithm, g.BlobCompressionAlgorithm) << what;
        EXPECT_EQ(w.BlobBlockSize, g.BlobBlockSize) << what;
        // Checks the number on the file's side alone: it has to be assigned there, but it is not
        // required to match the in-memory one.
        EXPECT_GT(g.FieldNo, 0) << what;
    }
}

// Compares the advanced definitions of both sides, but takes the indexed lengths from the engine's
// definitions of the in-memory table. This requires that wantEngine lists its indexes in the same
// order as want, since one position is used for both.
void ExpectSameIndexes(const TQdrAdvIndexDefs& want, const TQdrIndexDefs& wantEngine, const TQdrAdvIndexDefs& got,
                       const std::string& table) {
    ASSERT_EQ(want.Count(), got.Count()) << table;
    for (int i = 0; i < want.Count(); ++i) {
        const TQdrAdvIndexDef& w = want[i];
        const TQdrAdvIndexDef& g = got[i];
        std::string what = table + " index " + w.Name;
        EXPECT_EQ(w.Name, g.Name) << what;
        // The lists are split before comparing, so the columns and their order count, not the way
        // the text separates them.
        EXPECT_EQ(SplitFieldList(w.Fields), SplitFieldList(g.Fields)) << what;
        EXPECT_EQ(SplitFieldList(w.CaseInsFields), SplitFieldList(g.CaseInsFields)) << what;
        EXPECT_EQ(SplitFieldList(w.DescFields), SplitFieldList(g.DescFields)) << what;
        EXPECT_EQ(w.Options.Primary, g.Options.Primary) << what;
        EXPECT_EQ(w.Options.Unique, g.Options.Unique) << what;
        // An empty list of lengths means the default for every column; the
        // engine definitions hold the settled numbers.
        std::vector<std::string> lengths;
        // The file returns the lengths as text, so the numbers are turned into strings to be
        // compared as lists, one entry per index column.
        for (const TQdrIndexColumn& c : wantEngine[i].Columns) lengths.push_back(std::to_string(c.MaxIndexedLength));
        EXPECT_EQ(lengths, SplitFieldList(g.MaxIndexedLengths)) << what;
    }
}

class SchemasThroughQuery : public ::testing::TestWithParam<Product> {};

TEST_P(SchemasThroughQuery, EveryColumnAndIndexReadsBackAsTheScriptBuildsIt) {
    // The in-memory result is the yardstick here, not the hand-written lists. That covers
    // properties the lists leave out, such as bounds, auto-increment settings and BLOB block
    // sizes.
    MemorySQLTarget reference;
    RunScript(reference, GetParam().Script);
    TempDir dir;
    // Query and table find the database through this name, so all three have to use the same one;
    // the product's name keeps the cases apart.
    const std::string dbName = std::string("schemacmp") + GetParam().Name;
    TQdrDatabase db;
    db.SetDatabaseName(dbName);
    db.SetDatabaseFileName(dir.File("target.qdb"));
    db.MaxConnections = 50;
    db.CreateDatabase();
    TQdrQuery q;
    q.SetDatabaseName(dbName);
    q.SetSQLText(GetParam().Script);
    q.Execute();
    // The catalog is read through this connection next, so the test stops if executing the script
    // has left the database closed.
    ASSERT_TRUE(db.Connected());
    EXPECT_EQ(db.DiskData().GetTableNames(), reference.TableNames());
    // Built after the script has run and tied to the session of the open database; it is used here
    // just to read definitions.
    TQdrCatalogSQLTarget target(db.DiskData(), db.SessionID());
    for (const std::string& name : reference.TableNames()) {
        MemTable* want = reference.Table(name);
        TQdrSQLTableRef ref;
        ref.TableName = name;
        TQdrAdvFieldDefs fields;
        TQdrAdvIndexDefs indexes;
        target.ReadTableDefs(ref, fields, indexes);
        ExpectSameFields(want->AdvFields, fields, name);
        ExpectSameIndexes(want->AdvIndexes, want->Engine.Indexes, indexes, name);
        TQdrTable t;
        t.SetDatabaseName(dbName);
        t.SetTableName(name);
        t.Open();
        // Guards the index used on both field lists below.
        ASSERT_EQ(t.FieldCount(), want->AdvFields.Count()) << name;
        for (int i = 0; i < t.FieldCount(); ++i) {
            const TQdrAdvFieldDef& w = want->AdvFields[i];
            EXPECT_EQ(t.Fields(i).FieldName(), w.Name) << name;
            EXPECT_EQ(t.Fields(i).DataType(), FieldTypeOfColumnType(w.ColumnType)) << name << "." << w.Name;
            // The dataset must not demand a value for an auto-increment column, even where the
            // definition says NOT NULL, because the engine supplies the number. Such a field is
            // expected as not required.
            EXPECT_EQ(t.Fields(i).Required, w.Required && !IsAutoIncColumnType(w.ColumnType)) << name << "." << w.Name;
        }
    }
    db.Close();
}

INSTANTIATE_TEST_SUITE_P(Products, SchemasThroughQuery,
                         ::testing::Values(Product{"Ven", kCreaVen, &kCreaVenTables},
                                           Product{"KVT", kCreaKVT, &kCreaKVTTables},
                                           Product{"SA", kCreaSA, &kCreaSATables}),
                         [](const auto& info) { return std::string(info.param.Name); });


// The scripts run twice through a query on a new file (dropping and
// recreating every table); every table they create then opens as a dataset
// with its fields.
size_t CountCreateTables(const std::string& script) {
    // Each search resumes one character after the last hit, so the same place is not found twice,
    // and the loop ends when find reports npos. The match is case-sensitive and relies on the
    // scripts writing the words in capitals.
    size_t n = 0;
    for (size_t p = script.find("CREATE TABLE"); p != std::string::npos; p = script.find("CREATE TABLE", p + 1)) ++n;
    return n;
}

// Holds the script function rather than its text, so the script is fetched when the test runs and
// not while the parameters are set up.
struct ScriptCase {
    const char* name;
    const std::string& (*script)();
};

class SchemasRunTwiceThroughQuery : public ::testing::TestWithParam<ScriptCase> {};

// Unlike the comparison above, this works with the database in multi-user mode and looks at the
// result through the table datasets alone.
TEST_P(SchemasRunTwiceThroughQuery, RunsTwiceAndEveryTableOpens) {
    TempDir dir;
    const std::string dbName = std::string("schema_") + GetParam().name;
    TQdrDatabase db;
    db.SetDatabaseName(dbName);
    db.SetDatabaseFileName(dir.File("schema.qdb"));
    db.MaxConnections = 50;
    db.MultiUser = true;
    db.CreateDatabase();
    const std::string& script = GetParam().script();
    for (int run = 0; run < 2; ++run) {
        // A new query for each run, so the second one cannot profit from anything prepared in the
        // first and has to cope with the existing tables.
        TQdrQuery q;
        q.SetDatabaseName(dbName);
        q.SetSQLText(script);
        // If a run fails, the checks below would just repeat that failure for each table, so the
        // test stops and names the run.
        ASSERT_NO_THROW(q.Execute()) << "run " << run;
    }
    std::vector<std::string> names;
    db.GetTableNames(names);
    // The second run must not leave additional tables: the number stays that of the CREATE
    // statements in one script.
    EXPECT_EQ(names.size(), CountCreateTables(script));
    for (const auto& name : names) {
        TQdrTable t;
        t.SetDatabaseName(dbName);
        t.SetTableName(name);
        ASSERT_NO_THROW(t.Open()) << name;
        EXPECT_GT(t.FieldCount(), 0) << name;
        // Only the tables the script fills (e.g. the version row) hold records.
        bool filled = script.find("INSERT INTO " + name) != std::string::npos;
        // Checks both directions: a table the script fills must hold records, and any other must
        // be empty. With these scripts that means records in Version.
        EXPECT_EQ(t.RecordCount() > 0, filled) << name;
        // Entering a new record and dropping it shows that the dataset accepts the field
        // definitions for editing. Cancel comes before Close, so nothing is posted to the table.
        t.Append();
        t.Cancel();
        t.Close();
    }
}

INSTANTIATE_TEST_SUITE_P(Products, SchemasRunTwiceThroughQuery,
                         ::testing::Values(ScriptCase{"Ven", &CreaVenScript}, ScriptCase{"KVT", &CreaKVTScript},
                                           ScriptCase{"SA", &CreaSAScript}),
                         [](const auto& info) { return std::string(info.param.name); });


}  // namespace
}  // namespace traxel
