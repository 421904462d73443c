#pragma once
// The dataset of a Quader DB table or query on the platform's dataset
// framework: finds and uses its database (database-use flags), and carries
// records between the framework's buffer and the cursor's memory image.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TDataSet.h"
#include "qdr/dataset/TQdrBLOBStream.h"

namespace traxel {

class TQdrDatabase;
class TQdrLocalCursor;
class TQdrFieldDef;

// Database-use flags: any member set means the dataset uses its database.
enum class TQdrDBFlag : unsigned {
    dbfOpened = 0,
    dbfExecSQL = 2,
    dbfTable = 3,
    dbfFieldList = 4,
    dbfIndexList = 5,
};

class TQdrDataSet : public TDataSet {
public:
    TQdrDataSet();
    ~TQdrDataSet() override;

    std::string CurrentVersion() const;
    const std::string& DatabaseName() const { return databaseName_; }
    void SetDatabaseName(const std::string& name);
    const std::string& SessionName() const { return sessionName_; }
    void SetSessionName(const std::string& name);
    // A dataset of the database named "MEMORY" lives in memory.
    bool InMemory() const;
    void SetInMemory(bool on);
    bool ReadOnly = false;
    bool CanModify() const override;

    // The database while any use flag is set, else null.
    TQdrDatabase* Database() const { return database_; }

    // The engine definition of a field of the open dataset.
    const TQdrFieldDef& EngineField(int fieldIndex) const;
    // A stream over a memo or BLOB field of the current record.
    std::unique_ptr<TQdrBLOBStream> CreateBlobStream(int fieldIndex, TBlobStreamMode mode);

    // Deferred commit of the open dataset's posts (outside a transaction):
    // from BeginBatch on, a post stores its record in the session without
    // committing it; CommitBatch commits them all at once, RollbackBatch
    // discards them. A post that fails inside the batch leaves nothing of
    // its record and keeps the batch's other records. In multi-user mode
    // the batch holds the table's write lock and the file's allocation
    // lock from its first post to its end, so other processes cannot
    // allocate or commit meanwhile: keep batches short (a bounded number
    // of records) and end them.
    void BeginBatch();
    void CommitBatch();
    void RollbackBatch();
    // The pages the batch has changed so far (they are held in memory
    // until the commit).
    size_t BatchPendingPages() const;

    // Sets or clears one use flag; the first attaches (and opens) the
    // database, the last releases it.
    void SetDBFlag(TQdrDBFlag flag, bool on);

protected:
    // Scoped use of the database for one operation.
    class DBUse {
    public:
        DBUse(TQdrDataSet& ds, TQdrDBFlag flag) : ds_(ds), flag_(flag) { ds_.SetDBFlag(flag_, true); }
        ~DBUse() {
            try {
                ds_.SetDBFlag(flag_, false);
            } catch (...) {
            }
        }
        DBUse(const DBUse&) = delete;
        DBUse& operator=(const DBUse&) = delete;

    private:
        TQdrDataSet& ds_;
        TQdrDBFlag flag_;
    };

    // Makes the table cursor (TQdrTable); the dataset opens it.
    virtual std::unique_ptr<TQdrLocalCursor> CreateCursor() = 0;

    void InternalOpen() override;
    void InternalClose() override;
    void InternalFirst() override;
    void InternalLast() override;
    bool InternalGetRecord(TGetMode mode) override;
    bool GetFieldData(int index, Variant& value) override;
    void InternalInitRecord() override;
    void InternalEdit() override;
    void InternalPost() override;
    void InternalCancel() override;
    void InternalDelete() override;
    std::string InternalGetBookmark() override;
    bool InternalGotoBookmark(const std::string& bookmark) override;
    int InternalRecordCount() override;

    TQdrLocalCursor* Cursor() const { return cursor_.get(); }
    void CheckInactive() const;

private:
    enum class Crack { None, Bof, Eof };
    void ReadFieldDefs();
    void CopyBufferToRecord();
    void CheckRequired();
    // Raises the engine error for a cursor's result code, marked as a
    // storage failure when the file's storage made the operation fail.
    [[noreturn]] void RaiseCursorError(int32_t code) const;

    std::string databaseName_;
    std::string sessionName_;
    TQdrDatabase* database_ = nullptr;
    unsigned dbFlags_ = 0;
    std::unique_ptr<TQdrLocalCursor> cursor_;
    Crack crack_ = Crack::Bof;
};

}  // namespace traxel
