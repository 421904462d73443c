#include "tsr/index/TTsrIndexFile.h"

#include <cstring>

#include "platform/ByteIO.h"
#include "tsr/errors/TTsrLastError.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/index/TsrIndexErrors.h"
#include "tsr/index/TsrIndexNames.h"
#include "tsr/index/TsrKeyBuilder.h"

namespace traxel {

namespace {

// Brackets one index operation with the table's begin- and end-access.
class AccessBracket {
public:
    AccessBracket(TTsrIndexOwner* owner, bool exclusive) : FOwner(owner) {
        if (FOwner) FOwner->BeginAccess(exclusive);
    }
    ~AccessBracket() {
        if (FOwner) FOwner->EndAccess();
    }
    AccessBracket(const AccessBracket&) = delete;
    AccessBracket& operator=(const AccessBracket&) = delete;

private:
    TTsrIndexOwner* FOwner;
};

}  // namespace

TTsrIndexFile::TTsrIndexFile() = default;

TTsrIndexFile::~TTsrIndexFile() {
    if (IsOpen()) Close();
}

void TTsrIndexFile::Attach(TTsrIndexOwner* owner, const std::string& tableName, const std::string& indexName,
                           int tableLevel, bool readOnly) {
    if (IsOpen()) Close();
    FOwner = owner;
    FTableName = tableName;
    FIndexName = indexName;
    FLevel = tableLevel;
    FKind = IndexKindOf(indexName, tableLevel);
    FFileName = IndexFileNameOf(tableName, indexName, tableLevel);
    // A temporary index stays writable in a read-only table.
    FReadOnly = readOnly && FKind != tsr_index_kind::Temporary;
    FUnusable = false;
    FReason = 0;
    FTree = std::make_unique<TTsrBTree>(owner->IndexFileSystem());
}

int TTsrIndexFile::Fail(int reason, int result) {
    FReason = reason;
    const std::string& name = reason == tsr_reason::ReadFileError ? FFileName : FIndexName;
    if (FLastError) FLastError->SetLastReason(reason, name);
    return result;
}

void TTsrIndexFile::MakeComparer() {
    FComparer = TTsrKeyComparer(FDesc, FOwner->IndexTableHeader(), FTree->KeySize(), FOwner->KeyCollation());
    FTree->SetComparer(&FComparer);
}

int TTsrIndexFile::Open() {
    if (IsOpen()) return 0;
    if (!FTree->Open(FFileName, FLevel, FReadOnly, false)) {
        FUnusable = true;
        return Fail(tsr_reason::ReadFileError, -2);
    }
    std::vector<uint8_t> page0(size_t(FTree->PageSize()), 0);
    const int start = FTree->DescriptionStart();
    try {
        if (!FTree->ReadDescription(0, page0.data() + start, FTree->PageSize() - start))
            throw ETsrIndexCorrupt("description unreadable");
        FDesc = ReadIndexDescription(page0.data(), FTree->PageSize(), FLevel);
    } catch (const ETsrIndexCorrupt&) {
        FTree->Close();
        FUnusable = true;
        return Fail(tsr_reason::ReadFileError, -2);
    }
    MakeComparer();
    return 0;
}

int TTsrIndexFile::CheckDescription() {
    if (DescriptionFitsTable(FDesc, FOwner->IndexTableHeader())) return 0;
    FTree->Close();
    FUnusable = true;
    return Fail(tsr_reason::InconsistentIndex, -tsr_reason::InconsistentIndex);
}

int TTsrIndexFile::OpenForUse() {
    if (IsOpen()) return 0;
    if (FUnusable) return Fail(tsr_reason::IndexCorrupt, -tsr_reason::IndexCorrupt);
    int r;
    {
        AccessBracket access(FOwner, false);
        r = Open();
    }
    if ((r == -1 || r == -2) && IsRebuiltAutomatically(FKind)) {
        // The engine's own indexes are rebuilt from the records, even in a
        // read-only table.
        FUnusable = false;
        TTsrIndexDescription d;
        if (!FOwner->OwnIndexDescription(FTableName, FIndexName, d)) {
            FUnusable = true;
            return r;
        }
        bool readOnly = FReadOnly;
        FReadOnly = false;
        r = Rebuild(false, &d);
        FReadOnly = readOnly;
        if (r != 0) {
            if (IsOpen()) FTree->Close();
            FUnusable = true;
            return r;
        }
        if (readOnly && IsOpen()) {
            // Reopen with the table's access.
            FTree->Close();
            r = Open();
        }
        return r;
    }
    if (r != 0) return r;
    return CheckDescription();
}

void TTsrIndexFile::StoreKeyCountChange(int delta) {
    FDesc.KeyCount += delta;
    uint8_t b[4];
    le::put32(b, uint32_t(FDesc.KeyCount));
    FTree->WriteDescription(KeyCountOffset(FLevel) - FTree->DescriptionStart(), b, 4);
}

void TTsrIndexFile::StoreNoDuplicates() {
    uint8_t b = FDesc.NoDuplicates ? 1 : 0;
    FTree->WriteDescription(NoDuplicatesOffset(FLevel) - FTree->DescriptionStart(), &b, 1);
}

int TTsrIndexFile::Create(const TTsrIndexDescription& d, int32_t pageSize) {
    if (IsOpen()) FTree->Close();
    FDesc = d;
    if (FDesc.KeySize == 0) FDesc.KeySize = uint16_t(FDesc.ComputedKeySize());
    FDesc.KeyCount = 0;
    FDesc.NoDuplicates = true;
    if (pageSize == 0) pageSize = NewIndexPageSize(FDesc.KeySize, FLevel);
    if (!FTree->Create(FFileName, FLevel, pageSize, FDesc.KeySize))
        return Fail(tsr_reason::WriteIndexError, -FTree->Status());
    std::vector<uint8_t> page0(size_t(FTree->PageSize()), 0);
    const int start = FTree->DescriptionStart();
    try {
        WriteIndexDescription(FDesc, page0.data(), FTree->PageSize(), FLevel);
    } catch (const ETsrIndexCorrupt&) {
        FTree->Close();
        return Fail(tsr_reason::InvalidIndexSpecification, -tsr_btree_status::BadPageSize);
    }
    int length = tsridx::IsLevel5Family(FLevel) ? FDesc.StoredLength5() : tsridx::D3Length;
    if (!FTree->WriteDescription(0, page0.data() + start, length)) {
        FTree->Close();
        return Fail(tsr_reason::WriteIndexError, -tsr_btree_status::WriteFailed);
    }
    FUnusable = false;
    MakeComparer();
    return 0;
}

int TTsrIndexFile::Close() {
    if (!IsOpen()) return 0;
    int r = FReadOnly ? 0 : FTree->Flush();
    try {
        FTree->Close();
    } catch (const Exception&) {
        r = 2;
    }
    if (r != 0) return Fail(tsr_reason::CloseFileError, -tsr_reason::CloseFileError);
    return 0;
}

int TTsrIndexFile::EnsureOpen() { return OpenForUse(); }

int TTsrIndexFile::AfterTreeOp(int r, int failReason) {
    if (r == 2) return Fail(failReason, -FTree->Status());
    return r;
}

int TTsrIndexFile::Insert(const uint8_t* key) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(FOwner, true);
    FComparer.SawDuplicate = false;
    int r = FTree->Insert(key);
    if (r == 0) {
        StoreKeyCountChange(+1);
        if (FComparer.SawDuplicate) FDesc.NoDuplicates = false;
        StoreNoDuplicates();
    }
    return AfterTreeOp(r, tsr_reason::WriteIndexError);
}

int TTsrIndexFile::Delete(const uint8_t* key) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(FOwner, true);
    int r = FTree->Delete(key);
    if (r == 0) StoreKeyCountChange(-1);
    return AfterTreeOp(r, tsr_reason::WriteIndexError);
}

int TTsrIndexFile::First(std::vector<uint8_t>& key) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(FOwner, false);
    key.assign(size_t(FTree->KeySize()), 0);
    return AfterTreeOp(FTree->First(key.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::Last(std::vector<uint8_t>& key) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(FOwner, false);
    key.assign(size_t(FTree->KeySize()), 0);
    return AfterTreeOp(FTree->Last(key.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::Next(const uint8_t* key, std::vector<uint8_t>& result) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(FOwner, false);
    result.assign(size_t(FTree->KeySize()), 0);
    return AfterTreeOp(FTree->Next(key, result.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::Prior(const uint8_t* key, std::vector<uint8_t>& result) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(FOwner, false);
    result.assign(size_t(FTree->KeySize()), 0);
    return AfterTreeOp(FTree->Prior(key, result.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::FindNearest(const uint8_t* key, std::vector<uint8_t>& result) {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(FOwner, false);
    result.assign(size_t(FTree->KeySize()), 0);
    return AfterTreeOp(FTree->FindNearest(key, result.data()), tsr_reason::ReadIndexError);
}

int TTsrIndexFile::Clear() {
    if (int r = EnsureOpen(); r < 0) return r;
    AccessBracket access(FOwner, true);
    int r = FTree->Clear();
    if (r == 0) {
        FDesc.KeyCount = 0;
        StoreKeyCountChange(0);
        FDesc.NoDuplicates = true;
        StoreNoDuplicates();
    }
    return AfterTreeOp(r, tsr_reason::WriteIndexError);
}

int TTsrIndexFile::Flush() {
    if (!IsOpen() || FReadOnly) return 0;
    return AfterTreeOp(FTree->Flush(), tsr_reason::WriteIndexError);
}

void TTsrIndexFile::BuildKey(const uint8_t* record, int32_t recordNo, std::vector<uint8_t>& key) {
    BuildIndexKey(FDesc, *FOwner, record, recordNo, key);
    key.resize(size_t(IsOpen() ? FTree->KeySize() : FDesc.KeySize), 0);
}

}  // namespace traxel
