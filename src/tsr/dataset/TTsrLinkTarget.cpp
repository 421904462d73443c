#include "tsr/dataset/TTsrLinkTarget.h"

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/table/TsrColumnTypes.h"

namespace traxel {

namespace {

constexpr const char* kPartSeparator = ", ";
constexpr size_t kMaxDisplayColumns = 10;

std::string IdText(int32_t id) { return "(" + std::to_string(id) + ")"; }

// Declared length in characters of a text column (the slot holds a length
// prefix of one byte, two beyond 255 characters; UTF-16 two bytes each).
size_t DeclaredLength(const TColumnDefinition& c) {
    if (c.TypeCode == tsrcode::WideString) return size_t(std::max(0, (c.ValueSize() - 2) / 2));
    return size_t(std::max(0, c.ValueSize() - (c.ValueSize() > 256 ? 2 : 1)));
}

// The first n characters of a UTF-8 text.
std::string CutCharacters(const std::string& s, size_t n) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((uint8_t(s[i]) & 0xC0) != 0x80) {
            if (chars == n) return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

}  // namespace

std::string LinkPartText(const TColumnDefinition& column, const Variant& value) {
    if (value.IsClear()) return "";
    std::string text = value.AsString();
    if (column.TypeCode == tsrcode::String || column.TypeCode == tsrcode::WideString ||
        column.TypeCode == tsrcode::Char)
        text = CutCharacters(text, column.TypeCode == tsrcode::Char ? 1 : DeclaredLength(column));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

TTsrLinkTarget::TTsrLinkTarget(TTsrDatabase& db, const std::string& tableName, const std::string& password) {
    const std::string dataFile = ExtractFileExt(tableName).empty() ? tableName + ".dat" : tableName;
    try {
        auto files = std::make_unique<TTsrTableFiles>(db.FileSystem(), dataFile, db.Folder());
        // A link text never needs the referenced table's memo or BLOB data.
        files->Open(true, db.Exclusive, password, true);
        if (!db.Exclusive) ownedLock_ = std::make_unique<TTsrTableLockUse>(db, ChangeFileExt(dataFile, ""));
        ownedFiles_ = std::move(files);
    } catch (const Exception&) {
        ownedLock_.reset();
        return;  // unresolved: every id shows as "(id)"
    }
    files_ = ownedFiles_.get();
    lock_ = ownedLock_.get();
    if (lock_) lock_->SetRefreshHandler([this] { Forget(); });
    FindDisplayColumns();
}

TTsrLinkTarget::TTsrLinkTarget(TTsrTableFiles& own, TTsrTableLockUse* ownLock) : files_(&own), lock_(ownLock) {
    FindDisplayColumns();
}

TTsrLinkTarget::~TTsrLinkTarget() {
    ownedLock_.reset();
    if (ownedFiles_) ownedFiles_->Close();
}

void TTsrLinkTarget::FindDisplayColumns() {
    const TTsrTableHeader& h = files_->Header();
    if (!h.HasAutoInc) return;  // no record ids to find
    for (const std::string& name : h.AutoIncNames) {
        for (int i = 0; i < h.ColumnCount(); ++i)
            if (SameText(h.Columns[size_t(i)].Name, name)) {
                displayColumns_.push_back(i);
                break;
            }
        if (displayColumns_.size() == kMaxDisplayColumns) break;
    }
}

void TTsrLinkTarget::Forget() {
    recordOfId_.clear();
    indexed_ = false;
}

// One pass over the records finds the record number of every id; the
// pass is bounded by the record count, which the file's size bounds.
void TTsrLinkTarget::IndexIds() {
    TTsrDataFile1& d = files_->Data();
    record_.resize(size_t(d.RecordSize()));
    recordOfId_.clear();
    for (int32_t n = d.FirstRecord(); n != kTsrNoRecord; n = d.NextRecord(n)) {
        if (d.ReadRecord(n, record_.data()) != 0) continue;
        const int32_t id = d.AutoIncValue(record_.data());
        if (id != kTsrNoAutoInc) recordOfId_.emplace(id, n);
    }
    indexed_ = true;
}

std::string TTsrLinkTarget::Text(int32_t id) {
    if (!files_ || displayColumns_.empty()) return IdText(id);
    try {
        TsrReadAccess access(lock_);
        if (!indexed_) IndexIds();
        auto it = recordOfId_.find(id);
        if (it == recordOfId_.end()) return IdText(id);
        TTsrDataFile1& d = files_->Data();
        if (d.ReadRecord(it->second, record_.data()) != 0) return IdText(id);
        std::string text;
        for (size_t k = 0; k < displayColumns_.size(); ++k) {
            const int c = displayColumns_[k];
            if (k > 0) text += kPartSeparator;
            text += LinkPartText(d.Column(c), d.DecodeValue(c, record_.data()));
        }
        return text;
    } catch (const Exception&) {
        // A referenced record that cannot be read is not found.
        return IdText(id);
    }
}

}  // namespace traxel
