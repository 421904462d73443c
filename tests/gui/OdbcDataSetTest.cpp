/*
 * Tests reading foreign databases through ODBC, from building connection strings and quoting names
 * to loading a table. The tests exist only if TRAXEL_HAVE_ODBC is defined, and the one that reads
 * real rows also needs TRAXEL_TEST_SQLITE and an installed driver. The form test drives the menu
 * action with scripted dialog answers, so no window waits for a user.
 */
#include <gtest/gtest.h>

#ifdef TRAXEL_HAVE_ODBC
#ifdef TRAXEL_TEST_SQLITE
#include <sqlite3.h>
#endif

#include <QAction>
#include <QListWidget>

#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "app/gui/TAdoCommands.h"
#include "app/gui/TmainForm.h"
#include "app/gui/OdbcDataSet.h"
#include "app/gui/TTablesPanel.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"
#include "platform/Exception.h"
#include "platform/TField.h"
#include "support/TempDir.h"
#include "util/FileKinds.h"

using namespace traxel;

TEST(OdbcDataSet, AccessConnectionStringBracesThePath) {
    EXPECT_EQ(AccessConnectionString("/daten/kunden.mdb"), "DRIVER={MDBTools};DBQ={/daten/kunden.mdb};");
    // A path cannot close the brace early and add settings of its own.
    EXPECT_EQ(AccessConnectionString("/x};PWD=a;{.mdb"), "DRIVER={MDBTools};DBQ={/x}};PWD=a;{.mdb};");
}

TEST(OdbcDataSet, IdentifiersAreQuotedOrRefused) {
    EXPECT_EQ(QuoteSqlIdentifier("Kunden", "\""), "\"Kunden\"");
    // The quote within the name is doubled, which keeps the whole text a single identifier.
    EXPECT_EQ(QuoteSqlIdentifier("a\"; DROP TABLE x; --", "\""), "\"a\"\"; DROP TABLE x; --\"");
    EXPECT_EQ(QuoteSqlIdentifier("Alte Kunden", ""), "Alte Kunden");
    // ODBC drivers report a blank when they cannot quote identifiers. The name cannot be wrapped
    // then, so one with a semicolon is refused.
    EXPECT_THROW(QuoteSqlIdentifier("a;b", " "), EDatabaseError);
}

TEST(OdbcDataSet, ClassNamesFitAccessFiles) {
    TADOConnection connection;
    TADOTable table;
    EXPECT_EQ(connection.ClassName().substr(0, 4), "TADO");
    EXPECT_EQ(table.ClassName().substr(0, 4), "TADO");
}

// "Access" asks for an .mdb file; a file the driver cannot read ends in the
// standard error box, and no table list appears.
TEST(OdbcDataSet, AccessCommandReportsAnUnreadableFile) {
    TempDir dir;
    {
        OsFile f(dir.File("kunden.mdb"), OpenMode::Create);
        // Plain text under the expected extension: the file exists, so the failure comes from its
        // content.
        f.WriteAt(0, "kein Access", 11);
    }
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    Tdbm dbm;
    Tmain logic(dbm);
    TmainForm form(logic);
    TAdoCommands ado;
    // The form reaches the connection code only through this callback. It holds ado by reference,
    // so the action may be triggered only while ado lives.
    form.ConnectAccess = [&ado](QWidget* owner) { return ado.ConnectAccess(owner); };
    // The answer must be queued before the trigger, which runs the whole command, dialog included,
    // before it returns.
    ui.OpenPaths.push_back(dir.File("kunden.mdb"));
    form.FindAction(QStringLiteral("Access"))->trigger();
    // Asserted, not just expected, because the next lines read element 0.
    ASSERT_EQ(ui.DialogRequests.size(), 1u);
    EXPECT_EQ(ui.DialogRequests[0].Filter, "Access (*.mdb)|*.mdb");
    EXPECT_EQ(ui.DialogRequests[0].DefaultExt, "mdb");
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtError);
    EXPECT_FALSE(ado.ADOConnection.Connected());
    EXPECT_EQ(form.TablesPanel()->List()->count(), 0);
}

#ifdef TRAXEL_TEST_SQLITE
// Reads a table through the SQLite ODBC driver when it is installed.
TEST(OdbcDataSet, TableIsReadWholeThroughTheDriver) {
    TempDir dir;
    const std::string file = dir.File("quelle.db");
    sqlite3* db = nullptr;
    // The data is written with the SQLite library itself, so a failure here cannot come from the
    // ODBC driver.
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE Kunden (Nr INTEGER, Name VARCHAR(40), Betrag DOUBLE, Notiz TEXT);"
                           "INSERT INTO Kunden VALUES (1, 'Müller', 12.5, NULL);"
                           "INSERT INTO Kunden VALUES (2, 'Jäggi', -3.25, 'zwei');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    TADOConnection connection;
    connection.ConnectionString = "DRIVER=SQLite3;Database=" + file + ";";
    try {
        connection.Open();
    } catch (const EDatabaseError& e) {
        // A connection that cannot be opened is taken as a missing driver and skips the test
        // instead of failing it.
        GTEST_SKIP() << "no SQLite ODBC driver: " << e.what();
    }
    EXPECT_EQ(connection.TableNames(), std::vector<std::string>{"Kunden"});
    TADOTable table;
    connection.LoadTable("Kunden", table);
    ASSERT_EQ(table.RecordCount(), 2);
    EXPECT_FALSE(table.CanModify());
    // Loading leaves the table on its first record, so no First is needed; the single Next below
    // reaches the second and last one.
    EXPECT_EQ(table.FieldByName("Nr").AsInteger(), 1);
    EXPECT_EQ(table.FieldByName("Name").AsString(), "Müller");
    EXPECT_TRUE(table.FieldByName("Notiz").IsNull());
    table.Next();
    EXPECT_DOUBLE_EQ(table.FieldByName("Betrag").AsFloat(), -3.25);
    EXPECT_EQ(table.FieldByName("Notiz").AsString(), "zwei");
    // Only names the source listed reach a statement.
    EXPECT_THROW(connection.LoadTable("Kunden; DROP TABLE Kunden", table), EDatabaseError);
    connection.Close();
    EXPECT_FALSE(connection.Connected());
}
#endif
#endif
