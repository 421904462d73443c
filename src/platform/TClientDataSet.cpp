/*
 * Serves the records of an in-memory table to TDataSet's navigation and editing. rows_ and ids_
 * run in parallel, so each insert and delete must touch both at the same place; the id is what a
 * bookmark carries. cursor_ ranges from -1, the crack before the first row, to rows_.size(), the
 * crack after the last, and the internal methods move it while the base class decides which
 * records are shown.
 */
#include "platform/TClientDataSet.h"

#include <algorithm>

#include "platform/ClientDataSetFile.h"

namespace traxel {

void TClientDataSet::CreateDataSet() {
    Close();
    if (FieldDefs().Count() == 0) throw EDatabaseError("Missing data provider or data packet");
    rows_.clear();
    ids_.clear();
    idsAscending_ = true;
    created_ = true;
    Open();
}

void TClientDataSet::EmptyDataSet() {
    CheckActive();
    // Cancel must come before the clearing: otherwise First would post a changed edit whose row is
    // already gone.
    Cancel();
    rows_.clear();
    ids_.clear();
    idsAscending_ = true;
    First();
}

void TClientDataSet::InternalOpen() {
    if (!created_) {
        if (FieldDefs().Count() == 0) throw EDatabaseError("Missing data provider or data packet");
        created_ = true;
    }
    cursor_ = -1;
}

// Rows and ids stay in memory, so opening again shows the same records.
void TClientDataSet::InternalClose() { cursor_ = -1; }

bool TClientDataSet::InternalGetRecord(TGetMode mode) {
    int64_t n = int64_t(rows_.size());
    switch (mode) {
        case TGetMode::gmNext:
            if (cursor_ + 1 >= n) {
                cursor_ = n;
                return false;
            }
            ++cursor_;
            return true;
        case TGetMode::gmPrior:
            if (cursor_ - 1 < 0 || n == 0) {
                cursor_ = -1;
                return false;
            }
            // From the end crack this lands on the last row: with 3 rows, cursor_ 3 becomes 2.
            cursor_ = std::min(cursor_, n) - 1;
            return true;
        case TGetMode::gmCurrent: return cursor_ >= 0 && cursor_ < n;
    }
    return false;
}

bool TClientDataSet::GetFieldData(int index, Variant& value) {
    if (cursor_ < 0 || cursor_ >= int64_t(rows_.size())) return false;
    const Row& r = rows_[size_t(cursor_)];
    if (size_t(index) >= r.size() || r[size_t(index)].IsClear()) return false;
    value = r[size_t(index)];
    return true;
}

void TClientDataSet::InternalPost() {
    Row row(static_cast<size_t>(FieldCount()));
    for (int i = 0; i < FieldCount(); ++i) row[size_t(i)] = BufferValue(i);
    if (IsInserting()) {
        // The row goes in before the cursor's row, or at the end when appending or off any row.
        // With ids 1, 2, 3 and the cursor on 2, inserting gives 1, 4, 2, 3, and idsAscending_
        // turns false.
        size_t at = rows_.size();
        if (!IsAppending() && cursor_ >= 0 && cursor_ < int64_t(rows_.size())) at = size_t(cursor_);
        if (at != rows_.size()) idsAscending_ = false;
        rows_.insert(rows_.begin() + std::ptrdiff_t(at), std::move(row));
        ids_.insert(ids_.begin() + std::ptrdiff_t(at), nextId_++);
        cursor_ = int64_t(at);
    } else {
        rows_.at(size_t(cursor_)) = std::move(row);
    }
}

void TClientDataSet::InternalDelete() {
    rows_.erase(rows_.begin() + std::ptrdiff_t(cursor_));
    ids_.erase(ids_.begin() + std::ptrdiff_t(cursor_));
    // The following record moved into this place: step back onto the crack
    // before it.
    --cursor_;
}

std::string TClientDataSet::InternalGetBookmark() {
    if (cursor_ < 0 || cursor_ >= int64_t(ids_.size())) return "";
    return std::to_string(ids_[size_t(cursor_)]);
}

bool TClientDataSet::InternalGotoBookmark(const std::string& bookmark) {
    uint64_t id = 0;
    try {
        id = std::stoull(bookmark);
    } catch (...) {
        return false;
    }
    // Ids ascend as long as rows are only appended (the usual case, and
    // every loaded file): then a binary search finds the row; after an
    // insert in the middle every row is searched.
    auto it = ids_.end();
    if (idsAscending_) {
        // lower_bound gives the first id not below the wanted one: in 1, 3 a search for the
        // deleted 2 lands on 3, hence the equality test.
        it = std::lower_bound(ids_.begin(), ids_.end(), id);
        if (it != ids_.end() && *it != id) it = ids_.end();
    } else {
        it = std::find(ids_.begin(), ids_.end(), id);
    }
    if (it == ids_.end()) return false;
    cursor_ = int64_t(it - ids_.begin());
    return true;
}

int TClientDataSet::RecNo() {
    // With a filter text, position in rows_ differs from position in the view, so the base class
    // counts by walking.
    if (Filtered() && !Filter().empty()) return TDataSet::RecNo();
    if (!Active() || State() == TDataSetState::dsInsert || cursor_ < 0 || cursor_ >= int64_t(rows_.size()))
        return -1;
    return int(cursor_) + 1;
}

bool TClientDataSet::InternalGotoRecNo(int recNo) {
    if (recNo < 1 || recNo > int(rows_.size())) return false;
    cursor_ = recNo - 1;
    return true;
}

void TClientDataSet::SetRecNo(int recNo) {
    if (Filtered() && !Filter().empty()) return TDataSet::SetRecNo(recNo);
    CheckBrowseMode();
    if (recNo < 1 || recNo > int(rows_.size())) return;
    GotoBookmark(std::to_string(ids_[size_t(recNo - 1)]));
}

void TClientDataSet::SaveToFile(const std::string& path) {
    CheckActive();
    CheckBrowseMode();
    ClientDataSetFile::Write(*this, path);
}

void TClientDataSet::LoadFromFile(const std::string& path) {
    Close();
    // An error thrown here skips the Open below.
    ClientDataSetFile::Read(*this, path);
    created_ = true;
    Open();
}

}  // namespace traxel
