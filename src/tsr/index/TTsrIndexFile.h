#pragma once
// One index of an open table. The table attaches it (name, kind, level,
// read-only flag, itself as owner); the file is opened on first use through
// OpenForUse, which also checks the stored key description against the
// table and rebuilds a missing system index. Every operation brackets the
// tree work with the owner's begin- and end-access.
//
// Results: 0 done, 1 no such key / end reached / key present on insert /
// key absent on delete, negative on failure. A failure stores its reason
// (LastReason(), and the owner's TTsrLastError when one is set):
//   -2   file missing or unreadable (index marked unusable)
//   -28  "Inconsistent definition for index "%s"" (index marked unusable)
//   -30  "Records must be unique with respect to "%s"" (rebuild)
//   -95  "Index "%s" is corrupt and must be deleted" (use of an unusable index)
//   -<status> with reason 90 (insert, delete) or 91 (reads).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tsr/index/TTsrBTree.h"
#include "tsr/index/TTsrIndexDescription.h"
#include "tsr/index/TTsrIndexOwner.h"
#include "tsr/index/TTsrKeyComparer.h"

namespace traxel {

class TTsrLastError;

class TTsrIndexFile {
public:
    TTsrIndexFile();
    ~TTsrIndexFile();
    TTsrIndexFile(const TTsrIndexFile&) = delete;
    TTsrIndexFile& operator=(const TTsrIndexFile&) = delete;

    // Attaching. indexName as listed in the table header; tableName without
    // extension (for the file name of levels 4-5). The kind follows from
    // the name unless set afterwards.
    void Attach(TTsrIndexOwner* owner, const std::string& tableName, const std::string& indexName, int tableLevel,
                bool readOnly);
    void SetKind(int kind) { kind_ = kind; }
    void SetLastError(TTsrLastError* lastError) { lastError_ = lastError; }

    const std::string& IndexName() const { return indexName_; }
    const std::string& FileName() const { return fileName_; }
    int Kind() const { return kind_; }
    int TableLevel() const { return level_; }
    bool IsOpen() const { return tree_ && tree_->IsOpen(); }
    bool Unusable() const { return unusable_; }
    const TTsrIndexDescription& Description() const { return desc_; }
    TTsrBTree& Tree() { return *tree_; }
    int LastReason() const { return reason_; }

    // Opens the file, reads and checks header and description: 0, or -2
    // (the index is then marked unusable).
    int Open();
    // Checks the description against the table (after a successful open):
    // 0, or -28 with the index closed and marked unusable.
    int CheckDescription();
    // The table's open for use: an open index as it is; an unusable one
    // -95; otherwise Open, a rebuild of a missing system or key index, and
    // the description check.
    int OpenForUse();
    // Creates the file for a description (page size from the key size when
    // pageSize is 0): 0 or -status.
    int Create(const TTsrIndexDescription& d, int32_t pageSize = 0);
    // Releases pages and storage; a failure: reason 10, -10.
    int Close();

    int Insert(const uint8_t* key);
    int Delete(const uint8_t* key);
    int First(std::vector<uint8_t>& key);
    int Last(std::vector<uint8_t>& key);
    int Next(const uint8_t* key, std::vector<uint8_t>& result);
    int Prior(const uint8_t* key, std::vector<uint8_t>& result);
    int FindNearest(const uint8_t* key, std::vector<uint8_t>& result);
    int Clear();
    int Flush();

    // Builds record n's key for this index.
    void BuildKey(const uint8_t* record, int32_t recordNo, std::vector<uint8_t>& key);
    int KeySize() const { return desc_.KeySize; }
    const TTsrKeyComparer& Comparer() const { return comparer_; }

    // Rebuilds the index from the table's records: the description is
    // checked, the open index cleared (clearOpen) or a new file created
    // (from `d` when given, else the current description), every record's
    // key inserted in sorted batches, the unique check made, and the index
    // opened again. 0 or the negative result.
    int Rebuild(bool clearOpen, const TTsrIndexDescription* d = nullptr);

private:
    int Fail(int reason, int result);
    int EnsureOpen();
    int AfterTreeOp(int r, int failReason);
    void StoreKeyCountChange(int delta);
    void StoreNoDuplicates();
    void MakeComparer();
    int InsertBatch(const std::vector<uint8_t>& keys, size_t count, int64_t& inserted);

    TTsrIndexOwner* owner_ = nullptr;
    TTsrLastError* lastError_ = nullptr;
    std::string tableName_;
    std::string indexName_;
    std::string fileName_;
    int kind_ = 0;
    int level_ = 5;
    bool readOnly_ = false;
    bool unusable_ = false;
    int reason_ = 0;
    TTsrIndexDescription desc_;
    TTsrKeyComparer comparer_;
    std::unique_ptr<TTsrBTree> tree_;
};

}  // namespace traxel
