#pragma once
// The browse form TDBForm: a window with one grid frame filling its client
// area, a status bar and a hidden selection tool bar. It applies a filter
// and a search when shown, posts pending changes when left, and keeps the
// grid layout per caption and suffix.
#include <QWidget>
#include <string>

class QAction;
class QStatusBar;
class QToolBar;

namespace traxel {

class TDBFrame;
class TDataSet;

class TDBForm : public QWidget {
    Q_OBJECT
public:
    explicit TDBForm(QWidget* parent = nullptr);

    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const;

    // Set by the caller before showing.
    std::string FilterText;
    std::string SearchText;
    std::string LayoutSuffix;

    TDBFrame* DBFrame1;
    QStatusBar* StatusBar1;
    QToolBar* SelectBar;
    QAction *btSelectOK, *btSelectCancel;
    // Set when the form was closed with "&OK - übernehmen".
    bool Selected = false;

    // The form's reactions, public so that they can be driven directly.
    void FormShow();
    void FormDeactivate();
    bool FormCloseQuery();
    void FormClose();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    std::string LayoutName() const;
};

}  // namespace traxel
