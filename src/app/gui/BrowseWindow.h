#pragma once
// A plain read-only view of a dataset's records, used to show an opened
// table when the data-browsing toolkit is not built in.
#include <QDialog>

#include <string>

class QTableWidget;

namespace traxel {

class TDataSet;

class TBrowseWindow : public QDialog {
    Q_OBJECT
public:
    // At most this many records are read into the view.
    static constexpr int kMaxRows = 10000;

    explicit TBrowseWindow(QWidget* parent = nullptr);
    // Reads the records from the first one on and leaves the dataset on
    // its first record.
    void ShowDataSet(TDataSet& dataSet, const std::string& caption);
    QTableWidget* Table() const { return table_; }

private:
    QTableWidget* table_ = nullptr;
};

}  // namespace traxel
