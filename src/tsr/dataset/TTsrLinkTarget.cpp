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
        if (!db.Exclusive) FOwnedLock = std::make_unique<TTsrTableLockUse>(db, ChangeFileExt(dataFile, ""));
        FOwnedFiles = std::move(files);
    } catch (const Exception&) {
        FOwnedLock.reset();
        return;  // unresolved: every id shows as "(id)"
    }
    FFiles = FOwnedFiles.get();
    FLock = FOwnedLock.get();
    if (FLock) FLock->SetRefreshHandler([this] { Forget(); });
    FindDisplayColumns();
}

TTsrLinkTarget::TTsrLinkTarget(TTsrTableFiles& own, TTsrTableLockUse* ownLock) : FFiles(&own), FLock(ownLock) {
    FindDisplayColumns();
}

TTsrLinkTarget::~TTsrLinkTarget() {
    FOwnedLock.reset();
    if (FOwnedFiles) FOwnedFiles->Close();
}

void TTsrLinkTarget::FindDisplayColumns() {
    const TTsrTableHeader& h = FFiles->Header();
    if (!h.HasAutoInc) return;  // no record ids to find
    for (const std::string& name : h.AutoIncNames) {
        for (int i = 0; i < h.ColumnCount(); ++i)
            if (SameText(h.Columns[size_t(i)].Name, name)) {
                FDisplayColumns.push_back(i);
                break;
            }
        if (FDisplayColumns.size() == kMaxDisplayColumns) break;
    }
}

void TTsrLinkTarget::Forget() {
    FRecordOfId.clear();
    FIndexed = false;
}

// One pass over the records finds the record number of every id; the
// pass is bounded by the record count, which the file's size bounds.
void TTsrLinkTarget::IndexIds() {
    TTsrDataFile1& d = FFiles->Data();
    FRecord.resize(size_t(d.RecordSize()));
    FRecordOfId.clear();
    for (int32_t n = d.FirstRecord(); n != kTsrNoRecord; n = d.NextRecord(n)) {
        if (d.ReadRecord(n, FRecord.data()) != 0) continue;
        const int32_t id = d.AutoIncValue(FRecord.data());
        if (id != kTsrNoAutoInc) FRecordOfId.emplace(id, n);
    }
    FIndexed = true;
}

std::string TTsrLinkTarget::Text(int32_t id) {
    if (!FFiles || FDisplayColumns.empty()) return IdText(id);
    try {
        TsrReadAccess access(FLock);
        if (!FIndexed) IndexIds();
        auto it = FRecordOfId.find(id);
        if (it == FRecordOfId.end()) return IdText(id);
        TTsrDataFile1& d = FFiles->Data();
        if (d.ReadRecord(it->second, FRecord.data()) != 0) return IdText(id);
        std::string text;
        for (size_t k = 0; k < FDisplayColumns.size(); ++k) {
            const int c = FDisplayColumns[k];
            if (k > 0) text += kPartSeparator;
            text += LinkPartText(d.Column(c), d.DecodeValue(c, FRecord.data()));
        }
        return text;
    } catch (const Exception&) {
        // A referenced record that cannot be read is not found.
        return IdText(id);
    }
}

}  // namespace traxel
