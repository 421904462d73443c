/*
 * Drives the main window through its widgets, with ScriptedUiServices supplying file choices and
 * answers and recording messages. click() and trigger() run their handlers to the end, so results
 * can be checked as soon as they return. To look into a running operation, a test queues a zero
 * timer beforehand, which fires once the operation lets events through. What the window shows is
 * then compared with the logic object, the recorded messages and the files on disk.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QAction>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include "app/core/SampleWriter.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "app/gui/TmainForm.h"
#include "app/gui/TMainStatusBar.h"
#include "app/gui/TTablesPanel.h"
#include "platform/OsFile.h"
#include "platform/qt/QtUiServices.h"
#include "support/TempDir.h"
#include "util/FileKinds.h"

using namespace traxel;

namespace {

// The members depend on each other in this order, form on logic and logic on dbm, so they must not
// be rearranged.
struct Window {
    Tdbm dbm;
    Tmain logic{dbm};
    TmainForm form{logic};
};

QStringList Rows(const QListWidget* list) {
    QStringList rows;
    for (int i = 0; i < list->count(); ++i) rows << list->item(i)->text();
    return rows;
}

}  // namespace

TEST(TmainForm, ControlsCarryTheirCaptionsAndFonts) {
    Window w;
    TmainForm& f = w.form;
    EXPECT_EQ(f.windowTitle(), QStringLiteral("Traxel"));
    // Names are padded to 21 characters, so the "<" signs line up only in a fixed-pitch font,
    // which the next checks require.
    EXPECT_EQ(Rows(f.ProgList()), QStringList({"Vendaro              < 4", "Tolva Faktuno        < 4",
                                               "Salmerodinex         < 2.5"}));
    EXPECT_TRUE(f.ProgList()->font().fixedPitch());
    EXPECT_EQ(f.ProgList()->font().family(), QStringLiteral("Courier New"));
    EXPECT_EQ(f.DbLabel()->font().family(), QStringLiteral("Arial"));
    EXPECT_EQ(f.DbLabel()->font().pixelSize(), 16);
    EXPECT_TRUE(f.DbLabel()->font().bold());
    EXPECT_EQ(f.DbLabel()->text(), QStringLiteral("XX"));
    EXPECT_EQ(f.SourceLabel()->text(), QStringLiteral("XX"));
    EXPECT_EQ(f.TargetLabel()->text(), QStringLiteral("XX"));
    EXPECT_EQ(f.OpenButton()->text(), QStringLiteral("Öffnen (Quelle)"));
    EXPECT_EQ(f.SaveButton()->text(), QStringLiteral("Speichern (Ziel)"));
    EXPECT_FALSE(f.SaveButton()->isEnabled());
    EXPECT_EQ(f.ConvertButton()->text(), QStringLiteral("Konvertieren"));
    EXPECT_EQ(f.ProgressBar()->minimum(), 0);
    EXPECT_EQ(f.ProgressBar()->maximum(), 100);
    ASSERT_EQ(f.PageControl()->count(), 2);
    EXPECT_EQ(f.PageControl()->tabText(0), QStringLiteral("DB"));
    EXPECT_EQ(f.PageControl()->currentIndex(), 0);
    // The second page exists and is counted above, but its tab stays hidden.
    EXPECT_FALSE(f.PageControl()->isTabVisible(1));
    // Entries are looked up by their full text, including the "&" that marks the shortcut letter.
    for (const char* entry : {"&Beenden", "Tessera", "Quader DB", "Access", "ODBC", "Disconnect", "&Info...",
                              "Home&page", "&Support", "&Online Shop", "Update prüfen..."})
        EXPECT_NE(f.FindAction(QString::fromUtf8(entry)), nullptr) << entry;
    EXPECT_NE(f.findChild<QWidget*>(QStringLiteral("ToolButton4")), nullptr);
}

TEST(TmainForm, OpenWithoutProductAsksForOne) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    Window w;
    w.form.OpenButton()->click();
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Zuerst Programm wählen!");
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtError);
    // No file dialog was requested, so the refusal comes before the user is asked for a file.
    EXPECT_TRUE(ui.DialogRequests.empty());
}

TEST(TmainForm, CheckButtonAndRestoreEntryCallTheirHandlers) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    Window w;
    TmainForm& f = w.form;
    EXPECT_EQ(f.CheckButton()->text(), QStringLiteral("Prüfen"));
    QAction* restore = f.FindAction(QStringLiteral("Alte Datenbank wiederherstellen..."));
    ASSERT_NE(restore, nullptr);
    EXPECT_TRUE(f.menuBar()->actions().at(0)->menu()->actions().contains(restore));

    // The check takes no input while it runs, as a conversion.
    bool lockedDuringCheck = false;
    // Queued before the click and run during the check. Capturing local variables by reference
    // works because click() returns only after the check has ended.
    QTimer::singleShot(0, &f, [&] {
        lockedDuringCheck = f.Running() && !f.CheckButton()->isEnabled() && !f.menuBar()->isEnabled();
    });
    f.CheckButton()->click();
    EXPECT_TRUE(lockedDuringCheck);
    ASSERT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Text, "Zuerst Programm wählen!");

    TempDir dir;
    const std::string db = dir.File("vendaro.ven");
    // Creates the current database and its ".~c1" backup, each holding its own path as content, so
    // that there is something to restore.
    for (const std::string& file : {db, db + ".~c1"}) std::ofstream(file) << file;
    f.ProgList()->setCurrentRow(0);
    // Sets the paths directly in the logic object, which spares this test a trip through the file
    // dialog.
    w.logic.lQuelle.Caption = db;
    w.logic.lZiel.Caption = db;
    // Answers have to be queued before the action that asks for them.
    ui.Answers.push_back(mrNo);
    restore->trigger();
    ASSERT_EQ(ui.Messages.size(), 2u);
    EXPECT_EQ(ui.Messages[1].Text, "Alte Datenbank wiederherstellen?");
    // Declining is noted as the last line of the log.
    EXPECT_EQ(FromQ(f.LogList()->item(f.LogList()->count() - 1)->text()), "Nicht wiederhergestellt");
}

TEST(TmainForm, ConversionRunsFromTheWidgetsAndReportsItsProgress) {
    TempDir dir;
    SampleOptions options;
    options.Product = "ven";
    options.Folder = dir.Path();
    options.Records = 600;
    const SampleResult sample = WriteSample(options);

    ScriptedUiServices ui;
    ScopedUi scope(ui);
    Window w;
    TmainForm& f = w.form;
    f.ProgList()->setCurrentRow(0);
    EXPECT_EQ(f.DbLabel()->text(), QStringLiteral("Vendaro              < 4"));
    ui.OpenPaths.push_back(sample.MainFile);
    f.OpenButton()->click();
    ASSERT_EQ(ui.DialogRequests.size(), 1u);
    EXPECT_EQ(ui.DialogRequests[0].Filter, "vendaro.ven|vendaro.ven");
    EXPECT_EQ(FromQ(f.SourceLabel()->text()), sample.MainFile);
    // Source and target start out as the same path: the conversion takes place under the original
    // name.
    EXPECT_EQ(FromQ(f.TargetLabel()->text()), sample.MainFile);

    std::vector<int> values;
    // Connected before the run to catch each step; the bar signals only when its value really
    // changes.
    QObject::connect(f.ProgressBar(), &QProgressBar::valueChanged, [&values](int v) { values.push_back(v); });
    // During the run neither a second "Konvertieren" nor closing the window
    // gets through: the window paints, but takes no input.
    bool triedDuringRun = false;
    QTimer::singleShot(0, &f, [&] {
        triedDuringRun = f.Running();
        EXPECT_FALSE(f.ConvertButton()->isEnabled());
        // Calls the handler directly, past the disabled button, so the handler itself has to turn
        // down a second run.
        f.btConvertClick();
        // close() returns false when the window ignores the close event.
        EXPECT_FALSE(f.close());
    });
    f.ConvertButton()->click();
    EXPECT_TRUE(triedDuringRun);
    int converted = 0;
    // Adds 1 for each success message; a second run that got through would make it 2.
    for (const auto& m : ui.Messages) converted += m.Text == "Datenbank konvertiert";
    EXPECT_EQ(converted, 1);

    EXPECT_FALSE(f.Running());
    EXPECT_TRUE(f.centralWidget()->isEnabled());
    ASSERT_FALSE(ui.Messages.empty());
    EXPECT_EQ(ui.Messages.back().Text, "Datenbank konvertiert");
    EXPECT_EQ(ui.Messages.back().Type, TMsgDlgType::mtInformation);
    // The main file now has the new format, while the old one lives on under ".~c1".
    EXPECT_EQ(FileKind(sample.MainFile), "qdr");
    EXPECT_EQ(FileKind(sample.MainFile + ".~c1"), "tsrd");
    // The log shows a header line per table, as the window's list.
    const QStringList log = Rows(f.LogList());
    ASSERT_EQ(log.size(), int(w.logic.lLog.Items.size()));
    // The table name may appear in either spelling, so both are accepted.
    EXPECT_TRUE(log.contains(QString::fromStdString("[" + sample.MainFile + ": Adresse]")) ||
                log.contains(QString::fromStdString("[" + sample.MainFile + ": adresse]")))
        << log.join('\n').toStdString();
    // Progress: steps of 10 upwards, then 100, then back to 0.
    ASSERT_GE(values.size(), 3u);
    EXPECT_EQ(values[0], 10);
    // The size check above must be fatal: with fewer than two values this unsigned subtraction
    // would wrap around.
    EXPECT_EQ(values[values.size() - 2], 100);
    EXPECT_EQ(values.back(), 0);
    // Stops before the last element, because the closing 0 is meant to fall. For 10, 20, 100, 0 it
    // compares 20 with 10 and 100 with 20.
    for (size_t i = 1; i + 1 < values.size(); ++i) EXPECT_GT(values[i], values[i - 1]);
    // Paint events were let through during the run.
    EXPECT_GT(ui.ProcessMessagesCalls, 2);
}

TEST(TmainForm, CopyProgressShowsTableCountAndEstimate) {
    Window w;
    w.form.CopyProgress("Adresse", 0, 1000);
    w.form.CopyProgress("Adresse", 250, 1000);
    const QString text = w.form.StatusLine()->ActivityLabel()->text();
    // Only the beginning is compared, since an estimate behind it depends on elapsed time.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tabelle Adresse: 250 von 1000 Datensätzen"))) << text.toStdString();
}

TEST(TmainForm, ConnectionListsTablesAndOpensOne) {
    TempDir dir;
    SampleOptions options;
    options.Product = "ven";
    options.Folder = dir.Path();
    options.Records = 20;
    const SampleResult sample = WriteSample(options);

    ScriptedUiServices ui;
    ScopedUi scope(ui);
    Window w;
    std::string shownCaption;
    // -1 tells "never called" apart from a table with no records.
    int shownRecords = -1;
    // Takes the place of the data window. Caption and record count are copied out during the call,
    // so the data set is not needed afterwards.
    w.form.ShowDataSet = [&](TDataSet& dataSet, const std::string& caption) {
        shownCaption = caption;
        shownRecords = dataSet.RecordCount();
    };
    ui.OpenPaths.push_back(sample.MainFile);
    w.form.FindAction(QStringLiteral("Tessera"))->trigger();
    ASSERT_EQ(ui.DialogRequests.size(), 1u);
    EXPECT_EQ(ui.DialogRequests[0].Filter, "Tessera (*.tsrd)|*.tsrd|*.*|*.*");
    const QStringList tables = Rows(w.form.TablesPanel()->List());
    // The panel must mirror the logic object's table list, one row per item.
    ASSERT_EQ(tables.size(), int(w.logic.lTab.Items.size()));
    ASSERT_TRUE(tables.contains(QStringLiteral("Artikel"))) << tables.join(',').toStdString();
    EXPECT_TRUE(ui.Messages.empty()) << ui.LastMessage();

    w.form.OpenTable("Artikel");
    EXPECT_EQ(shownCaption, "Artikel");
    EXPECT_EQ(shownRecords, 20);

    w.form.FindAction(QStringLiteral("Disconnect"))->trigger();
    // Disconnecting has to empty the visible list as well as close the database.
    EXPECT_EQ(w.form.TablesPanel()->List()->count(), 0);
    EXPECT_FALSE(w.dbm.TsrDatabase.Connected());
}
