/*
 * Drives the grid frame and the form around it against small in-memory datasets built by People,
 * checking popup rules, filtering, column layout, page calls and posting. The first fixture
 * attaches a dataset directly to a frame, the second to a form that passes its settings on to its
 * own frame. Cursor moves travel both ways between dataset and grid, so the tests steer from
 * either side. Opened pages, messages and the clipboard are read back from the state that
 * ToolkitTest shares with the tests.
 */
#include "toolkit/DBForm1.h"
#include "toolkit/DBFrame1.h"

#include <QAction>
#include <QHeaderView>
#include <QTableView>

#include "ToolkitTestSupport.h"
#include "datautil/DBMod.h"
#include "toolkit/TDataSetTableModel.h"
#include "util/Registry.h"

using namespace traxel;
using namespace traxel::toolkittest;

namespace {

class DBFrameFormFrame : public ToolkitTest {
protected:
    // Declared before the frame, so the dataset is destroyed after the frame that points to it.
    std::unique_ptr<TClientDataSet> ds = People(4);
    TDBFrame frame;
    void SetUp() override {
        ToolkitTest::SetUp();
        frame.SetDataSet(ds.get());
    }
    // Finds the column by field name, because its position depends on the column set in use; the
    // field must be among the shown columns. The grid's current row is kept, and row 0 stands in
    // when the grid has no current index and reports -1.
    void SelectColumn(const char* field) {
        int c = 0;
        while (frame.Model->ShownColumns()[size_t(c)].FieldName != field) ++c;
        frame.DBGrid->setCurrentIndex(frame.Model->index(std::max(frame.DBGrid->currentIndex().row(), 0), c));
    }
};

TEST_F(DBFrameFormFrame, PopupRules) {
    struct Case {
        const char* field;
        bool rows, postVisible, filterVisible;
        bool opens, copy, paste, filter, image;
    };
    // Cell selection opens the popup, while row selection suppresses it and leaves the items
    // hidden even with both buttons visible. Paste follows the post button. The value filter needs
    // the filter button and a plain field, so "Daten" gets the image and blob items instead.
    const Case cases[] = {
        {"Name", false, true, true, true, true, true, true, false},
        {"Daten", false, true, true, true, true, true, false, true},
        {"Name", false, false, false, true, true, false, false, false},
        {"Daten", true, true, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SelectColumn(c.field);
        frame.DBGrid->setSelectionBehavior(c.rows ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
        frame.DBNavi->btPost->setVisible(c.postVisible);
        frame.DBNavi->btFilter->setVisible(c.filterVisible);
        // PreparePopup sets the visibility of the items, so it has to run before they are checked.
        EXPECT_EQ(frame.PreparePopup(), c.opens) << c.field;
        EXPECT_EQ(frame.mpCopy->isVisible(), c.copy) << c.field;
        EXPECT_EQ(frame.mpPaste->isVisible(), c.paste) << c.field;
        EXPECT_EQ(frame.mpFilter->isVisible(), c.filter) << c.field;
        EXPECT_EQ(frame.mpImage->isVisible(), c.image) << c.field;
        EXPECT_EQ(frame.mpBlob->isVisible(), c.image) << c.field;
    }
}

TEST_F(DBFrameFormFrame, PopupCopyAndFilterByCellValue) {
    frame.DBNavi->BaseFilter = "[Nr] > 0";
    // Record 2 has the Ort "Basel", and SelectColumn stays on that row, so copy and filter both
    // work with this value.
    ds->Next();
    SelectColumn("Ort");
    frame.mpCopy->trigger();
    EXPECT_EQ(ui.Clipboard, "Basel");
    // The cell condition is put in brackets behind the base filter. Of four records, 1 and 3 are
    // not from Basel, which leaves two; switching the filter off returns to the base filter and
    // all four.
    frame.mpFilterWithoutValue->trigger();
    EXPECT_EQ(ds->Filter(), "[Nr] > 0 and ([Ort] <> 'Basel')");
    EXPECT_EQ(ds->RecordCount(), 2);
    frame.mpFilterOff->trigger();
    EXPECT_EQ(ds->Filter(), "[Nr] > 0");
    EXPECT_EQ(ds->RecordCount(), 4);
}

TEST_F(DBFrameFormFrame, ColumnsWidthsAndLayout) {
    // The text after the arrow is the column title, so ColumnFieldsText returns "Ort" and not
    // "Stadt".
    frame.SetColumns("Name,Ort->Stadt");
    ASSERT_EQ(frame.Model->columnCount(), 2);
    EXPECT_EQ(frame.ColumnFieldsText(), "Name,Ort");
    // Widths are accepted with semicolons but written back with commas. The 600 stays until the
    // "#" call cuts it to 400; the 50 is below the cap and unchanged.
    frame.SetColumnWidths("600;50");
    EXPECT_EQ(frame.DBGrid->columnWidth(0), 600);
    frame.SetColumns("#");  // keeps the columns, caps the width
    EXPECT_EQ(frame.ColumnFieldsText(), "Name,Ort");
    EXPECT_EQ(frame.ColumnWidthsText(), "400,50");
    DataSetCommand(*ds, "refresh");  // a reload keeps the widths
    EXPECT_EQ(frame.ColumnWidthsText(), "400,50");
    frame.setObjectName("Kunden");
    frame.SaveLayout("x");
    // The registry names join the object name, F for fields or P for widths, and the suffix given
    // to SaveLayout.
    EXPECT_EQ(RegRead("#t\\Grid", "Kunden_F_x"), "Name,Ort");
    EXPECT_EQ(RegRead("#t\\Grid", "Kunden_P_x"), "400,50");
    // Showing all six fields first proves that LoadLayout really brings the two saved columns
    // back.
    frame.SetColumns("*");
    EXPECT_EQ(frame.Model->columnCount(), 6);
    frame.LoadLayout("x");
    EXPECT_EQ(frame.ColumnFieldsText(), "Name,Ort");
    EXPECT_EQ(frame.ColumnWidthsText(), "400,50");
}

TEST_F(DBFrameFormFrame, DoubleAndTitleClicksOpenTheToolPages) {
    TdbTool& tool = TdbTool::Instance();
    frame.SetColumns("Nr,Notiz,Daten");
    frame.CellDoubleClick(1);
    EXPECT_EQ(shownPage, tool.Memo);
    frame.CellDoubleClick(2);
    EXPECT_EQ(shownPage, tool.Blob);
    // A plain number column opens no page, so the count stays at the two runs from the memo and
    // blob columns.
    frame.CellDoubleClick(0);
    EXPECT_EQ(dialogRuns, 2);
    // A GridTag of 1 swallows one title click and is reset to 0 by it, so the next click opens a
    // page again.
    frame.GridTag = 1;
    frame.TitleClick(0);
    EXPECT_EQ(dialogRuns, 2);
    EXPECT_EQ(frame.GridTag, 0);
    frame.TitleClick(0);
    EXPECT_EQ(shownPage, tool.FeldFiltern);
    EXPECT_EQ(tool.FeldFiltern->eField->currentText().toStdString(), "Nr");
    // With the filter button hidden, a title click falls back to the search page, again with the
    // clicked field preselected.
    frame.DBNavi->btFilter->setVisible(false);
    frame.TitleClick(0);
    EXPECT_EQ(shownPage, tool.Suchen);
    EXPECT_EQ(tool.Suchen->eSuchFeld->currentText().toStdString(), "Nr");
}

TEST_F(DBFrameFormFrame, PasteTypesTheClipboardIntoTheCell) {
    frame.show();
    frame.activateWindow();
    frame.DBGrid->setFocus();
    ds->Next();
    SelectColumn("Ort");
    ui.Clipboard = "Thun";
    frame.mpPaste->trigger();
    frame.DBGrid->setCurrentIndex(frame.Model->index(2, 1));  // leaving the row posts it
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    // The grid moved to row 2, which is record 3, so one step back reaches the record that was
    // pasted into.
    ds->Prior();
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 2);
    EXPECT_EQ(ds->FieldByName("Ort").AsString(), "Thun");
}

TEST_F(DBFrameFormFrame, GridFollowsTheDatasetAndMovesIt) {
    ds->Next();
    ds->Next();
    EXPECT_EQ(frame.DBGrid->currentIndex().row(), 2);
    frame.DBGrid->setCurrentIndex(frame.Model->index(0, 1));
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 1);
}

class DBFrameFormForm : public ToolkitTest {
protected:
    std::unique_ptr<TClientDataSet> ds = People(6);
    TDBForm form;
    void SetUp() override {
        ToolkitTest::SetUp();
        form.SetDataSet(ds.get());
        form.setWindowTitle("Personen");
    }
};

TEST_F(DBFrameFormForm, ShowAppliesFilterSearchAndLayout) {
    // The value names are built from the frame's name, F or P, the window title "Personen" and the
    // layout suffix "1". They must exist before show, which loads the layout.
    RegWrite("#t\\Grid", "DBFrame1_F_Personen1", "Name,Nr");
    RegWrite("#t\\Grid", "DBFrame1_P_Personen1", "120,60");
    form.FilterText = "[Ort] = 'Bern'";
    form.SearchText = "Name=Name5";
    form.LayoutSuffix = "1";
    form.show();
    EXPECT_EQ(form.DBFrame1->DBNavi->BaseFilter, "[Ort] = 'Bern'");
    // Records 1, 3 and 5 of six are from Bern. The search then runs inside this filtered view and
    // stops at record 5.
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 5);
    EXPECT_EQ(form.DBFrame1->ColumnWidthsText(), "120,60");
    EXPECT_TRUE(form.DBFrame1->DBNavi->btClose->isVisible());
    EXPECT_TRUE(form.DBFrame1->DBNavi->mnSetValues->isVisible());
    form.DBFrame1->DBGrid->setColumnWidth(0, 90);
    // Closing saves the changed width under the same name and clears the filter and suffix, so
    // they do not carry over to the next show.
    form.close();
    EXPECT_EQ(RegRead("#t\\Grid", "DBFrame1_P_Personen1"), "90,60");
    EXPECT_TRUE(form.FilterText.empty());
    EXPECT_TRUE(form.LayoutSuffix.empty());
}

TEST_F(DBFrameFormForm, LeavingPostsAndAFailingPostKeepsTheFormOpen) {
    form.show();
    ds->Edit();
    ds->FieldByName("Name").SetAsString("Neu");
    form.FormDeactivate();
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds->FieldByName("Name").AsString(), "Neu");
    // The appended record has no Nr, so the post attempted by close fails; the error is reported
    // once and the form stays open until the record is cancelled.
    ds->FieldByName("Nr").Required = true;
    ds->Append();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(ui.Messages.size(), 1u);
    EXPECT_EQ(ui.Messages[0].Type, TMsgDlgType::mtError);
    ds->Cancel();
    EXPECT_TRUE(form.close());
}

TEST_F(DBFrameFormForm, CloseButtonAndSelectionBar) {
    form.show();
    form.DBFrame1->DBNavi->btClose->trigger();
    EXPECT_FALSE(form.isVisible());
    form.show();
    // Cancelling the selection must also end a pending edit, otherwise the dataset would stay in
    // edit state behind a hidden form.
    ds->Edit();
    form.btSelectCancel->trigger();
    EXPECT_EQ(ds->State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.Selected);
}

}  // namespace
