/*
 * Exercises the navigator on a 20-record dataset: moving, editing, filtering, and moving data in
 * and out through clipboard and files. An action is triggered, and the test then compares the
 * dataset, the label and the recorded messages. Where an action opens a tool page, the script
 * callback plays the user and must be set before the trigger. Answers, inputs and file paths are
 * likewise queued in ui beforehand.
 */
#include "toolkit/DBNavi1.h"

#include <QAction>
#include <QToolButton>
#include <fstream>

#include "ToolkitTestSupport.h"
#include "datautil/DBMod.h"
#include "util/TextLists.h"

using namespace traxel;
using namespace traxel::toolkittest;

namespace {

class DBNavi : public ToolkitTest {
protected:
    // The dataset comes first so that it outlives the navigator attached to it.
    std::unique_ptr<TClientDataSet> ds = People(20);
    TDBNavi navi;
    void SetUp() override {
        ToolkitTest::SetUp();
        navi.SetDataSet(ds.get());
    }
    int Nr() { return ds->FieldByName("Nr").AsInteger(); }
    std::string Label() { return navi.lRec->text().toStdString(); }
};

TEST_F(DBNavi, MoveButtonsAndRecordLabel) {
    struct Step {
        QAction* TDBNavi::*button;
        int nr;
        const char* label;
    };
    // The order of the steps matters, as prior and next are relative: last gives 20, prior 19,
    // first 1 and next 2. The label starts with a blank.
    const Step steps[] = {{&TDBNavi::btLast, 20, " 20/20"},
                          {&TDBNavi::btPrior, 19, " 19/20"},
                          {&TDBNavi::btFirst, 1, " 1/20"},
                          {&TDBNavi::btNext, 2, " 2/20"}};
    for (const Step& s : steps) {
        (navi.*s.button)->trigger();
        EXPECT_EQ(Nr(), s.nr);
        EXPECT_EQ(Label(), s.label);
    }
    ds->EmptyDataSet();
    // After emptying the dataset the label is refreshed explicitly; without records it shows 0/0.
    navi.UpdateRecordLabel();
    EXPECT_EQ(Label(), " 0/0");
}

TEST_F(DBNavi, GoToRecordNumberOrBookmark) {
    struct Case {
        const char* input;
        int start;
        int nr;
    };
    // Too large a number is clamped to the last record, so 999 leads to 20. Zero and text that is
    // no number leave the cursor where it started, here on 5 and 3.
    const Case cases[] = {{"999", 1, 20}, {"0", 5, 5}, {"7", 1, 7}, {"abc", 3, 3}};
    for (const Case& c : cases) {
        ds->First();
        ds->MoveBy(c.start - 1);
        ui.Inputs.push_back(c.input);
        navi.lRec->click();
        EXPECT_EQ(Nr(), c.nr) << c.input;
    }
    // The three inputs are consumed by three clicks: "s" stores the current record 3, left over
    // from the last case, "1" moves away, and "P" returns to the stored record.
    ui.Inputs = {"s", "1", "P"};
    navi.lRec->click();  // remembers record 3
    navi.lRec->click();
    EXPECT_EQ(Nr(), 1);
    navi.lRec->click();
    EXPECT_EQ(Nr(), 3);
}

TEST_F(DBNavi, NewDeleteCancelAndPost) {
    navi.btNew->trigger();
    EXPECT_EQ(ds->State(), TDataSetState::dsInsert);
    ds->FieldByName("Name").SetAsString("Neu");
    navi.btPost->trigger();
    EXPECT_EQ(ds->RecordCount(), 21);
    // A cancelled new record leaves no trace, so the count stays at the 21 reached by the post.
    navi.btNew->trigger();
    navi.btCancel->trigger();
    EXPECT_EQ(ds->RecordCount(), 21);
    // Each delete takes one answer: the first is refused and keeps 21 records, the second is
    // confirmed and leaves 20.
    ui.Answers = {mrNo, mrYes};
    navi.btDelete->trigger();
    EXPECT_EQ(ds->RecordCount(), 21);
    navi.btDelete->trigger();
    EXPECT_EQ(ds->RecordCount(), 20);
    EXPECT_EQ(ui.Messages.at(0).Text, "Datensatz löschen?");
}

TEST_F(DBNavi, FilterOffKeepsTheBaseFilter) {
    navi.BaseFilter = "[Ort] = 'Bern'";
    // This stands for a filter set by the user. Filter off replaces it with the base filter and
    // keeps filtering on, giving the ten Bern records out of 20.
    ds->SetFilter("[Nr] < 5");
    ds->SetFiltered(true);
    navi.btFilterOff->trigger();
    EXPECT_EQ(ds->Filter(), "[Ort] = 'Bern'");
    EXPECT_TRUE(ds->Filtered());
    EXPECT_EQ(ds->RecordCount(), 10);
}

TEST_F(DBNavi, FilterPageTextBecomesTheFilterBesideTheBaseFilter) {
    navi.BaseFilter = "[Ort] = 'Bern'";
    script = [](TdbTool& tool) {
        tool.Filtern->eField[0]->setCurrentText("Nr");
        tool.Filtern->eOperator[0]->setCurrentText("<");
        tool.Filtern->eValue[0]->setCurrentText("6");
        tool.Filtern->btSet->click();
    };
    navi.btFilter->trigger();
    // The page's text, including its trailing blank, goes in brackets behind the base filter.
    // Records 1, 3 and 5 match both conditions.
    EXPECT_EQ(ds->Filter(), "[Ort] = 'Bern' and ([Nr] < 6 )");
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST_F(DBNavi, PasteWithEmptyClipboardImportsNothing) {
    navi.mnPaste->trigger();
    EXPECT_EQ(ui.LastMessage(), "Import: 0");
    // With nothing to import, the assignment page must not open at all.
    EXPECT_EQ(dialogRuns, 0);
    EXPECT_EQ(ds->RecordCount(), 20);
}

TEST_F(DBNavi, PasteAssignsColumnsAndListsFailedLines) {
    // Makes the line without a number fail on post, while the complete line goes in.
    ds->FieldByName("Nr").Required = true;
    // The first line supplies the column names. The blank line in between is skipped and counts
    // neither as an import nor as an error.
    ui.Clipboard = "Name\tStadt\tNr\r\nHuber\tThun\t30\r\n\r\nMeier\tBiel\t\r\n";
    script = [this](TdbTool& tool) {
        // The script also runs for the error list that opens at the end, so it must act on the
        // assignment page alone.
        if (tool.PageControl->currentWidget() != tool.FelderZuordnen) return;
        // Auto pairs equal names, which leaves Stadt over; it is source row 1 and is assigned by
        // hand to target row 2, the field Ort.
        tool.FelderZuordnen->btAuto->click();  // Name and Nr
        tool.FelderZuordnen->lSource->setCurrentRow(1);
        tool.FelderZuordnen->lTarget->setCurrentRow(2);  // Stadt -> Ort
        tool.FelderZuordnen->btAssign->click();
        tool.FelderZuordnen->btOK->click();
        (void)this;
    };
    navi.mnPaste->trigger();
    EXPECT_EQ(TdbTool::Instance().AssignedMap, "Name->Name,Stadt->Ort,Nr->Nr,");
    EXPECT_EQ(ui.Messages.at(0).Text, "Import: 1");
    EXPECT_EQ(ds->RecordCount(), 21);
    ASSERT_TRUE(ds->Locate("Name", Variant(std::string("Huber"))));
    EXPECT_EQ(ds->FieldByName("Ort").AsString(), "Thun");
    // The line without a number failed to post and is shown as the error list.
    EXPECT_EQ(shownPage, TdbTool::Instance().Dokument);
    ASSERT_EQ(TdbTool::Instance().ErrList.size(), 2u);  // the post error, then the line
    EXPECT_EQ(TdbTool::Instance().ErrList.back(), "Meier\tBiel\t");
}

TEST_F(DBNavi, CopyAndExportTheSelectedFields) {
    TempDir dir;
    script = [](TdbTool& tool) {
        tool.FelderWaehlen->btNone->click();
        // Item 1 is the field Name. Copy and export both ask for the fields, so the same script
        // serves the two calls.
        tool.FelderWaehlen->lFields->item(1)->setCheckState(Qt::Checked);
        tool.FelderWaehlen->btOK->click();
    };
    ds->SetFilter("[Nr] <= 2");
    ds->SetFiltered(true);
    navi.mnCopy->trigger();
    EXPECT_EQ(ui.Clipboard.substr(0, 4), "Name");
    EXPECT_NE(ui.Clipboard.find("Name2"), std::string::npos);
    EXPECT_EQ(ui.LastMessage(), "Copy: 2");
    // The path has no extension, and the export adds ".txt". The file holds the heading and the
    // two filtered records.
    ui.SavePaths = {dir.Path() + "/liste"};
    navi.mnExport->trigger();
    EXPECT_EQ(ui.LastMessage(), "2 exportiert -> " + dir.Path() + "/liste.txt");
    EXPECT_EQ(ui.DialogRequests.back().Filter, TDBNavi::kExportFilter);
    EXPECT_EQ(LoadLinesFromFile(dir.Path() + "/liste.txt"), (std::vector<std::string>{"Name", "Name1", "Name2"}));
}

TEST_F(DBNavi, BackupAndRestoreThroughTheAssignmentPage) {
    TempDir dir;
    std::string file = dir.Path() + "/t.cds";
    // The filter would limit a backup to two records, so the later count of 20 shows that it was
    // dropped.
    ds->SetFilter("[Nr] <= 2");
    ds->SetFiltered(true);
    ui.SavePaths = {file};
    navi.mnBackup->trigger();
    EXPECT_FALSE(ds->Filtered());  // the backup holds every record
    EXPECT_EQ(ui.LastMessage(), "Backup erstellt: " + file);
    // An empty dataset with the same fields, so auto can pair them all and the count shows just
    // what was restored.
    auto target = People(0);
    TDBNavi other;
    other.SetDataSet(target.get());
    script = [](TdbTool& tool) {
        tool.FelderZuordnen->btAuto->click();
        tool.FelderZuordnen->btOK->click();
    };
    ui.OpenPaths = {file};
    other.mnRestore->trigger();
    EXPECT_EQ(shownPage, TdbTool::Instance().FelderZuordnen);
    EXPECT_EQ(ui.LastMessage(), "20 erstellt");
    EXPECT_EQ(target->RecordCount(), 20);
    // Nothing assigned: nothing restored.
    script = [](TdbTool& tool) { tool.FelderZuordnen->btOK->click(); };
    ui.OpenPaths = {file};
    other.mnRestore->trigger();
    EXPECT_EQ(target->RecordCount(), 20);
}

TEST_F(DBNavi, ImportFileAndPrintRecords) {
    TempDir dir;
    std::string file = dir.Path() + "/neu.csv";
    // The file import splits at semicolons here, whereas the pasted text uses tabs.
    SaveLinesToFile({"Nr;Name", "31;Bauer", "32;Keller"}, file);
    ui.OpenPaths = {file};
    script = [](TdbTool& tool) {
        tool.FelderZuordnen->btAuto->click();
        tool.FelderZuordnen->btOK->click();
    };
    navi.mnImport->trigger();
    EXPECT_EQ(ui.LastMessage(), "Import: 2");
    EXPECT_EQ(ds->RecordCount(), 22);
    // Printing opens a page too, and the clicks meant for the assignment page must not run there.
    script = nullptr;
    navi.FieldList = "Name";
    // The print follows the filter: of the two imported records, Keller with number 32 appears and
    // Bauer with 31 does not.
    ds->SetFilter("[Nr] = 32");
    ds->SetFiltered(true);
    navi.mnPrint->trigger();
    TdbTool& tool = TdbTool::Instance();
    EXPECT_EQ(shownPage, tool.Dokument);
    EXPECT_EQ(tool.Dokument->eTitle->text().toStdString(), "Datensätze drucken");
    std::vector<std::string> lines = tool.Dokument->Lines();
    std::string all;
    for (const std::string& line : lines) all += line + "|";
    EXPECT_NE(all.find("Keller"), std::string::npos) << all;
    EXPECT_EQ(all.find("Bauer"), std::string::npos) << all;
    for (const std::string& line : lines) EXPECT_EQ(line.find("Nr"), std::string::npos);  // only the navigator's fields
}

TEST_F(DBNavi, DeleteAllAsksFirst) {
    // Refusing must leave all 20 records in place; the same action is then confirmed and reports
    // the number deleted.
    ui.Answers = {mrNo};
    navi.mnDeleteAll->trigger();
    EXPECT_EQ(ui.Messages.at(0).Text, "!!! Alle (gefilterte) Datensätze löschen? !!!");
    EXPECT_EQ(ds->RecordCount(), 20);
    ui.Answers = {mrYes};
    navi.mnDeleteAll->trigger();
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_EQ(ui.LastMessage(), "20 gelöscht");
}

}  // namespace
