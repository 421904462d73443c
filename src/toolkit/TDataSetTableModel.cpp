/*
 * Presents a dataset to Qt views as a flat table, reading rows in chunks when a cell is first
 * asked for. A cell request goes through RowAt, which loads the chunk or renews its place in the
 * use order. Dataset events arrive in DataSetEvent and end in a reload, a move of the current row
 * or a refresh of its texts. Both paths share the record count, the shown columns and the chunk
 * cache; Reload renews them together, because cached texts are indexed by shown column and cached
 * rows by position.
 */
#include "toolkit/TDataSetTableModel.h"

#include <algorithm>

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
    // The dataset must still be alive here; call SetDataSet(nullptr) first if it is to be
    // destroyed before the model.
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
    // Explicit columns win even while the dataset is closed. Without them only fields marked
    // Visible get a column, and a missing or closed dataset leaves none.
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

// Returns one text per shown column, empty for a missing or unreadable field, because data() picks
// a text by column number. Inside ReadRowsAside the texts are those of the visited record, not of
// the user's current one.
std::vector<std::string> TDataSetTableModel::ReadCurrentTexts() const {
    std::vector<std::string> texts;
    texts.reserve(shown_.size());
    for (size_t c = 0; c < shown_.size(); ++c) texts.push_back(SafeDisplayText(ColumnField(int(c))));
    return texts;
}

int TDataSetTableModel::InsertRowIndex() const {
    bool inserting = dataSet_ && dataSet_->State() == TDataSetState::dsInsert;
    return inserting ? rowCount_ : -1;
}

int TDataSetTableModel::CachedRowCount() const {
    int n = 0;
    for (const auto& [number, chunk] : chunks_) n += int(chunk.Rows.size());
    return n;
}

void TDataSetTableModel::ClearCache() {
    chunks_.clear();
    chunkUse_.clear();
    rowOfBookmark_.clear();
}

void TDataSetTableModel::DropChunk(int chunk) {
    auto it = chunks_.find(chunk);
    if (it == chunks_.end()) return;
    for (const Row& r : it->second.Rows) rowOfBookmark_.erase(r.Bookmark);
    chunkUse_.erase(it->second.Use);
    chunks_.erase(it);
}

void TDataSetTableModel::LoadChunk(int chunk) {
    while (int(chunks_.size()) >= kMaxChunks) DropChunk(chunkUse_.back());
    Chunk c;
    // With 1000 records, chunk 3 starts at row 768 and takes min(256, 232) = 232 rows.
    const int first = chunk * kChunkRows;
    const int count = std::min(kChunkRows, rowCount_ - first);
    c.Rows.reserve(size_t(std::max(count, 0)));
    try {
        dataSet_->ReadRowsAside(first, count, [&](int) {
            Row row;
            row.Bookmark = dataSet_->VisitedBookmark();
            row.Texts = ReadCurrentTexts();
            c.Rows.push_back(std::move(row));
        });
    } catch (const Exception&) {
        // A record the engine cannot read ends the chunk; the grid shows
        // what was read and the dataset's own operations report the error.
    }
    for (size_t i = 0; i < c.Rows.size(); ++i) rowOfBookmark_[c.Rows[i].Bookmark] = first + int(i);
    chunkUse_.push_front(chunk);
    c.Use = chunkUse_.begin();
    // A chunk cut short by an error is cached as well, so repaints do not repeat the failing read
    // until the chunk is dropped or the cache cleared.
    chunks_.emplace(chunk, std::move(c));
}

// The returned pointer lasts only until its chunk is dropped or the cache is cleared, so it must
// not be kept.
const TDataSetTableModel::Row* TDataSetTableModel::RowAt(int row) {
    if (!dataSet_ || !dataSet_->Active() || row < 0 || row >= rowCount_) return nullptr;
    // Row 700 lies in chunk 700 / 256 = 2, at place 700 % 256 = 188.
    const int chunk = row / kChunkRows;
    auto it = chunks_.find(chunk);
    if (it == chunks_.end()) {
        LoadChunk(chunk);
        it = chunks_.find(chunk);
    } else if (it->second.Use != chunkUse_.begin()) {
        // Splicing moves the list node itself, so the iterator stored in the chunk stays valid.
        chunkUse_.splice(chunkUse_.begin(), chunkUse_, it->second.Use);
    }
    const size_t at = size_t(row % kChunkRows);
    return at < it->second.Rows.size() ? &it->second.Rows[at] : nullptr;
}

// The row of the dataset's current record: the record being inserted is
// the extra last row; a record at either end of the view needs no search;
// a cached record is looked up by bookmark; anything else asks the dataset
// for its position.
int TDataSetTableModel::LocateCurrentRow() {
    if (!dataSet_ || !dataSet_->Active()) return -1;
    const int insertRow = InsertRowIndex();
    if (insertRow >= 0) return insertRow;
    if (rowCount_ == 0 || dataSet_->IsEmpty()) return -1;
    auto it = rowOfBookmark_.find(dataSet_->GetBookmark());
    if (it != rowOfBookmark_.end()) return it->second;
    if (dataSet_->Bof()) return 0;
    if (dataSet_->Eof()) return rowCount_ - 1;
    const int recNo = dataSet_->RecNo();
    // RecNo counts from 1 and rows from 0. A number outside the counted records gives -1, which
    // makes UpdateCurrentRow reload.
    return recNo >= 1 && recNo <= rowCount_ ? recNo - 1 : -1;
}

void TDataSetTableModel::Reload() {
    beginResetModel();
    BuildShownColumns();
    ClearCache();
    rowCount_ = 0;
    currentRow_ = -1;
    insertRowShown_ = false;
    if (dataSet_ && dataSet_->Active()) {
        ++reloadCount_;
        try {
            // The record being inserted is not counted yet; it is shown as
            // the extra last row.
            rowCount_ = dataSet_->RecordCount();
        } catch (const Exception&) {
            rowCount_ = 0;
        }
        insertRowShown_ = InsertRowIndex() >= 0;
        // Needs the new rowCount_. The cache is empty here, so the position comes from the insert
        // state, Bof, Eof or RecNo and not from a bookmark.
        currentRow_ = LocateCurrentRow();
    }
    endResetModel();
    // Sent even when the row number is unchanged, because a reset makes Qt views forget their
    // current index.
    emit CurrentRowChanged(currentRow_);
}

void TDataSetTableModel::UpdateCurrentRow() {
    int row = LocateCurrentRow();
    // Reload finds the row itself and does not call back here, so a row that stays unknown cannot
    // cause an endless loop.
    if (row < 0 && dataSet_ && dataSet_->Active() && !dataSet_->IsEmpty()) {
        // A record the view does not know (added by another cursor).
        Reload();
        return;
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
        int row = rowCount_;
        if (inserting) {
            beginInsertRows(QModelIndex(), row, row);
            // rowCount() depends on this flag, so it must change between the begin and end calls.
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
    // The cached texts of the current record follow its changes.
    auto it = chunks_.find(currentRow_ / kChunkRows);
    // Only a chunk already in the cache is patched; any other is read when painted. The inserted
    // row fails the first test, as data() reads it live.
    if (currentRow_ < rowCount_ && it != chunks_.end() && size_t(currentRow_ % kChunkRows) < it->second.Rows.size())
        it->second.Rows[size_t(currentRow_ % kChunkRows)].Texts = ReadCurrentTexts();
    emit dataChanged(index(currentRow_, 0), index(currentRow_, int(shown_.size()) - 1));
}

bool TDataSetTableModel::MoveToRow(int row) {
    if (!dataSet_ || !dataSet_->Active() || row < 0 || row >= rowCount_) return false;
    // Staying on the row leaves the dataset alone, so a pending edit is not posted.
    if (row == currentRow_) return true;
    // While this is set, a data-set change raised by the move is treated as a scroll; otherwise
    // each row click could cost a full reload and the whole cache.
    selfMove_ = true;
    bool done = false;
    try {
        const Row* target = RowAt(row);
        if (target) {
            dataSet_->GotoBookmark(target->Bookmark);
            done = true;
        }
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
    }
    selfMove_ = false;
    UpdateCurrentRow();
    return done;
}

void TDataSetTableModel::DataSetEvent(TDataSet&, TDataEvent event) {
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
    return rowCount_ + (insertRowShown_ ? 1 : 0);
}

int TDataSetTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant TDataSetTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    const int row = index.row();
    const size_t col = size_t(index.column());
    const bool editing = dataSet_ && dataSet_->State() != TDataSetState::dsBrowse;
    if (row < rowCount_ && !(editing && row == currentRow_)) {
        // An editor starts from Text(), while the cache holds only the DisplayText() form.
        if (role == Qt::EditRole && row == currentRow_) {
            TField* f = ColumnField(index.column());
            try {
                return f ? Q(f->Text()) : QVariant();
            } catch (const Exception&) {
                return {};
            }
        }
        // Painting fills the cache: the chunk of the row is read on first
        // sight, without moving the dataset.
        const Row* r = const_cast<TDataSetTableModel*>(this)->RowAt(row);
        return r && col < r->Texts.size() ? Q(r->Texts[col]) : QVariant();
    }
    // The record being edited or inserted is read live from the dataset's buffer.
    TField* f = ColumnField(index.column());
    try {
        return Q(role == Qt::EditRole && f ? f->Text() : SafeDisplayText(f));
    } catch (const Exception&) {
        return {};
    }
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
    // The value goes to the dataset's current record, so the cell's row must become current first.
    // A failed move has to stop here, or the text would land in another record. The inserted row
    // has index rowCount_ and needs no move.
    if (index.row() < rowCount_ && index.row() != currentRow_ && !MoveToRow(index.row())) return false;
    if (!DataSetCommand(dataSet_, "edit", true)) return false;
    try {
        field->SetEditText(value.toString().toStdString());
    } catch (const Exception& e) {
        ShowError(Variant(std::string(e.what())));
        return false;
    }
    // No dataChanged is emitted here; views learn of the new value through RefreshCurrentRow when
    // the dataset reports the change.
    return true;
}

}  // namespace traxel
