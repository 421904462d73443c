#pragma once
// A Tessera table as a dataset: opened through its database's file system
// with the password loop and the read-only fallback, its indexes checked on
// open (an index that does not fit its table ends the open with -28 unless
// RepairMode sets the failing index aside), records delivered in
// record-number order, and AlterTable to rewrite it with new definitions.
#include <memory>
#include <string>
#include <vector>

#include "tsr/dataset/TTsrDataSet.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrLinkTarget.h"
#include "tsr/dataset/TTsrTableLockUse.h"
#include "tsr/restructure/TsrRestructureTable.h"
#include "tsr/table/TTsrTableFiles.h"

namespace traxel {

class TTsrTable : public TTsrDataSet {
public:
    TTsrTable() = default;
    ~TTsrTable() override;
    std::string ClassName() const override { return "TTsrTable"; }

    // The database; when not set, the one whose DatabaseName matches.
    TTsrDatabase* Database = nullptr;
    std::string TableName;
    std::string IndexName;  // empty: natural (record-number) order
    std::string Password;
    bool Exclusive = false;
    bool ReadOnly = false;
    bool StoreDefs = false;
    int TableLevel = 4;
    std::string LangDriver;
    TTsrFlushMode FlushMode = TTsrFlushMode::tfmDefault;
    int32_t Capacity = 10000000;
    // Opens a table whose indexes, memo or BLOB file fail to open. A repair
    // restructures the table, which makes every index again from its
    // definition, so an index that does not fit must not stop the open
    // (the standard order stands in for it meanwhile).
    bool RepairMode = false;
    // What the last AlterTable left out: one line per user index that could
    // not be made again on the new table.
    std::vector<std::string> RestructureWarnings;

    bool Exists();
    // Rewrites the open table with the current FieldDefsTsr and the primary
    // definitions of IndexDefs, then opens it again.
    void AlterTable();

    int RecNo() override;
    void SetRecNo(int recNo) override;
    bool CanModify() const override { return false; }

    // The open table's files (nullptr while closed).
    TTsrTableFiles* Files() { return files_.get(); }
    // The data file name of the table ("Kunden.dat").
    std::string DataFileName() const;
    TTsrDatabase& ResolveDatabase();

protected:
    void InternalOpen() override;
    void InternalClose() override;
    void InternalFirst() override { cursor_ = 0; }
    void InternalLast() override;
    bool InternalGetRecord(TGetMode mode) override;
    void InternalRefresh() override;
    bool GetFieldData(int index, Variant& value) override;
    bool GetFieldDataInPlace(int index, Variant& value) override;
    void LoadRecordValues(Variant* values, uint8_t* loaded, int count) override;
    void InternalPost() override;
    void InternalDelete() override;
    std::string InternalGetBookmark() override;
    bool InternalGotoBookmark(const std::string& bookmark) override;
    int InternalRecordCount() override;
    // Records are numbered in the data file's order, which is the cursor's.
    bool InternalGotoRecNo(int recNo) override;

private:
    void OpenFiles(TTsrDatabase& db);
    void RegisterLockFile(TTsrDatabase& db);
    void OpenLinkTargets(TTsrDatabase& db);
    void ForgetLinkTargets();
    void ReleaseLockFile();
    void RestructureAndReopen(TTsrDatabase& db, const TTsrRestructureRequest& request,
                              const TTsrRestructureProgress& progress);
    void EndRestructureLock();
    void RaiseFromEngine(const std::string& context, const ETsrEngine& e);
    void CheckIndexes(TTsrDatabase& db);
    void SelectLanguageDriver(TTsrDatabase& db);
    void FillDefinitions();
    // Makes record n the loaded one: from the block read ahead when it
    // holds n, otherwise by reading a new block from n on in the direction
    // the cursor moves.
    bool LoadRecord(int32_t n, TGetMode direction = TGetMode::gmNext);
    void DropReadAhead();
    [[noreturn]] void FailBelowEngine(const std::string& context, const Exception& e);
    [[noreturn]] void Fail(TTsrDatabase& db, const std::string& context, int result);

    std::unique_ptr<TTsrTableFiles> files_;
    // The table's share in its lock file (none in exclusive use); kept
    // through the close and reopen of a restructure.
    std::unique_ptr<TTsrTableLockUse> lockUse_;
    bool keepLockUse_ = false;
    // The referenced table of every link column (nullptr for other columns);
    // columns naming the same table share one target.
    std::vector<std::unique_ptr<TTsrLinkTarget>> linkTargetsOwned_;
    std::vector<TTsrLinkTarget*> linkTargets_;
    TTsrDatabase* openDb_ = nullptr;
    bool openedReadOnly_ = false;
    int32_t cursor_ = 0;  // 1-based record number; 0 before the first, count + 1 after the last
    int32_t loaded_ = 0;  // record number whose bytes record_ points to
    // Records read ahead: a table read in order takes its read access once
    // per block instead of once per record. Like the buffer of a single
    // record, the block is its records as they were when it was read; it
    // is dropped when another connection has changed the table, and on
    // Refresh.
    std::vector<uint8_t> block_;
    int32_t blockFirst_ = 0;  // number of the block's first record
    int32_t blockCount_ = 0;  // records in the block (0: none to serve)
    const uint8_t* record_ = nullptr;  // the loaded record's bytes, in block_
    // Per column, 1 when its value is the decoded slot itself (not a memo,
    // BLOB, enumeration or link, which GetFieldData resolves); bytes rather
    // than bits, as they are read for every column of every record.
    std::vector<uint8_t> plainColumn_;
    bool allColumnsPlain_ = false;
};

}  // namespace traxel
