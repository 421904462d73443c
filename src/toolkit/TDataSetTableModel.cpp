#include "toolkit/TDataSetTableModel.h"

#include "datautil/DataSetCommand.h"
#include "util/Messages.h"

namespace traxel {

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// Reads a field's text without letting a conversion error reach the paint.
std::string SafeDisplayText(TField* field) {
    if (!field) return "";
    try {
        return field->DisplayText();
    } catch (const Exception&) {
        return "";
    }
}

}  // namespace

TDataSetTableModel::TDataSetTableModel(QObject* parent) : QAbstractTableModel(parent) {}

TDataSetTableModel::~TDataSetTableModel() {
    if (dataSet_) dataSet_->RemoveObserver(this);
}

void TDataSetTableModel::SetDataSet(TDataSet* dataSet) {
    if (dataSet_ == dataSet) return;
    if (dataSet_) dataSet_->RemoveObserver(this);
    dataSet_ = dataSet;
    if (dataSet_) dataSet_->AddObserver(this);
    Reload();
}

void TDataSetTableModel::SetColumns(const std::vector<Column>& columns) {
    columns_ = columns;
    Reload();
}

void TDataSetTableModel::BuildShownColumns() {
    shown_ = columns_;
    if (!shown_.empty() || !dataSet_ || !dataSet_->Active()) return;
    for (int i = 0; i < dataSet_->FieldCount(); ++i) {
        const TField& f = dataSet_->Fields(i);
        if (f.Visible) shown_.push_back({f.FieldName(), f.DisplayName()});
    }
}

TField* TDataSetTableModel::ColumnField(int column) const {
    if (!dataSet_ || !dataSet_->Active() || column < 0 || column >= int(shown_.size())) return nullptr;
    return dataSet_->FindField(shown_[size_t(column)].FieldName);
}

TDataSetTableModel::Row TDataSetTableModel::ReadCurrentRow() {
    Row row;
    if (dataSet_->State() != TDataSetState::dsInsert) row.Bookmark = dataSet_->GetBookmark();
    row.Texts.reserve(shown_.size());
    for (size_t c = 0; c < shown_.size(); ++c) row.Texts.push_back(SafeDisplayText(ColumnField(int(c))));
    return row;
}

int TDataSetTableModel::InsertRowIndex() const {
    bool inserting = dataSet_ && dataSet_->State() == TDataSetState::dsInsert;
    return inserting ? int(rows_.size()) : -1;
}

void TDataSetTableModel::ReadRows() {
    bool browsing = dataSet_ && dataSet_->State() == TDataSetState::dsBrowse;
    // A record being edited or inserted cannot be left to walk the others:
    // the rows read before stay, and the change event that ends the edit
    // reads them again.
    if (!browsing && dataSet_ && dataSet_->Active() && !rows_.empty()) {
        insertRowShown_ = InsertRowIndex() >= 0;
        currentRow_ = insertRowShown_ ? int(rows_.size()) : currentRow_;
        if (currentRow_ >= 0 && currentRow_ < int(rows_.size()))
            rows_[size_t(currentRow_)].Texts = ReadCurrentRow().Texts;
        return;
    }
    rows_.clear();
    rowOfBookmark_.clear();
    currentRow_ = -1;
    insertRowShown_ = false;
    if (!dataSet_ || !dataSet_->Active()) return;
    ++reloadCount_;
    reading_ = true;
    if (browsing) {
        std::string here = dataSet_->GetBookmark();
        dataSet_->DisableControls();
        try {
            dataSet_->First();
            while (!dataSet_->Eof()) {
                rowOfBookmark_[dataSet_->GetBookmark()] = int(rows_.size());
                rows_.push_back(ReadCurrentRow());
                dataSet_->Next();
            }
            if (!here.empty()) dataSet_->GotoBookmark(here);
        } catch (const Exception&) {
            // A record the engine cannot read ends the list; the grid shows
            // what was read and the dataset's own operations report the error.
        }
        dataSet_->EnableControls();
    } else if (dataSet_->State() == TDataSetState::dsEdit) {
        rows_.push_back(ReadCurrentRow());
        rowOfBookmark_[rows_.back().Bookmark] = 0;
    }
    reading_ = false;
    int insertRow = InsertRowIndex();
    insertRowShown_ = insertRow >= 0;
    if (insertRow >= 0) {
        currentRow_ = insertRow;
    } else {
        auto it = rowOfBookmark_.find(dataSet_->GetBookmark());
        currentRow_ = it == rowOfBookmark_.end() ? -1 : it->second;
    }
}

void TDataSetTableModel::Reload() {
    beginResetModel();
    BuildShownColumns();
    ReadRows();
    endResetModel();
    emit CurrentRowChanged(currentRow_);
}

void TDataSetTableModel::UpdateCurrentRow() {
    int insertRow = InsertRowIndex();
    int row = insertRow;
    if (row < 0) {
        auto it = rowOfBookmark_.find(dataSet_->GetBookmark());
        if (it == rowOfBookmark_.end()) {
            // A record the cache does not know (added by another cursor).
            if (dataSet_->Eof() && dataSet_->Bof()) return;
            Reload();
            return;
        }
        row = it->second;
    }
    if (row != currentRow_) {
        currentRow_ = row;
        emit CurrentRowChanged(currentRow_);
    }
}

void TDataSetTableModel::RefreshCurrentRow() {
    if (!dataSet_ || !dataSet_->Active()) return;
    bool inserting = InsertRowIndex() >= 0;
    if (inserting != insertRowShown_) {
        int row = int(rows_.size());
        if (inserting) {
            beginInsertRows(QModelIndex(), row, row);
            insertRowShown_ = true;
            endInsertRows();
            currentRow_ = row;
            emit CurrentRowChanged(currentRow_);
        } else {
            beginRemoveRows(QModelIndex(), row, row);
            insertRowShown_ = false;
            endRemoveRows();
            UpdateCurrentRow();
        }
    }
    if (currentRow_ < 0 || shown_.empty()) return;
    if (currentRow_ < int(rows_.size())) rows_[size_t(currentRow_)].Texts = ReadCurrentRow().Texts;
    emit dataChanged(index(currentRow_, 0), index(currentRow_, int(shown_.size()) - 1));
}

bool TDataSetTableModel::MoveToRow(int row) {
    if (!dataSet_ || !dataSet_->Active() || row < 0 || row >= int(rows_.size())) return false;
    if (row == currentRow_) return true;
    selfMove_ = true;
    bool done = false;
    try {
        dataSet_->GotoBookmark(rows_[size_t(row)].Bookmark);
        done = true;
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
    }
    selfMove_ = false;
    UpdateCurrentRow();
    return done;
}

void TDataSetTableModel::DataSetEvent(TDataSet&, TDataEvent event) {
    if (reading_) return;
    switch (event) {
        case TDataEvent::deDataSetChange:
            if (selfMove_) {
                UpdateCurrentRow();
            } else {
                Reload();
            }
            break;
        case TDataEvent::deDataSetScroll:
            UpdateCurrentRow();
            break;
        case TDataEvent::deRecordChange:
        case TDataEvent::deFieldChange:
        case TDataEvent::deUpdateState:
            RefreshCurrentRow();
            break;
    }
}

int TDataSetTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return int(rows_.size()) + (insertRowShown_ ? 1 : 0);
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    size_t row = size_t(index.row()), col = size_t(index.column());
    if (row < rows_.size()) {
        const Row& r = rows_[row];
        if (role == Qt::EditRole && int(row) == currentRow_) {
            TField* f = ColumnField(index.column());
            try {
                return f ? Q(f->Text()) : QVariant();
            } catch (const Exception&) {
                return {};
            }
        }
        return col < r.Texts.size() ? Q(r.Texts[col]) : QVariant();
    }
    // The record being inserted is read live from the dataset's buffer.
    TField* f = ColumnField(index.column());
    return Q(role == Qt::EditRole && f ? f->Text() : SafeDisplayText(f));
}

QVariant TDataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section == currentRow_ ? QVariant(QStringLiteral("\u25B6")) : QVariant();
    if (section < 0 || section >= int(shown_.size())) return {};
    return Q(shown_[size_t(section)].Title);
}

Qt::ItemFlags TDataSetTableModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    TField* field = ColumnField(index.column());
    if (field && !field->ReadOnly && !field->IsBlob() && dataSet_->CanModify()) f |= Qt::ItemIsEditable;
    return f;
}

bool TDataSetTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid()) return false;
    TField* field = ColumnField(index.column());
    if (!field) return false;
    if (index.row() < int(rows_.size()) && index.row() != currentRow_ && !MoveToRow(index.row())) return false;
    if (!DataSetCommand(dataSet_, "edit", true)) return false;
    try {
        field->SetEditText(value.toString().toStdString());
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
        return false;
    }
    return true;
}

}  // namespace traxel
