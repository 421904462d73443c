/*
 * Connects the framework's dataset calls to a table cursor. Opening attaches the database through
 * a use flag, creates and opens the cursor, then builds the field definitions from it. Reads go
 * from the cursor's record image to Variants; posting copies the framework's buffer into that
 * image, checks it and lets the cursor store it. crack_ records whether the position is before the
 * first record, after the last or on one, and decides which cursor move a read makes.
 */
#include "qdr/dataset/TQdrDataSet.h"

#include <algorithm>
#include <optional>

#include "platform/CodePage.h"
#include "platform/Exception.h"
#include "qdr/dataset/TQdrLocalCursor.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/errors/EQdrEngineError.h"
#include "qdr/dataset/QdrFieldValues.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/catalog/TQdrDiskTableData.h"

namespace traxel {

namespace {

constexpr char kMemoryDatabase[] = "MEMORY";
constexpr int kGuidFieldSize = 38;

// Flag values are bit positions, not masks: dbfOpened gives 1, dbfTable gives 8.
unsigned Bit(TQdrDBFlag flag) { return 1u << unsigned(flag); }

std::string BookmarkOf(const TQdrRecordID& id) {
    uint8_t raw[kRecordIDSize];
    PutRecordID(raw, id);
    // The length is passed explicitly because the raw ID may contain zero bytes, which would
    // otherwise end the string early.
    return std::string(reinterpret_cast<const char*>(raw), kRecordIDSize);
}

}  // namespace

TQdrDataSet::TQdrDataSet() = default;

TQdrDataSet::~TQdrDataSet() {
    // Closing here, while this object is still whole, lets the hooks run.
    try {
        Close();
    } catch (...) {
    }
    // Still set when some use flag was left on; the database must not keep a pointer to a dataset
    // that is going away.
    if (database_) {
        database_->DetachDataSet(this);
        database_ = nullptr;
    }
}

std::string TQdrDataSet::CurrentVersion() const { return kQdrCurrentVersion; }

void TQdrDataSet::CheckInactive() const {
    // The names choose the database when the first use flag is set, so changing them later would
    // not match the one already attached.
    if (Active()) throw EDatabaseError("Cannot perform this operation on an open dataset");
}

void TQdrDataSet::SetDatabaseName(const std::string& name) {
    CheckInactive();
    databaseName_ = name;
}

void TQdrDataSet::SetSessionName(const std::string& name) {
    CheckInactive();
    sessionName_ = name;
}

bool TQdrDataSet::InMemory() const { return SameText(databaseName_, kMemoryDatabase); }

void TQdrDataSet::SetInMemory(bool on) {
    if (on) SetDatabaseName(kMemoryDatabase);
}

bool TQdrDataSet::CanModify() const { return Active() && !ReadOnly && cursor_ && !cursor_->ReadOnly(); }

void TQdrDataSet::SetDBFlag(TQdrDBFlag flag, bool on) {
    unsigned bit = Bit(flag);
    if (on) {
        if (dbFlags_ & bit) return;
        // The bit is set only after opening and attaching succeed, so a throw leaves no flag and
        // no database pointer. With dbfOpened set (1), adding dbfTable gives 9 and skips this
        // block; clearing dbfOpened then gives 8 and the database stays attached.
        if (dbFlags_ == 0) {
            TQdrDatabase& db = FindOrMakeQdrDatabase(sessionName_, databaseName_);
            db.Open();
            db.AttachDataSet(this);
            database_ = &db;
        }
        dbFlags_ |= bit;
        return;
    }
    if (!(dbFlags_ & bit)) return;
    dbFlags_ &= ~bit;
    if (dbFlags_ == 0 && database_) {
        TQdrDatabase* db = database_;
        // Cleared before detaching, so Database() already returns null during that call and also
        // if it throws.
        database_ = nullptr;
        db->DetachDataSet(this);
    }
}

void TQdrDataSet::InternalOpen() {
    if (databaseName_.empty()) throw EDatabaseError("DatabaseName property is blank");
    // Taken first so that Database() is set while CreateCursor and the cursor's Open run.
    SetDBFlag(TQdrDBFlag::dbfOpened, true);
    try {
        cursor_ = CreateCursor();
        if (!cursor_) throw EQdrException(qdrerr::kCursorNotCreated);
        cursor_->Open();
        ReadFieldDefs();
    } catch (...) {
        // The cursor goes before the flag, as in InternalClose, so it is destroyed while this
        // dataset still holds the database.
        cursor_.reset();
        SetDBFlag(TQdrDBFlag::dbfOpened, false);
        throw;
    }
    crack_ = Crack::Bof;
}

void TQdrDataSet::ReadFieldDefs() {
    TQdrDataSetFieldDefs defs;
    DataSetFieldDefsFromEngine(cursor_->Fields(), cursor_->Table().ConstraintDefs(), defs);
    // Definitions are rebuilt on each open, so none from an earlier table remain. They keep the
    // engine's column order, which lets one index serve both sides elsewhere.
    FieldDefs().Clear();
    for (const auto& d : defs) {
        int size = d.DataType == TFieldType::ftGuid ? kGuidFieldSize : d.Size;
        FieldDefs().Add(d.Name, d.DataType, size, d.Required);
    }
}

void TQdrDataSet::InternalClose() {
    cursor_.reset();
    SetDBFlag(TQdrDBFlag::dbfOpened, false);
}

// Only the mark changes; the cursor moves at the next read, where gmNext from Bof asks for the
// first record.
void TQdrDataSet::InternalFirst() { crack_ = Crack::Bof; }

void TQdrDataSet::InternalLast() { crack_ = Crack::Eof; }

bool TQdrDataSet::InternalGetRecord(TGetMode mode) {
    switch (mode) {
        case TGetMode::gmCurrent:
            return crack_ == Crack::None && cursor_->Navigate(TQdrNavigateRequest::nrCurrent);
        case TGetMode::gmNext: {
            // From Bof this asks for the first record, otherwise for the next. On an empty table
            // the move fails and the mark becomes Eof; a gmPrior then asks for the last record,
            // fails too and sets Bof.
            if (crack_ == Crack::Eof) return false;
            bool ok = cursor_->Navigate(crack_ == Crack::Bof ? TQdrNavigateRequest::nrFirst
                                                               : TQdrNavigateRequest::nrNext);
            crack_ = ok ? Crack::None : Crack::Eof;
            return ok;
        }
        case TGetMode::gmPrior: {
            if (crack_ == Crack::Bof) return false;
            bool ok = cursor_->Navigate(crack_ == Crack::Eof ? TQdrNavigateRequest::nrLast
                                                               : TQdrNavigateRequest::nrPrior);
            crack_ = ok ? Crack::None : Crack::Bof;
            return ok;
        }
    }
    return false;
}

bool TQdrDataSet::GetFieldData(int index, Variant& value) {
    // Off a record there is nothing to read, except during insert or edit, when the cursor's
    // buffer holds the record being worked on.
    if (!cursor_ || (crack_ != Crack::None && !IsInserting() && State() != TDataSetState::dsEdit)) return false;
    const TQdrFieldDef& f = cursor_->Fields()[index];
    // A stored BLOB value is read from its pages now, under the read lock.
    std::optional<TQdrLocalCursor::ReadLock> read;
    // The optional keeps the lock until the function returns, so it covers the read below. Other
    // field types come from the record image and take no lock.
    if (IsBlobStorageType(f.StorageType) && cursor_->HasRecord()) read.emplace(*cursor_);
    return ReadFieldValue(f, index, cursor_->Buffer(), cursor_->Blobs(), cursor_->Session(), value);
}

void TQdrDataSet::InternalInitRecord() {
    cursor_->InitRecord();
    // The defaults reach the framework's buffer, so they read before any
    // value is set. Most columns have none and stay null: a new record of a
    // conversion looks at each null bit only.
    const TQdrFieldDefs& fields = cursor_->Fields();
    uint8_t* image = cursor_->Buffer();
    // Engine and framework fields are paired by index, so the loop stops at the shorter list.
    const int count = std::min(fields.Count(), FieldCount());
    Variant v;
    for (int i = 0; i < count; ++i) {
        if (TQdrRecordLayout::IsNull(image, i)) continue;
        if (ReadFieldValue(fields[i], i, image, cursor_->Blobs(), cursor_->Session(), v)) SetBufferValue(i, v);
    }
}

void TQdrDataSet::RaiseCursorError(int32_t code) const {
    EQdrEngineError error(code, cursor_->LastErrorText());
    error.StorageFailure = cursor_->LastErrorIsStorageFailure();
    throw error;
}

void TQdrDataSet::InternalEdit() {
    int32_t code = cursor_->Edit();
    if (code != qdrcode::kOk) RaiseCursorError(code);
}

void TQdrDataSet::CopyBufferToRecord() {
    TQdrFieldDefs& fields = cursor_->Fields();
    for (int i = 0; i < fields.Count() && i < FieldCount(); ++i)
        StoreFieldValue(fields[i], i, BufferValue(i), cursor_->Buffer(), cursor_->Blobs());
}

void TQdrDataSet::CheckRequired() {
    // The framework's check saw the texts; an empty text is null once
    // stored, so the required fields are checked again on the record.
    TQdrFieldDefs& fields = cursor_->Fields();
    for (int i = 0; i < fields.Count() && i < FieldCount(); ++i) {
        TField& f = Fields(i);
        // Auto-increment columns may still be null at this point and are let through.
        if (f.Required && !f.ReadOnly && TQdrRecordLayout::IsNull(cursor_->Buffer(), i) &&
            !IsAutoIncColumnType(fields[i].ColumnType))
            throw EDatabaseError(FormatMessage1("Feld '%s' muss einen Wert haben", f.DisplayName()));
    }
}

void TQdrDataSet::InternalPost() {
    if (!Active() || !cursor_) throw EQdrException(qdrerr::kDataSetNotOpenPost);
    if (State() != TDataSetState::dsInsert && State() != TDataSetState::dsEdit)
        throw EQdrException(qdrerr::kDataSetNotEditingPost);
    if (!CanModify()) throw EQdrException(qdrerr::kDataSetReadOnlyPost);
    // The order matters: the copy turns empty texts into nulls, the check looks for those null
    // bits, and only a record that passes reaches the cursor's Post.
    CopyBufferToRecord();
    CheckRequired();
    bool insert = IsInserting();
    int32_t code = cursor_->Post(insert);
    if (code != qdrcode::kOk) RaiseCursorError(code);
    // Reached only on success; after an error the mark stays as it was.
    crack_ = Crack::None;
}

void TQdrDataSet::InternalCancel() {
    int32_t code = cursor_->Cancel(IsInserting());
    if (code != qdrcode::kOk) RaiseCursorError(code);
}

void TQdrDataSet::InternalDelete() {
    if (!Active() || !cursor_) throw EQdrException(qdrerr::kDataSetNotOpenDelete);
    if (!CanModify()) throw EQdrException(qdrerr::kDataSetReadOnlyDelete);
    int32_t code = cursor_->Delete();
    if (code != qdrcode::kOk) RaiseCursorError(code);
    // The cursor stays at the deleted record's place; the next read moves on.
    crack_ = Crack::None;
}

std::string TQdrDataSet::InternalGetBookmark() {
    if (!cursor_ || crack_ != Crack::None || !cursor_->HasRecord()) return {};
    return BookmarkOf(cursor_->RecordID());
}

bool TQdrDataSet::InternalGotoBookmark(const std::string& bookmark) {
    // The size is checked first because GetRecordID reads from the raw bytes. A bookmark of
    // another length, such as the empty one InternalGetBookmark returns off a record, is refused
    // without moving the cursor.
    if (bookmark.size() != size_t(kRecordIDSize)) return false;
    TQdrRecordID id = GetRecordID(reinterpret_cast<const uint8_t*>(bookmark.data()));
    if (!cursor_->GotoRecord(id)) return false;
    crack_ = Crack::None;
    return true;
}

const TQdrFieldDef& TQdrDataSet::EngineField(int fieldIndex) const {
    if (!cursor_) throw EQdrException(qdrerr::kDataSetNotOpenPost);
    return cursor_->Fields().at(fieldIndex);
}

std::unique_ptr<TQdrBLOBStream> TQdrDataSet::CreateBlobStream(int fieldIndex, TBlobStreamMode mode) {
    // The stream keeps a reference to this dataset, so it must be destroyed first.
    return std::make_unique<TQdrBLOBStream>(*this, fieldIndex, mode);
}

void TQdrDataSet::BeginBatch() {
    // A batch only holds posts, so it is refused as a post would be.
    if (!Active() || !cursor_) throw EQdrException(qdrerr::kDataSetNotOpenPost);
    cursor_->BeginBatch();
}

void TQdrDataSet::CommitBatch() {
    // Without a cursor there is no batch to end, so this and RollbackBatch do nothing on a closed
    // dataset, while BeginBatch raises.
    if (cursor_) cursor_->CommitBatch();
}

void TQdrDataSet::RollbackBatch() {
    if (cursor_) cursor_->RollbackBatch();
}

size_t TQdrDataSet::BatchPendingPages() const { return cursor_ ? cursor_->PendingPageCount() : 0; }

// A closed dataset reports -1, which keeps it distinct from an open table with 0 records.
int TQdrDataSet::InternalRecordCount() { return cursor_ ? int(cursor_->RecordCount()) : -1; }

}  // namespace traxel
