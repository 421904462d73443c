/*
 * Runs one index of a table on top of its B-tree: opening, creating, key changes, key lookups and
 * closing. Attach has to come first, since it makes the tree and sets the names, level and access
 * that the rest relies on. A key operation makes sure the index is open, brackets itself with the
 * owner's access calls, lets the tree work and passes the outcome through AfterTreeOp. Results of
 * 0 and 1 come from the tree as they are, while failures are recorded by Fail and returned as
 * negative codes. The description in memory and its copy in page 0 are updated together after
 * changes.
 */
#include "tsr/index/TTsrIndexFile.h"

#include <cstring>

#include "platform/ByteIO.h"
#include "tsr/errors/TTsrLastError.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/index/TsrIndexNames.h"
#include "tsr/index/TsrKeyBuilder.h"

namespace traxel {

namespace {

// Brackets one index operation with the table's begin- and end-access.
class AccessBracket {
public:
    AccessBracket(TTsrIndexOwner* owner, bool exclusive) : owner_(owner) {
        if (owner_) owner_->BeginAccess(exclusive);
    }
    // Ending the access here covers early returns and exceptions as well.
    ~AccessBracket() {
        if (owner_) owner_->EndAccess();
    }
    // A copy would call EndAccess a second time for a single BeginAccess.
    AccessBracket(const AccessBracket&) = delete;
    AccessBracket& operator=(const AccessBracket&) = delete;

private:
    TTsrIndexOwner* owner_;
};

}  // namespace

TTsrIndexFile::TTsrIndexFile() = default;

TTsrIndexFile::~TTsrIndexFile() {
    if (IsOpen()) Close();
}

// Closes the former index first, while its tree and names are still in place, and does not open
// the new one. owner must not be null and has to stay alive while the index is in use, because
// only the pointer is kept.
void TTsrIndexFile::Attach(TTsrIndexOwner* owner, const std::string& tableName, const std::string& indexName,
                           int tableLevel, bool readOnly) {
    if (IsOpen()) Close();
    owner_ = owner;
    tableName_ = tableName;
    indexName_ = indexName;
    level_ = tableLevel;
    kind_ = IndexKindOf(indexName, tableLevel);
    fileName_ = IndexFileNameOf(tableName, indexName, tableLevel);
    // A temporary index stays writable in a read-only table.
    readOnly_ = readOnly && kind_ != tsr_index_kind::Temporary;
    unusable_ = false;
    reason_ = 0;
    tree_ = std::make_unique<TTsrBTree>(owner->IndexFileSystem());
}

// Records the reason and hands result back, so that callers can fail in one return statement. A
// read error names the file, other reasons name the index.
int TTsrIndexFile::Fail(int reason, int result) {
    reason_ = reason;
    const std::string& name = reason == tsr_reason::ReadFileError ? fileName_ : indexName_;
    if (lastError_) lastError_->SetLastReason(reason, name);
    return result;
}

// Has to run after each open or create, because it needs both the description and the key size of
// the open tree. The tree gets the address of the member, which is how Insert can read
// SawDuplicate afterwards.
void TTsrIndexFile::MakeComparer() {
    comparer_ = TTsrKeyComparer(desc_, owner_->IndexTableHeader(), tree_->KeySize(), owner_->KeyCollation());
    tree_->SetComparer(&comparer_);
}

int TTsrIndexFile::Open() {
    if (IsOpen()) return 0;
    if (!tree_->Open(fileName_, level_, readOnly_, false)) {
        unusable_ = true;
        return Fail(tsr_reason::ReadFileError, -2);
    }
    // The buffer spans a full page although only the description is read into it, at its usual
    // place, because ReadIndexDescription works with offsets from the start of page 0.
    std::vector<uint8_t> page0(size_t(tree_->PageSize()), 0);
    const int start = tree_->DescriptionStart();
    try {
        if (!tree_->ReadDescription(0, page0.data() + start, tree_->PageSize() - start))
            throw ETsrIndexCorrupt("description unreadable");
        desc_ = ReadIndexDescription(page0.data(), tree_->PageSize(), level_);
    } catch (const ETsrIndexCorrupt&) {
        tree_->Close();
        // From now on OpenForUse fails at once without trying the file again, until Attach or
        // Create resets the mark.
        unusable_ = true;
        return Fail(tsr_reason::ReadFileError, -2);
    }
    MakeComparer();
    return 0;
}

int TTsrIndexFile::CheckDescription() {
    if (DescriptionFitsTable(desc_, owner_->IndexTableHeader())) return 0;
    tree_->Close();
    unusable_ = true;
    return Fail(tsr_reason::InconsistentIndex, -tsr_reason::InconsistentIndex);
}

int TTsrIndexFile::OpenForUse() {
    if (IsOpen()) return 0;
    if (unusable_) return Fail(tsr_reason::IndexCorrupt, -tsr_reason::IndexCorrupt);
    // The inner block ends the access before a rebuild or the description check begins.
    int r;
    {
        AccessBracket access(owner_, false);
        r = Open();
    }
    if ((r == -1 || r == -2) && IsRebuiltAutomatically(kind_)) {
        // The engine's own indexes are rebuilt from the records, even in a
        // read-only table.
        unusable_ = false;
        TTsrIndexDescription d;
        if (!owner_->OwnIndexDescription(tableName_, indexName_, d)) {
            unusable_ = true;
            return r;
        }
        bool readOnly = readOnly_;
        // The rebuild has to write, so the read-only mark is lifted for it and put back whether or
        // not it succeeded.
        readOnly_ = false;
        r = Rebuild(false, &d);
        readOnly_ = readOnly;
        if (r != 0) {
            if (IsOpen()) tree_->Close();
            unusable_ = true;
            return r;
        }
        if (readOnly && IsOpen()) {
            // Reopen with the table's access.
            tree_->Close();
            r = Open();
        }
        return r;
    }
    if (r != 0) return r;
    return CheckDescription();
}

void TTsrIndexFile::StoreKeyCountChange(int delta) {
    desc_.KeyCount += delta;
    uint8_t b[4];
    le::put32(b, uint32_t(desc_.KeyCount));
    // KeyCountOffset counts from the start of the page and WriteDescription from the start of the
    // description, hence the subtraction.
    tree_->WriteDescription(KeyCountOffset(level_) - tree_->DescriptionStart(), b, 4);
}

void TTsrIndexFile::StoreNoDuplicates() {
    uint8_t b = desc_.NoDuplicates ? 1 : 0;
    tree_->WriteDescription(NoDuplicatesOffset(level_) - tree_->DescriptionStart(), &b, 1);
}

// A key size or page size of 0 means that it is worked out here. The count and the no-duplicates
// flag start afresh, whatever d holds.
int TTsrIndexFile::Create(const TTsrIndexDescription& d, int32_t pageSize) {
    if (IsOpen()) tree_->Close();
    desc_ = d;
    if (desc_.KeySize == 0) desc_.KeySize = uint16_t(desc_.ComputedKeySize());
    desc_.KeyCount = 0;
    desc_.NoDuplicates = true;
    if (pageSize == 0) pageSize = NewIndexPageSize(desc_.KeySize, level_);
    if (!tree_->Create(fileName_, level_, pageSize, desc_.KeySize))
        return Fail(tsr_reason::WriteIndexError, -tree_->Status());
    std::vector<uint8_t> page0(size_t(tree_->PageSize()), 0);
    const int start = tree_->DescriptionStart();
    try {
        WriteIndexDescription(desc_, page0.data(), tree_->PageSize(), level_);
    } catch (const ETsrIndexCorrupt&) {
        tree_->Close();
        return Fail(tsr_reason::InvalidIndexSpecification, -tsr_btree_status::BadPageSize);
    }
    // Only the description's own bytes are written, so the rest of page 0 stays as the tree made
    // it.
    int length = tsridx::IsLevel5Family(level_) ? desc_.StoredLength5() : tsridx::D3Length;
    if (!tree_->WriteDescription(0, page0.data() + start, length)) {
        tree_->Close();
        return Fail(tsr_reason::WriteIndexError, -tsr_btree_status::WriteFailed);
    }
    unusable_ = false;
    MakeComparer();
    return 0;
}

int TTsrIndexFile::Close() {
    if (!IsOpen()) return 0;
    // Flushing comes before closing, and the tree is closed even if the flush failed. An exception
    // while closing is turned into the same result 2.
    int r = readOnly_ ? 0 : tree_->Flush();
    try {
        tree_->Close();
    } catch (const Exception&) {
        r = 2;
    }
    if (r != 0) return Fail(tsr_reason::CloseFileError, -tsr_reason::CloseFileError);
    return 0;
}

int TTsrIndexFile::EnsureOpen() { return OpenForUse(); }

// Only 2 stands for a failure of the tree. 1 is an ordinary answer, such as a key already present
// on insert or not found on delete, and passes through.
int TTsrIndexFile::AfterTreeOp(int r, int failReason) {
    if (r == 2) return Fail(failReason, -tree_->Status());
    return r;
}

int TTsrIndexFile::Insert(const uint8_t* key) {
    // Opening takes an access of its own, so it is finished before the bracket below starts.
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(owner_, true);
    // The comparer reports duplicates through this flag, so a mark left by an earlier operation
    // has to be cleared first.
    comparer_.SawDuplicate = false;
    int r = tree_->Insert(key);
    if (r == 0) {
        StoreKeyCountChange(+1);
        // An insert can only take the flag away. Delete does not bring it back; Clear and Create
        // do.
        if (comparer_.SawDuplicate) desc_.NoDuplicates = false;
        StoreNoDuplicates();
    }
    return AfterTreeOp(r, tsr_reason::WriteIndexError);
}

int TTsrIndexFile::Delete(const uint8_t* key) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(owner_, true);
    int r = tree_->Delete(key);
    if (r == 0) StoreKeyCountChange(-1);
    return AfterTreeOp(r, tsr_reason::WriteIndexError);
}

int TTsrIndexFile::First(std::vector<uint8_t>& key) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(owner_, false);
    // The tree writes through a plain pointer, so the buffer needs its full size beforehand.
    key.assign(size_t(tree_->KeySize()), 0);
    return AfterTreeOp(tree_->First(key.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::Last(std::vector<uint8_t>& key) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(owner_, false);
    key.assign(size_t(tree_->KeySize()), 0);
    return AfterTreeOp(tree_->Last(key.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::Next(const uint8_t* key, std::vector<uint8_t>& result) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(owner_, false);
    // This overwrites result before the tree reads key, so key must not point into result. The
    // same holds for Prior and FindNearest.
    result.assign(size_t(tree_->KeySize()), 0);
    return AfterTreeOp(tree_->Next(key, result.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::Prior(const uint8_t* key, std::vector<uint8_t>& result) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(owner_, false);
    result.assign(size_t(tree_->KeySize()), 0);
    return AfterTreeOp(tree_->Prior(key, result.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::FindNearest(const uint8_t* key, std::vector<uint8_t>& result) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(owner_, false);
    result.assign(size_t(tree_->KeySize()), 0);
    return AfterTreeOp(tree_->FindNearest(key, result.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::Clear() {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(owner_, true);
    int r = tree_->Clear();
    if (r == 0) {
        desc_.KeyCount = 0;
        // A change of 0 just stores the count set above.
        StoreKeyCountChange(0);
        desc_.NoDuplicates = true;
        StoreNoDuplicates();
    }
    return AfterTreeOp(r, tsr_reason::WriteIndexError);
}

int TTsrIndexFile::Flush() {
    if (!IsOpen() || readOnly_) return 0;
    return AfterTreeOp(tree_->Flush(), tsr_reason::WriteIndexError);
}

void TTsrIndexFile::BuildKey(const uint8_t* record, int32_t recordNo, std::vector<uint8_t>& key) {
    BuildIndexKey(desc_, *owner_, record, recordNo, key);
    // The key takes the size the open tree works with, cut or filled up with zeros; while the
    // index is closed, the description's size is used.
    key.resize(size_t(IsOpen() ? tree_->KeySize() : desc_.KeySize), 0);
}

}  // namespace traxel
