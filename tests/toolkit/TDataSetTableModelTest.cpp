/*
 * Checks the table model that presents a dataset as rows and columns, first on five records and
 * then on 40000. Reading cells must leave the dataset's cursor alone, while MoveToRow and the
 * dataset's own moves keep the current row and the record in step. ReloadCount tells a plain move
 * from a rebuilt view, and CachedRowCount shows how much of a large table is held. Rows count from
 * 0 and Nr from 1, so row 2 is record 3.
 */
#include "toolkit/TDataSetTableModel.h"

#include "ToolkitTestSupport.h"
#include "datautil/DBMod.h"

using namespace traxel;
using namespace traxel::toolkittest;

namespace {

class TDataSetTableModelView : public ToolkitTest {
protected:
    // Outlives the model, which is destroyed first and refers to this dataset.
    std::unique_ptr<TClientDataSet> ds = People(5);
    TDataSetTableModel model;
    void SetUp() override {
        ToolkitTest::SetUp();
        model.SetDataSet(ds.get());
    }
    std::string Cell(int row, int col) { return model.data(model.index(row, col), Qt::DisplayRole).toString().toStdString(); }
};

TEST_F(TDataSetTableModelView, ShowsEveryRecordWithoutMovingTheCursor) {
    ds->Next();
    ds->Next();  // record 3
    model.Reload();
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(Cell(0, 1), "Name1");
    EXPECT_EQ(Cell(4, 2), "Bern");
    EXPECT_EQ(model.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Betrag");
    // Cells of the first and last rows were read, yet the dataset still stands on record 3.
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 3);
    EXPECT_EQ(model.CurrentRow(), 2);
}

TEST_F(TDataSetTableModelView, ScrollingMovesTheCurrentRowWithoutReloading) {
    // Taken as a starting value, because attaching the dataset may already have counted.
    int reloads = model.ReloadCount();
    ds->Next();
    ds->Next();
    EXPECT_EQ(model.CurrentRow(), 2);
    EXPECT_TRUE(model.MoveToRow(1));
    EXPECT_EQ(ds->FieldByName("Nr").AsInteger(), 2);
    EXPECT_EQ(model.ReloadCount(), reloads);
}

TEST_F(TDataSetTableModelView, DisabledControlsStopUpdatesAndEnablingRefreshesOnce) {
    int reloads = model.ReloadCount();
    ds->DisableControls();
    ds->Last();
    ds->Append();
    ds->FieldByName("Name").SetAsString("Neu");
    ds->Post();
    // A refresh would normally reach the model, but with controls disabled the row count stays at
    // the old five.
    DataSetCommand(*ds, "refresh");
    EXPECT_EQ(model.ReloadCount(), reloads);
    EXPECT_EQ(model.rowCount(), 5);
    ds->EnableControls();
    // The move, the append and the refresh are gathered into a single reload, which also picks up
    // the new record and the cursor on it.
    EXPECT_EQ(model.ReloadCount(), reloads + 1);
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(Cell(5, 1), "Neu");
    EXPECT_EQ(model.CurrentRow(), 5);
}

TEST_F(TDataSetTableModelView, EditsShowAtOnceAndInsertedRecordsAppearAsLastRow) {
    // Writing a cell puts the dataset into edit state, and the model shows the unposted value.
    ASSERT_TRUE(model.setData(model.index(0, 1), QString("Anders"), Qt::EditRole));
    EXPECT_EQ(ds->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Cell(0, 1), "Anders");
    ds->Post();
    ds->Append();
    // The record counts as a row before it is posted, and cancelling takes the row away again.
    EXPECT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.CurrentRow(), 5);
    ds->FieldByName("Name").SetAsString("Zuletzt");
    EXPECT_EQ(Cell(5, 1), "Zuletzt");
    ds->Cancel();
    EXPECT_EQ(model.rowCount(), 5);
    ASSERT_TRUE(ds->Locate("Name", Variant(std::string("Anders"))));
    EXPECT_EQ(ds->RecordCount(), 5);
}

TEST_F(TDataSetTableModelView, ExplicitColumnsAndBadCellInput) {
    // The pairs are field and title. Column 0 now reads Ort, so row 1 shows "Basel".
    model.SetColumns({{"Ort", "Stadt"}, {"Name", "Name"}});
    EXPECT_EQ(model.columnCount(), 2);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(), "Stadt");
    EXPECT_EQ(Cell(1, 0), "Basel");
    // Memo and BLOB cells are not edited in place; a wrong number is refused
    // with a message.
    model.SetColumns({});
    EXPECT_FALSE(model.flags(model.index(0, 4)) & Qt::ItemIsEditable);
    // Column 3 is Betrag, a number field, once the empty list has brought back the default
    // columns.
    EXPECT_FALSE(model.setData(model.index(0, 3), QString("abc"), Qt::EditRole));
    EXPECT_EQ(ui.Messages.size(), 1u);
}

// A large table opens with its record count only; rows are read in chunks
// as they are shown, the cache stays bounded, and neither reading nor a
// row click or a step reloads the model or moves the record.
class DataSetTableModelLarge : public ToolkitTest {};

TEST_F(DataSetTableModelLarge, ReadsInBoundedChunksWithoutMovingOrReloading) {
    const int kRows = 40000;
    auto big = People(kRows);
    // Placed away from the start, so that any cursor move caused by reading would show.
    big->MoveBy(9);  // record 10
    TDataSetTableModel model;
    model.SetDataSet(big.get());
    const int reloads = model.ReloadCount();
    EXPECT_EQ(model.rowCount(), kRows);
    EXPECT_EQ(model.CachedRowCount(), 0);
    EXPECT_EQ(model.CurrentRow(), 9);
    auto cell = [&](int row, int col) { return model.data(model.index(row, col), Qt::DisplayRole).toString().toStdString(); };
    EXPECT_EQ(cell(kRows - 1, 1), "Name" + std::to_string(kRows));
    EXPECT_EQ(cell(0, 0), "1");
    // Steps of half a chunk touch all parts of the table, so more rows are requested than the
    // cache may hold if the table exceeds its limit.
    for (int row = 0; row < kRows; row += TDataSetTableModel::kChunkRows / 2)
        EXPECT_EQ(cell(row, 0), std::to_string(row + 1)) << row;
    EXPECT_LE(model.CachedRowCount(), TDataSetTableModel::kChunkRows * TDataSetTableModel::kMaxChunks);
    // Guards against passing the upper limit merely because nothing was cached.
    EXPECT_GT(model.CachedRowCount(), 0);
    EXPECT_EQ(big->FieldByName("Nr").AsInteger(), 10);
    EXPECT_EQ(model.ReloadCount(), reloads);
    // First and Last announce a new view; the reload takes the count only.
    big->Last();
    EXPECT_EQ(model.CurrentRow(), kRows - 1);
    big->First();
    EXPECT_EQ(model.CurrentRow(), 0);
    EXPECT_EQ(model.CachedRowCount(), 0);
    const int reloadsAfterMoves = model.ReloadCount();
    // The target lies far from the first record and outside the empty cache, yet neither this jump
    // nor the step after it may reload.
    ASSERT_TRUE(model.MoveToRow(30000));
    EXPECT_EQ(big->FieldByName("Nr").AsInteger(), 30001);
    EXPECT_EQ(model.CurrentRow(), 30000);
    big->Next();
    EXPECT_EQ(model.CurrentRow(), 30001);
    EXPECT_EQ(model.ReloadCount(), reloadsAfterMoves);
    // A filtered view counts and reads the filtered records.
    big->SetFilter("[Ort] = 'Basel'");
    big->SetFiltered(true);
    // Basel belongs to the even numbers, so half the records remain, and the last filtered row
    // 19999 shows Nr 40000.
    EXPECT_EQ(model.rowCount(), kRows / 2);
    EXPECT_EQ(cell(kRows / 2 - 1, 0), std::to_string(kRows));
}

}  // namespace
