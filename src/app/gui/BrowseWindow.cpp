/*
 * Shows a dataset's records as read-only text by walking the dataset's own cursor, so the caller's
 * position in it is lost.
 */
#include "app/gui/BrowseWindow.h"

#include <QHeaderView>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/DataSet.h"
#include "platform/Field.h"
#include "platform/qt/QtUiServices.h"

namespace traxel {

TBrowseWindow::TBrowseWindow(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("BrowseWindow"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(this);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table_);
    resize(640, 400);
}

void TBrowseWindow::ShowDataSet(TDataSet& dataSet, const std::string& caption) {
    setWindowTitle(ToQ(caption));
    table_->clear();
    const int columns = dataSet.FieldCount();
    table_->setColumnCount(columns);
    QStringList headings;
    for (int c = 0; c < columns; ++c) headings << ToQ(dataSet.Fields(c).FieldName());
    table_->setHorizontalHeaderLabels(headings);
    // clear() empties the cells but keeps the row count. Without this reset, rows of an earlier
    // dataset would be pushed down and stay as blanks.
    table_->setRowCount(0);
    int row = 0;
    // With kMaxRows at 10000, rows 0 to 9999 are filled and reading stops there.
    for (dataSet.First(); !dataSet.Eof() && row < kMaxRows; dataSet.Next(), ++row) {
        table_->insertRow(row);
        for (int c = 0; c < columns; ++c)
            table_->setItem(row, c, new QTableWidgetItem(ToQ(dataSet.Fields(c).DisplayText())));
    }
    dataSet.First();
    show();
    raise();
}

}  // namespace traxel
