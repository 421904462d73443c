// The grid frame and navigator over the two engines' tables, once each.
#include <QAction>
#include <QTableView>
#include <QToolButton>

#include "ToolkitTestSupport.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/QdrFixtures.h"
#include "support/TsrFixtures.h"
#include "toolkit/DBFrame1.h"
#include "toolkit/TDataSetTableModel.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"

using namespace traxel;
using namespace traxel::toolkittest;

namespace {

// The rows cover non-ASCII text, a negative number and a null, so both engines have to carry these
// values through to the grid. The order matters, since Browse expects "Zoë" in row 1.
std::vector<std::vector<Variant>> Rows() {
    return {{Variant("Müller"), Variant(int64_t(17))},
            {Variant("Zoë"), Variant(int64_t(-3))},
            {Variant("Leer"), Variant::Null()}};
}

// Runs the same browsing check against a table of either engine. The frame is a fixture member
// while the tables are locals of the tests, so the frame has to be detached before a table goes
// away.
class EngineTables : public ToolkitTest {
protected:
    TempDir dir;
    TDBFrame frame;

    // Browses the open table: rows, moves, the record label and a search.
    void Browse(TDataSet& table) {
        frame.SetDataSet(&table);
        ASSERT_EQ(frame.Model->rowCount(), 3);
        EXPECT_EQ(frame.Model->data(frame.Model->index(1, 0), Qt::DisplayRole).toString().toStdString(), "Zoë");
        frame.DBNavi->btLast->trigger();
        EXPECT_EQ(frame.DBNavi->lRec->text().toStdString(), " 3/3");
        EXPECT_EQ(frame.DBGrid->currentIndex().row(), 2);
        // Back to the first row through the grid, so that the search has to move the cursor.
        frame.DBGrid->setCurrentIndex(frame.Model->index(0, 1));
        EXPECT_EQ(table.FieldByName("Name").AsString(), "Müller");
        script = [](TdbTool& t) {
            // Lower-case "zo" finds "Zoë", so the search matches part of the text and ignores
            // case.
            t.Suchen->eSuch->setCurrentText("zo");
            t.Suchen->btSearch->click();
        };
        frame.DBNavi->btSearch->trigger();
        EXPECT_EQ(table.FieldByName("Name").AsString(), "Zoë");
        EXPECT_EQ(frame.DBGrid->currentIndex().row(), 1);
        // Detaches the frame while the table is still open, as the caller closes and destroys it
        // next.
        frame.SetDataSet(nullptr);
    }
};

TEST_F(EngineTables, TesseraTable) {
    const std::string path = dir.File("kunden.tsrd");
    // The container file must exist before the table can be built in it.
    CreateCompoundFile(path);
    {
        // The inner block ends the writer's access: the file is closed and its object destroyed
        // before the database opens the same path read-only.
        TfsCompoundFileIntf fs(path, false, false);
        fs.Open();
        TTsrTableSpec spec;
        spec.TableName = "Kunden";
        spec.Level = 4;
        spec.Columns = {tsrfix::Col("Name", tsrcode::String, 30), tsrfix::Col("Nr", tsrcode::Integer)};
        BuildTable(&fs, spec, Rows());
        fs.Close();
    }
    TTsrDatabase db;
    db.DatabaseName = "ToolkitTsr";
    db.Location = path;
    db.ReadOnly = true;
    db.Open();
    TTsrTable table;
    // This table gets its database by pointer, whereas the Quader table finds it by name.
    table.Database = &db;
    table.TableName = "Kunden";
    table.ReadOnly = true;
    table.Open();
    Browse(table);
    table.Close();
    db.Close();
}

TEST_F(EngineTables, QuaderTable) {
    const std::string path = dir.File("kunden.qdr");
    // Creates the table without rows; they are added below through the dataset itself, which tests
    // append and post as well.
    qdrtest::CreateDatabaseWithTables(path, {{"Kunden", {{"Name", "VARCHAR", 40}, {"Nr", "INTEGER"}}, {}}});
    TQdrDatabase db;
    db.SetDatabaseName("ToolkitQdr");
    db.SetDatabaseFileName(path);
    db.Open();
    TQdrTable table;
    // Must equal the name given to the database above, as it is the link between the two.
    table.SetDatabaseName("ToolkitQdr");
    table.SetTableName("Kunden");
    table.Open();
    for (const auto& row : Rows()) {
        table.Append();
        table.FieldByName("Name").SetValue(row[0]);
        table.FieldByName("Nr").SetValue(row[1]);
        table.Post();
    }
    // The appends leave the cursor at the end, so it is put back on the first record.
    table.First();
    Browse(table);
    // An edit in the grid is posted through the navigator.
    frame.SetDataSet(&table);
    // Row 2 is "Leer", whose number was null. The text "5" is converted for the integer field, and
    // the cell must still show it after the post.
    ASSERT_TRUE(frame.Model->setData(frame.Model->index(2, 1), QString("5"), Qt::EditRole));
    frame.DBNavi->btPost->trigger();
    EXPECT_EQ(table.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(frame.Model->data(frame.Model->index(2, 1), Qt::DisplayRole).toString().toStdString(), "5");
    frame.SetDataSet(nullptr);
    table.Close();
    db.Close();
}

}  // namespace
