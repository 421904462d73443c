#pragma once
// A Qt table model over any dataset of the platform framework. It follows
// the dataset through the observer interface: a data-set change reloads the
// rows, a scroll only moves the current row, a field or state change
// refreshes the current row. While the dataset's controls are disabled the
// framework sends nothing, and the EnableControls that ends the disabling
// sends one change, so the model reloads once.
//
// Painting must never move the user's record, and a table of a million
// records must open at once: a reload only takes the record count, and the
// rows are read on demand, a chunk of kChunkRows at a time by position,
// through the dataset's ReadRowsAside (which leaves the current record,
// its state and its buffer alone). At most kMaxChunks chunks are kept; the
// one used longest ago makes room, so memory stays bounded whatever the
// table's size.
#include <QAbstractTableModel>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/TDataSet.h"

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
    // Rows held in the cache now (at most kChunkRows * kMaxChunks).
    int CachedRowCount() const;

    static constexpr int kChunkRows = 256;
    static constexpr int kMaxChunks = 32;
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
        std::string Bookmark;
        std::vector<std::string> Texts;
    };
    struct Chunk {
        std::vector<Row> Rows;
        std::list<int>::iterator Use;  // place in the use order
    };
    void BuildShownColumns();
    std::vector<std::string> ReadCurrentTexts() const;
    void RefreshCurrentRow();
    void UpdateCurrentRow();
    int LocateCurrentRow();
    int InsertRowIndex() const;
    // The cached row, reading its chunk when needed; nullptr when the row
    // could not be read.
    const Row* RowAt(int row);
    void LoadChunk(int chunk);
    void DropChunk(int chunk);
    void ClearCache();

    TDataSet* dataSet_ = nullptr;
    std::vector<Column> columns_;
    std::vector<Column> shown_;
    int rowCount_ = 0;  // records of the view at the last reload
    std::unordered_map<int, Chunk> chunks_;
    std::list<int> chunkUse_;  // chunk numbers, most recently used first
    std::unordered_map<std::string, int> rowOfBookmark_;  // rows of the cached chunks
    int currentRow_ = -1;
    int reloadCount_ = 0;
    bool selfMove_ = false;        // the change a row click causes is only a scroll
    bool insertRowShown_ = false;  // the record being inserted is shown as the last row
};

}  // namespace traxel
