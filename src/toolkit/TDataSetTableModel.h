#pragma once
// A Qt table model over any dataset of the platform framework. It follows
// the dataset through the observer interface: a data-set change reloads the
// rows, a scroll only moves the current row, a field or state change
// refreshes the current row. While the dataset's controls are disabled the
// framework sends nothing, and the EnableControls that ends the disabling
// sends one change, so the model reloads once.
//
// Painting must never move the user's record: the rows are read once per
// reload into a cache (display texts and a bookmark per record), walking the
// dataset and returning to the record it stood on.
#include <QAbstractTableModel>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/DataSet.h"

namespace traxel {

class TDataSetTableModel : public QAbstractTableModel, public TDataSetObserver {
    Q_OBJECT
public:
    explicit TDataSetTableModel(QObject* parent = nullptr);
    ~TDataSetTableModel() override;

    void SetDataSet(TDataSet* dataSet);
    TDataSet* DataSet() const { return dataSet_; }

    // Explicit columns: one per entry, the field it shows and its heading.
    // No columns (the default) means every field of the dataset.
    struct Column {
        std::string FieldName;
        std::string Title;
    };
    void SetColumns(const std::vector<Column>& columns);
    bool HasExplicitColumns() const { return !columns_.empty(); }
    // The columns as shown (explicit or every field).
    const std::vector<Column>& ShownColumns() const { return shown_; }
    // The field of a column; nullptr when the dataset has no such field.
    TField* ColumnField(int column) const;

    // Row of the dataset's current record; -1 when there is none.
    int CurrentRow() const { return currentRow_; }
    // Moves the dataset to the record of the row (posting pending changes as
    // the dataset does on every move). False when the row is gone.
    bool MoveToRow(int row);
    // Number of full reloads so far (for the grid's own bookkeeping and tests).
    int ReloadCount() const { return reloadCount_; }
    // Reads every row again.
    void Reload();

    // QAbstractTableModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // TDataSetObserver
    void DataSetEvent(TDataSet& dataSet, TDataEvent event) override;

signals:
    void CurrentRowChanged(int row);

private:
    struct Row {
        std::string Bookmark;  // empty for the record being inserted
        std::vector<std::string> Texts;
    };
    void BuildShownColumns();
    void ReadRows();
    Row ReadCurrentRow();
    void RefreshCurrentRow();
    void UpdateCurrentRow();
    int InsertRowIndex() const;

    TDataSet* dataSet_ = nullptr;
    std::vector<Column> columns_;
    std::vector<Column> shown_;
    std::vector<Row> rows_;
    std::unordered_map<std::string, int> rowOfBookmark_;
    int currentRow_ = -1;
    int reloadCount_ = 0;
    bool reading_ = false;    // events caused by the model's own walk are ignored
    bool selfMove_ = false;
    bool insertRowShown_ = false;  // the record being inserted is shown as the last row   // the change a row click causes is only a scroll
};

}  // namespace traxel
