#include "tsr/dataset/TTsrTable.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/errors/TsrResultCodes.h"
#include "tsr/index/TTsrIndexFile.h"
#include "tsr/index/TTsrIndexOwner.h"
#include "tsr/index/TsrIndexNames.h"
#include "tsr/table/TsrTableOpen.h"

namespace traxel {

namespace {

constexpr const char* kDataExt = ".dat";
constexpr const char* kPrimaryIndexName = "sys_Primary";
// The password handler is asked again at most this often, so a handler
// that always asks for a retry cannot hold the open forever.
constexpr int kMaxPasswordAttempts = 100;

bool IsMemoOrBlob(uint8_t code) {
    return code == tsrcode::Memo || code == tsrcode::Blob || code == tsrcode::WideMemo;
}

}  // namespace

TTsrTable::~TTsrTable() {
    try {
        Close();
    } catch (...) {
    }
}

TTsrDatabase& TTsrTable::ResolveDatabase() {
    TTsrDatabase* db = Database ? Database : TTsrDatabase::FindByName(DatabaseName);
    if (!db) throw EDatabaseError("Cannot perform this action on a disconnected database");
    return *db;
}

std::string TTsrTable::DataFileName() const {
    if (ExtractFileExt(TableName).empty()) return TableName + kDataExt;
    return TableName;
}

bool TTsrTable::Exists() {
    if (Active()) return true;
    if (TableName.empty()) return false;
    TTsrDatabase& db = ResolveDatabase();
    const bool connectedHere = !db.Connected();
    if (connectedHere) db.Open();
    TfsFileSystem* fs = db.FileSystem();
    TfsHandle h = fs->FileOpen(DataFileName(), fs_mode::ReadOnly | fs_mode::ShareDenyNone);
    const bool found = h >= 0;
    if (found) fs->FileClose(h);
    if (connectedHere) db.Close();
    return found;
}

void TTsrTable::Fail(TTsrDatabase& db, const std::string& context, int result) {
    if (files_) files_->Close();
    files_.reset();
    RaiseEngineError(db.LastError(), context, result);
}

void TTsrTable::RaiseFromEngine(const std::string& context, const ETsrEngine& e) {
    openDb_->LastError().SetFromEngine(e);
    // A table lock that could not be had answers -104 with its reason.
    RaiseEngineError(openDb_->LastError(), context, -e.Reason);
}

void TTsrTable::RegisterLockFile(TTsrDatabase& db) {
    if (lockUse_ || Exclusive || db.Exclusive) return;
    try {
        lockUse_ = std::make_unique<TTsrTableLockUse>(db, ChangeFileExt(DataFileName(), ""));
    } catch (const ETsrEngine& e) {
        db.LastError().SetFromEngine(e);
        Fail(db, "Opening table \"" + TableName + "\"", -e.Reason);
    } catch (const Exception& e) {
        db.LastError().SetLastReason(tsr_reason::CannotOpenFile, e.Message());
        Fail(db, "Opening table \"" + TableName + "\"", -tsr_reason::CannotOpenFile);
    }
    // Another connection changed the table while we had no lock: the
    // record we hold may be stale.
    lockUse_->SetRefreshHandler([this] {
        DropReadAhead();
        ForgetLinkTargets();
    });
}

void TTsrTable::OpenLinkTargets(TTsrDatabase& db) {
    const TTsrTableHeader& h = files_->Header();
    const std::string ownName = ChangeFileExt(DataFileName(), "");
    linkTargets_.assign(size_t(h.ColumnCount()), nullptr);
    std::vector<std::pair<std::string, TTsrLinkTarget*>> byName;
    for (int i = 0; i < h.ColumnCount(); ++i) {
        const TColumnDefinition& c = h.Columns[size_t(i)];
        if (c.TypeCode != tsrcode::Link) continue;
        const std::string ref = c.RefTable == "@" ? ownName : ChangeFileExt(c.RefTable, "");
        TTsrLinkTarget* target = nullptr;
        for (const auto& [name, t] : byName)
            if (SameText(name, ref)) target = t;
        if (!target) {
            if (SameText(ref, ownName))
                linkTargetsOwned_.push_back(std::make_unique<TTsrLinkTarget>(*files_, lockUse_.get()));
            else
                linkTargetsOwned_.push_back(std::make_unique<TTsrLinkTarget>(db, ref, Password));
            target = linkTargetsOwned_.back().get();
            byName.emplace_back(ref, target);
        }
        linkTargets_[size_t(i)] = target;
    }
}

void TTsrTable::ForgetLinkTargets() {
    for (auto& t : linkTargetsOwned_) t->Forget();
}

void TTsrTable::ReleaseLockFile() { lockUse_.reset(); }

void TTsrTable::OpenFiles(TTsrDatabase& db) {
    const std::string context = "Opening table \"" + TableName + "\"";
    bool readOnly = ReadOnly || db.ReadOnly;
    const bool exclusive = Exclusive || db.Exclusive;
    bool retriedOutOfMemory = false;
    for (int attempt = 0;; ++attempt) {
        files_ = std::make_unique<TTsrTableFiles>(db.FileSystem(), DataFileName(), db.Folder());
        int16_t r;
        {
            // Under the shared table lock: a restructure in another process
            // replaces the files, and a header read in the middle of it
            // would see a table that is neither the old nor the new one.
            // The password question below is asked without the lock.
            TsrReadAccess access(lockUse_.get());
            r = OpenTableFiles(*files_, readOnly, exclusive, Password, db.LastError(), RepairMode);
        }
        if (r == 0) break;
        files_.reset();
        if (r == tsr_result::OutOfMemory && !retriedOutOfMemory) {
            // The session keeps no unused tables to close; one more try.
            retriedOutOfMemory = true;
            continue;
        }
        if (r == tsr_result::WrongPassword && attempt < kMaxPasswordAttempts) {
            Password.clear();
            bool retry = false;
            if (db.OnPassword) db.OnPassword(*this, Password, retry);
            if (retry) continue;
        } else if (r == tsr_result::CannotOpenTable && !readOnly) {
            // A file we may not write still opens for reading.
            readOnly = true;
            continue;
        }
        Fail(db, context, r);
    }
    openedReadOnly_ = readOnly;
}

// The table's language driver decides the order of its index keys; the
// first table of the session fixes it. A driver that cannot be loaded (138)
// or differs from the session's (147) ends the open, except in repair mode.
void TTsrTable::SelectLanguageDriver(TTsrDatabase& db) {
    const std::string& driver = files_->Header().LangDriver;
    const int r = db.LanguageDrivers().Select(driver, RepairMode);
    if (r == 0) return;
    db.LastError().SetLastReason(-r, driver);
    Fail(db, "Opening table \"" + TableName + "\"", r);
}

void TTsrTable::CheckIndexes(TTsrDatabase& db) {
    const TTsrTableHeader& h = files_->Header();
    const std::string tableName = ChangeFileExt(DataFileName(), "");
    TTsrTableFilesIndexOwner owner(db.FileSystem(), *files_);
    for (const std::string& name : h.Indexes) {
        TTsrIndexFile index;
        index.Attach(&owner, tableName, name, h.TableLevel, openedReadOnly_);
        index.SetKind(IndexKindOf(name, h.TableLevel));
        index.SetLastError(&db.LastError());
        int r = index.OpenForUse();
        index.Close();
        if (r == 0) continue;
        // In repair mode the table's standard order stands in for an index
        // that cannot be used; the repair makes it again from its definition.
        if (RepairMode) continue;
        Fail(db, "Opening table \"" + TableName + "\"", r);
    }
}

void TTsrTable::FillDefinitions() {
    const TTsrTableHeader& h = files_->Header();
    fieldDefsTsr_.Assign(h);
    FieldDefs().Clear();
    for (int i = 0; i < h.ColumnCount(); ++i) {
        const TColumnDefinition& c = h.Columns[size_t(i)];
        const TTsrFieldDef& t = fieldDefsTsr_[i];
        TFieldDef& d = FieldDefs().Add(c.Name, FieldTypeOfCode(c.TypeCode), t.Size, t.Required);
        d.Precision = t.Precision;
        d.ReadOnly = c.TypeCode == tsrcode::AutoInc;
    }
    // The candidate keys are the table's index definitions; the unnamed
    // primary key's index is "sys_Primary".
    IndexDefs().Clear();
    for (const TTsrCandidateKeyDef& k : h.CandidateKeys) {
        const bool primary = k.Name.empty() || SameText(k.Name, kPrimaryIndexName);
        IndexDefs().Add(k.Name.empty() ? kPrimaryIndexName : k.Name, k.Fields,
                        ixUnique | (primary ? unsigned(ixPrimary) : 0u));
    }
    Constraints = h.Constraints;
    ForeignKeyDefs = h.ForeignKeys;
    TableLevel = h.TableLevel;
    LangDriver = h.LangDriver;
    Capacity = h.Capacity;
}

void TTsrTable::InternalOpen() {
    if (TableName.empty()) throw EDatabaseError("No table name defined for \"" + Name + "\".");
    TTsrDatabase& db = ResolveDatabase();
    if (!db.Connected()) db.Open();
    db.LastError().Clear();
    openDb_ = &db;
    try {
        // Registered before anything of the table is read, so a restructure
        // in another process either waits for this connection or has ended
        // before the files are opened.
        RegisterLockFile(db);
        try {
            OpenFiles(db);
            SelectLanguageDriver(db);
            TsrReadAccess access(lockUse_.get());
            CheckIndexes(db);
        } catch (const ETsrEngine& e) {
            // The read access has ended here; the lock could not be had.
            db.LastError().SetFromEngine(e);
            Fail(db, "Opening table \"" + TableName + "\"", -e.Reason);
        }
    } catch (...) {
        if (!keepLockUse_) ReleaseLockFile();
        openDb_ = nullptr;
        throw;
    }
    FillDefinitions();
    plainColumn_.clear();
    for (const TColumnDefinition& c : files_->Header().Columns)
        plainColumn_.push_back(
            uint8_t(!IsMemoOrBlob(c.TypeCode) && c.TypeCode != tsrcode::Enum && c.TypeCode != tsrcode::Link));
    allColumnsPlain_ = std::find(plainColumn_.begin(), plainColumn_.end(), 0) == plainColumn_.end();
    OpenLinkTargets(db);
    db.AttachTable(this);
    cursor_ = 0;
    DropReadAhead();
}

void TTsrTable::InternalClose() {
    // Link targets may read through this table's files and lock.
    linkTargets_.clear();
    linkTargetsOwned_.clear();
    // The table leaves its lock file and its database even when closing
    // its files fails: a database that still listed it would close it again
    // after it is gone.
    std::exception_ptr closeFailure;
    try {
        if (files_) files_->Close();
    } catch (...) {
        closeFailure = std::current_exception();
    }
    files_.reset();
    if (!keepLockUse_) ReleaseLockFile();
    if (openDb_) openDb_->DetachTable(this);
    openDb_ = nullptr;
    DropReadAhead();
    block_.clear();
    block_.shrink_to_fit();
    if (closeFailure) std::rethrow_exception(closeFailure);
}

void TTsrTable::InternalLast() { cursor_ = files_ ? files_->Header().RecordCount + 1 : 0; }

int TTsrTable::InternalRecordCount() { return files_ ? files_->Header().RecordCount : 0; }

void TTsrTable::FailBelowEngine(const std::string& context, const Exception& e) {
    // A failure below the engine (a file that cannot be read, a value that
    // does not convert) is reported like the engine's read error.
    openDb_->LastError().SetLastReason(tsr_reason::ReadFileError, e.Message());
    RaiseEngineError(openDb_->LastError(), context, -tsr_reason::ReadFileError);
}

namespace {
// A block read ahead holds about this many bytes of records (at least one
// record): a few pages, so the copy stays small beside the lock it saves.
constexpr int32_t kReadAheadBytes = 8192;
}  // namespace

void TTsrTable::DropReadAhead() {
    // The bytes stay where they are: the loaded record may still be read
    // (its memo data, say) in the access that found the table changed.
    loaded_ = 0;
    blockCount_ = 0;
}

void TTsrTable::InternalRefresh() { DropReadAhead(); }

bool TTsrTable::LoadRecord(int32_t n, TGetMode direction) {
    const size_t size = size_t(files_->Data().RecordSize());
    if (n >= blockFirst_ && n - blockFirst_ < blockCount_) {
        record_ = block_.data() + size_t(n - blockFirst_) * size;
        loaded_ = n;
        return true;
    }
    int32_t first = n;
    try {
        TsrReadAccess access(lockUse_.get());
        // The count as the access found it: another connection may have
        // changed the table since the cursor was placed.
        const int32_t count = files_->Header().RecordCount;
        const int32_t span = std::max<int32_t>(1, kReadAheadBytes / int32_t(std::max<size_t>(size, 1)));
        int32_t last = n;
        if (direction == TGetMode::gmPrior)
            first = std::max(1, n - span + 1);
        else
            last = n <= count ? std::min(count, n + (span - 1)) : n;
        // The block's memory is reused: nothing may point into it while it
        // is filled, nor after a failed read.
        loaded_ = 0;
        record_ = nullptr;
        blockCount_ = 0;
        try {
            files_->ReadRecords(first, last - first + 1, block_);
        } catch (...) {
            // A block that takes in a damaged stretch of the file fails as a
            // whole. The record asked for is read alone, so that a read
            // error comes with the record it belongs to and every record
            // before it arrives, as without reading ahead.
            if (first == last) throw;
            first = last = n;
            files_->ReadRecords(n, 1, block_);
        }
        blockFirst_ = first;
        blockCount_ = last - first + 1;
        access.SetRecords(uint64_t(blockCount_));
    } catch (const ETsrEngine& e) {
        RaiseFromEngine("Reading Data", e);
    } catch (const Exception& e) {
        FailBelowEngine("Reading Data", e);
    }
    record_ = block_.data() + size_t(n - first) * size;
    loaded_ = n;
    return true;
}

bool TTsrTable::InternalGetRecord(TGetMode mode) {
    const int32_t count = InternalRecordCount();
    int32_t n = cursor_;
    if (mode == TGetMode::gmNext) ++n;
    if (mode == TGetMode::gmPrior) --n;
    if (n < 1) {
        cursor_ = 0;
        return false;
    }
    if (n > count) {
        cursor_ = count + 1;
        return false;
    }
    cursor_ = n;
    return LoadRecord(n, mode);
}

bool TTsrTable::GetFieldData(int index, Variant& value) {
    if (cursor_ < 1 || loaded_ != cursor_) return false;
    // Memo and BLOB data of a record are read once: the dataset keeps every
    // value it asked for until the record changes.
    const TColumnDefinition& c = files_->Header().Columns.at(size_t(index));
    try {
        // Memo and BLOB data come from their own files, read under the lock.
        TsrReadAccess access(IsMemoOrBlob(c.TypeCode) ? lockUse_.get() : nullptr);
        value = files_->FieldValue(index, record_);
    } catch (const ETsrEngine& e) {
        const char* context = c.TypeCode == tsrcode::Memo ? "Reading memo"
                              : IsMemoOrBlob(c.TypeCode)  ? "Reading blob"
                                                          : "Reading Data";
        RaiseFromEngine(context, e);
    } catch (const Exception& e) {
        FailBelowEngine("Reading Data", e);
    }
    if (c.TypeCode == tsrcode::Link && !value.IsClear()) {
        // The referenced record's display text. An id of 0 or less is no link.
        const int64_t id = value.AsInt64();
        TTsrLinkTarget* target = size_t(index) < linkTargets_.size() ? linkTargets_[size_t(index)] : nullptr;
        if (id <= 0)
            value = Variant::Null();
        else
            value = Variant(target ? target->Text(int32_t(id)) : "(" + std::to_string(id) + ")");
    }
    return !value.IsClear();
}

bool TTsrTable::GetFieldDataInPlace(int index, Variant& value) {
    if (cursor_ < 1 || loaded_ != cursor_) return false;
    if (!plainColumn_.at(size_t(index))) return TTsrDataSet::GetFieldDataInPlace(index, value);
    files_->Data().DecodeValueInto(index, record_, value);
    return !value.IsClear();
}

void TTsrTable::LoadRecordValues(Variant* values, uint8_t* loaded, int count) {
    if (cursor_ < 1 || loaded_ != cursor_) return;
    // Every plain column of the record in one pass, decoded in place into
    // the value the dataset keeps (a text into the storage of the text
    // before it), instead of one engine call per value asked for.
    const TTsrDataFile1& data = files_->Data();
    const uint8_t* record = record_;
    // The usual case, a table of plain columns whose record nobody has read
    // yet: one decoder pass over the whole record without a test per column.
    if (allColumnsPlain_ && count == int(plainColumn_.size()) && !std::memchr(loaded, 1, size_t(count))) {
        data.Decoder().DecodeRecord(record, values);
        std::memset(loaded, 1, size_t(count));
        return;
    }
    const int columns = std::min(count, int(plainColumn_.size()));
    for (int i = 0; i < columns; ++i) {
        if (loaded[i] || !plainColumn_[size_t(i)]) continue;
        data.DecodeValueInto(i, record, values[i]);
        loaded[i] = 1;
    }
}

void TTsrTable::InternalPost() { throw EDatabaseError("Table \"" + TableName + "\" is opened for reading only"); }

void TTsrTable::InternalDelete() { throw EDatabaseError("Table \"" + TableName + "\" is opened for reading only"); }

std::string TTsrTable::InternalGetBookmark() { return cursor_ >= 1 ? std::to_string(cursor_) : std::string(); }

bool TTsrTable::InternalGotoBookmark(const std::string& bookmark) {
    int32_t n = 0;
    for (char ch : bookmark) {
        if (ch < '0' || ch > '9' || n > 100000000) return false;
        n = n * 10 + (ch - '0');
    }
    if (n < 1 || n > InternalRecordCount()) return false;
    cursor_ = n;
    return LoadRecord(n);
}

int TTsrTable::RecNo() { return Active() && cursor_ >= 1 && cursor_ <= InternalRecordCount() ? cursor_ : -1; }

bool TTsrTable::InternalGotoRecNo(int recNo) {
    if (recNo < 1 || recNo > InternalRecordCount()) return false;
    cursor_ = recNo;
    return LoadRecord(recNo);
}

void TTsrTable::SetRecNo(int recNo) {
    CheckActive();
    if (recNo < 1 || recNo > InternalRecordCount()) return;
    GotoBookmark(std::to_string(recNo));
}

}  // namespace traxel
