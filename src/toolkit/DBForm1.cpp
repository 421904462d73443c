/*
 * Shows a dataset in a window around one TDBFrame and ties the window's events to data handling.
 * Showing runs FormShow, losing activation runs FormDeactivate, and closing runs FormCloseQuery
 * and then FormClose. The caller sets FilterText, SearchText and LayoutSuffix before each show,
 * because FormClose empties all three.
 */
#include "toolkit/DBForm1.h"

#include <QAction>
#include <QCloseEvent>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "datautil/DBMod.h"
#include "toolkit/DBFrame1.h"

namespace traxel {

TDBForm::TDBForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("DBForm"));
    SelectBar = new QToolBar(this);
    btSelectOK = SelectBar->addAction(QString::fromUtf8("&OK - übernehmen"));
    btSelectCancel = SelectBar->addAction(QStringLiteral("Abbrechen"));
    SelectBar->hide();
    DBFrame1 = new TDBFrame(this);
    DBFrame1->setObjectName(QStringLiteral("DBFrame1"));
    StatusBar1 = new QStatusBar(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(SelectBar);
    layout->addWidget(DBFrame1, 1);
    layout->addWidget(StatusBar1);
    FilterText.clear();
    SearchText.clear();

    TDBNavi* navi = DBFrame1->DBNavi;
    navi->btClose->setVisible(true);
    navi->mnSetValues->setVisible(true);
    navi->mnReplaceValues->setVisible(true);
    connect(navi->btClose, &QAction::triggered, this, [this] { close(); });
    connect(btSelectOK, &QAction::triggered, this, [this] {
        Selected = true;
        close();
    });
    connect(btSelectCancel, &QAction::triggered, this, [this] {
        // Pending edits are cancelled before close(), because FormCloseQuery would otherwise post
        // them.
        DataSetCommand(DataSet(), "cancel");
        close();
    });
}

void TDBForm::SetDataSet(TDataSet* dataSet) { DBFrame1->SetDataSet(dataSet); }

TDataSet* TDBForm::DataSet() const { return DBFrame1->DataSet(); }

std::string TDBForm::LayoutName() const { return windowTitle().toStdString() + LayoutSuffix; }

void TDBForm::FormShow() {
    Selected = false;
    TDataSet* ds = DataSet();
    if (!FilterText.empty() && ds) {
        // BaseFilter lets the frame and the navigator hand this filter to AddFilter again after
        // the user changes or removes their own.
        DBFrame1->DBNavi->BaseFilter = FilterText;
        AddFilter(*ds, FilterText);
    }
    if (!LayoutSuffix.empty()) DBFrame1->LoadLayout(LayoutName());
    // The search comes after the filter, so that it runs on the filtered records.
    if (!SearchText.empty() && ds) SearchRecord(*ds, SearchText, 0, false);
    DBFrame1->DBGrid->setFocus();
}

void TDBForm::FormDeactivate() { DataSetCommand(DataSet(), "post", false); }

bool TDBForm::FormCloseQuery() {
    TDataSet* ds = DataSet();
    // A missing or closed dataset does not block closing; a failed post does, since closeEvent
    // then ignores the event.
    return !ds || !ds->Active() || DataSetCommand(ds, "post", true);
}

void TDBForm::FormClose() {
    FilterText.clear();
    SearchText.clear();
    if (!LayoutSuffix.empty()) DBFrame1->SaveLayout(LayoutName());
    // Cleared last, because LayoutName still needs the suffix for saving.
    LayoutSuffix.clear();
}

void TDBForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing, and
    // must not reset Selected or search again.
    if (!event->spontaneous()) FormShow();
}

void TDBForm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) FormDeactivate();
}

void TDBForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

}  // namespace traxel
