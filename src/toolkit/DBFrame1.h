#pragma once
// The grid frame TDBFrame: the navigator on top, a data grid below it and a
// hidden memo panel beside the grid, all bound to the navigator's dataset.
// It keeps the column layout (fields and widths) in the settings store
// under "#t\Grid".
#include <QWidget>
#include <map>
#include <string>

#include "toolkit/DBNavi1.h"

class QAction;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;

namespace traxel {

class TDataSetTableModel;

class TDBFrame : public QWidget, public TDataSetObserver {
    Q_OBJECT
public:
    explicit TDBFrame(QWidget* parent = nullptr);
    ~TDBFrame() override;

    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return DBNavi->DataSet(); }

    // "#" keeps the columns; "*" or empty shows every field; otherwise one
    // column per entry of the field map. Widths are capped at 400 pixels.
    void SetColumns(const std::string& fieldMap);
    void LimitColumnWidths(int maximum);
    // Widths from a separated list, one per column in order.
    void SetColumnWidths(const std::string& list);
    std::string ColumnFieldsText() const;
    std::string ColumnWidthsText() const;
    void SaveLayout(const std::string& suffix);
    void LoadLayout(const std::string& suffix);

    // The field of the grid's current column; nullptr when none.
    TField* SelectedField() const;
    // Applies the popup's visibility rules; false when it must not open.
    bool PreparePopup();
    void CellDoubleClick(int column);
    void TitleClick(int column);
    // The current cell's text typed into the grid, key by key.
    void TypeText(const std::string& text);

    void ShowMemoPanel(const std::string& field);
    void CloseMemoPanel();

    void DataSetEvent(TDataSet& dataSet, TDataEvent event) override;

    // The grid's tag: a title click with a tag of 1 or more only resets it.
    int GridTag = 0;
    // The grid always shows its cell editor (a Tab moves off it before a new
    // record starts).
    bool AlwaysShowEditor = false;
    static constexpr int kMaxColumnWidth = 400;

    TDBNavi* DBNavi;
    QTableView* DBGrid;
    TDataSetTableModel* Model;
    QSplitter* Splitter;
    QWidget* MemoPanel;
    QPlainTextEdit* MemoEdit;
    QPushButton *btMemoClose, *btMemoWide;
    QMenu* mPop;
    QAction *mpSetBookmark, *mpGotoBookmark, *mpCopy, *mpPaste, *mpFilter, *mpFilterSet, *mpFilterByValue,
        *mpFilterWithoutValue, *mpFilterOff, *mpMemo, *mpImage, *mpBlob;

private:
    void BuildPopup();
    void FollowModelRow(int row);
    void ApplyWidths();
    void RememberWidth(int column, int width);
    void FilterByCell(const char* op);
    void BeforeNewRecord();
    int DefaultWidth(int column) const;
    std::string CellText() const;

    std::map<std::string, int> widths_;  // by lower-cased field name
    std::string memoField_;
    bool applyingWidths_ = false;
    bool followingModel_ = false;
};

}  // namespace traxel
