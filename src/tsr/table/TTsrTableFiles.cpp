/*
 * Keeps a table's data file and its optional memo and BLOB files working as one. The data file is
 * opened or created first, because its header tells which companions exist and its cipher is
 * handed to them. A memo, BLOB or wide memo slot holds only a number: reading resolves it through
 * the companion file, and writing stores the value there first to obtain it. Deleting frees that
 * companion data and fills the gap with the last record, so a record's number can change.
 */
#include "tsr/table/TTsrTableFiles.h"

#include "platform/OsFile.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/table/TsrBlobValue.h"
#include "tsr/table/TsrValueCodec.h"

namespace traxel {

// data_ is built from the member dataFileName_, since the parameter has been moved from by then.
// This relies on dataFileName_ being declared before data_.
TTsrTableFiles::TTsrTableFiles(TfsFileSystem* fileSystem, std::string dataFileName, std::string databaseFolder)
    : fileSystem_(fileSystem),
      dataFileName_(std::move(dataFileName)),
      databaseFolder_(std::move(databaseFolder)),
      data_(std::make_unique<TTsrDataFile1>(fileSystem, dataFileName_)) {}

TTsrTableFiles::~TTsrTableFiles() {
    try {
        Close();
    } catch (...) {
        // Destructors do not throw; Close() reports failures.
    }
}

void TTsrTableFiles::Open(bool readOnly, bool exclusive, const std::string& password, bool repairMode) {
    withoutMissingFiles_ = repairMode;
    data_->Open(readOnly, exclusive, password);
    try {
        const auto& h = data_->Header();
        if (h.HasMemo) {
            // The companion receives the address of the data file's cipher, which is why the data
            // file has to be open by now.
            memo_ = std::make_unique<TTsrMemoFile>(fileSystem_, ChangeFileExt(dataFileName_, ".mmo"), &data_->Cipher(),
                                                   h.TableLevel);
            if (!repairMode) {
                memo_->OpenBlocked(readOnly, exclusive);
            } else {
                // Only the two exception types caught here are tolerated in repair mode; anything
                // else reaches the outer handler and undoes the whole open.
                try {
                    memo_->OpenBlocked(readOnly, exclusive);
                } catch (const ETsrEngine&) {
                    memo_.reset();
                } catch (const EfsCompoundFileError&) {
                    memo_.reset();  // its pages lie in a damaged or missing part of the container
                }
            }
        }
        if (h.HasBlobFile) {
            blob_ = std::make_unique<TTsrBlobFile>(fileSystem_, ChangeFileExt(dataFileName_, ".blb"), &data_->Cipher());
            if (!repairMode) {
                blob_->OpenBlocked(readOnly, exclusive);
            } else {
                try {
                    blob_->OpenBlocked(readOnly, exclusive);
                } catch (const ETsrEngine&) {
                    blob_.reset();
                } catch (const EfsCompoundFileError&) {
                    blob_.reset();  // its pages lie in a damaged or missing part of the container
                }
            }
        }
    } catch (...) {
        // A failed open leaves no file half open: the companions are dropped before the data file
        // whose cipher they were given, then the error goes on to the caller.
        memo_.reset();
        blob_.reset();
        data_->Close();
        throw;
    }
}

void TTsrTableFiles::Create(TTsrTableDefinition definition, const Bytes& headerBytes, int32_t blobBlockSize) {
    // These are copied out first because the definition is moved into the data file below.
    bool memo = definition.Header.HasMemo, blob = definition.Header.HasBlobFile;
    int level = definition.Header.TableLevel;
    data_->Create(std::move(definition), headerBytes);
    if (memo) {
        memo_ = std::make_unique<TTsrMemoFile>(fileSystem_, ChangeFileExt(dataFileName_, ".mmo"), &data_->Cipher(), level);
        memo_->CreateBlocked(kTsrMemoBlockSize);
    }
    if (blob) {
        blob_ = std::make_unique<TTsrBlobFile>(fileSystem_, ChangeFileExt(dataFileName_, ".blb"), &data_->Cipher());
        blob_->CreateBlocked(blobBlockSize);
    }
}

void TTsrTableFiles::Close() {
    std::exception_ptr failure;
    // Companions close before the data file, as they hold its cipher's address. A failure does not
    // stop the remaining files from being closed; the first one is kept and rethrown at the end.
    for (TTsrBlockedBinaryFile* f : {static_cast<TTsrBlockedBinaryFile*>(memo_.get()),
                                     static_cast<TTsrBlockedBinaryFile*>(blob_.get())}) {
        if (!f) continue;
        try {
            f->Close();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    memo_.reset();
    blob_.reset();
    try {
        data_->Close();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

void TTsrTableFiles::Flush() {
    // Memo and BLOB data go out ahead of the records that refer to them.
    if (memo_) memo_->Flush();
    if (blob_) blob_->Flush();
    data_->Flush();
}

void TTsrTableFiles::ReadRecord(int32_t n, std::vector<uint8_t>& record) { ReadRecords(n, 1, record); }

void TTsrTableFiles::ReadRecords(int32_t first, int32_t count, std::vector<uint8_t>& block) {
    // Subtracting from the record count avoids the overflow that first + count could cause. With
    // 10 records and first = 8, count may be at most 3.
    if (first < 1 || count < 1 || count > data_->RecordCount() - first + 1)
        throw ETsrEngine(tsr_reason::RecordNotFound, dataFileName_);
    block.resize(size_t(data_->RecordSize()) * size_t(count));
    if (data_->ReadRecords(first, count, block.data()) != 0) throw ETsrEngine(tsr_reason::ReadFileError, dataFileName_);
}

Variant TTsrTableFiles::FieldValue(int index, const uint8_t* record) {
    const TColumnDefinition& c = data_->Column(index);
    Variant v = data_->DecodeValue(index, record);
    // A NULL slot returns before a companion file is looked for. For the memo, BLOB and wide memo
    // types v is otherwise the number to look up there, not the content.
    if (v.IsNull()) return v;
    switch (c.TypeCode) {
        case tsrcode::Memo:
            if (!memo_ && withoutMissingFiles_) return Variant::Null();
            if (!memo_) throw ETsrEngine(tsr_reason::CannotOpenMemoFile, ChangeFileExt(dataFileName_, ".mmo"));
            return Variant(memo_->ReadMemo(int32_t(v.AsInt64())));
        case tsrcode::Blob:
            if (!blob_ && withoutMissingFiles_) return Variant::Null();
            if (!blob_) throw ETsrEngine(tsr_reason::CannotOpenBlobFile, ChangeFileExt(dataFileName_, ".blb"));
            return Variant(BlobColumnData(blob_->ReadBlob(int32_t(v.AsInt64())), databaseFolder_));
        case tsrcode::WideMemo:
            if (!blob_ && withoutMissingFiles_) return Variant::Null();
            if (!blob_) throw ETsrEngine(tsr_reason::CannotOpenBlobFile, ChangeFileExt(dataFileName_, ".blb"));
            return Variant(WideMemoText(blob_->ReadBlob(int32_t(v.AsInt64()))));
        case tsrcode::Enum: return Variant(EnumText(c, v.AsInt64()));
        default: return v;
    }
}

std::vector<Variant> TTsrTableFiles::ReadRow(int32_t n) {
    std::vector<uint8_t> record;
    ReadRecord(n, record);
    std::vector<Variant> row;
    row.reserve(size_t(data_->ColumnCount()));
    for (int i = 0; i < data_->ColumnCount(); ++i) row.push_back(FieldValue(i, record.data()));
    return row;
}

// Returns the number that goes into the record's slot. The raw flag matters only for BLOB columns,
// where it means the data already begins with its 16-bit word; otherwise MakeBlobValue puts one in
// front. Wide memos are stored without such a word.
int32_t TTsrTableFiles::StoreBlobColumn(const TColumnDefinition& c, const Variant& v, bool raw) {
    if (c.TypeCode == tsrcode::Memo) {
        if (!memo_) throw ETsrEngine(tsr_reason::CannotOpenMemoFile, ChangeFileExt(dataFileName_, ".mmo"));
        return memo_->WriteMemo(0, v.AsString());
    }
    if (!blob_) throw ETsrEngine(tsr_reason::CannotOpenBlobFile, ChangeFileExt(dataFileName_, ".blb"));
    if (c.TypeCode == tsrcode::WideMemo) return blob_->WriteBlob(0, MakeWideMemoValue(v.AsString()));
    Bytes data = v.AsBytes();
    return blob_->WriteBlob(0, raw ? data : MakeBlobValue(data));
}

// With the counter at 5, an empty value takes 5 and leaves 6. A given 9 is kept and moves the
// counter to 10, while a given 3 is kept and leaves the counter at 5.
int32_t TTsrTableFiles::TakeAutoInc(const Variant& v) {
    int32_t counter = data_->NextAutoInc();
    if (v.IsClear()) {
        data_->SetNextAutoInc(counter + 1);
        return counter;
    }
    int32_t given = int32_t(v.AsInt64());
    if (given >= counter) data_->SetNextAutoInc(given + 1);
    return given;
}

// Building a record already changes the table: the AutoInc counter may advance and companion data
// is written. Call it once for each record that is really to be stored.
std::vector<uint8_t> TTsrTableFiles::MakeRecord(const std::vector<Variant>& values, const std::vector<bool>& rawBlob) {
    std::vector<uint8_t> record(size_t(data_->RecordSize()), 0);
    for (int i = 0; i < data_->ColumnCount(); ++i) {
        const TColumnDefinition& c = data_->Column(i);
        // Lists shorter than the column count are allowed: a missing value counts as NULL and a
        // missing raw flag as false.
        Variant v = size_t(i) < values.size() ? values[size_t(i)] : Variant::Null();
        bool raw = size_t(i) < rawBlob.size() && rawBlob[size_t(i)];
        switch (c.TypeCode) {
            case tsrcode::AutoInc: v = Variant(int(TakeAutoInc(v))); break;
            case tsrcode::Memo:
            case tsrcode::Blob:
            case tsrcode::WideMemo:
                if (!v.IsClear()) v = Variant(int(StoreBlobColumn(c, v, raw)));
                break;
            case tsrcode::Enum:
                // A text becomes its 1-based position, compared exactly: with the values "red" and
                // "green", "green" gives 2. If a text is listed twice the later position wins, and
                // an unknown text becomes NULL. A value that is not a string is encoded as given.
                if (v.Type() == VarType::String) {
                    int pos = 0;
                    for (size_t k = 0; k < c.EnumValues.size(); ++k)
                        if (c.EnumValues[k] == v.AsString()) pos = int(k + 1);
                    v = pos ? Variant(pos) : Variant::Null();
                }
                break;
            default: break;
        }
        data_->EncodeValue(i, v, record.data());
    }
    return record;
}

void TTsrTableFiles::DeleteRecord(int32_t n) {
    std::vector<uint8_t> record;
    ReadRecord(n, record);
    for (int i = 0; i < data_->ColumnCount(); ++i) {
        const TColumnDefinition& c = data_->Column(i);
        bool memo = c.TypeCode == tsrcode::Memo;
        if (!memo && c.TypeCode != tsrcode::Blob && c.TypeCode != tsrcode::WideMemo) continue;
        Variant v = data_->DecodeValue(i, record.data());
        TTsrBlockedBinaryFile* file = memo ? static_cast<TTsrBlockedBinaryFile*>(memo_.get()) : blob_.get();
        // Nothing can be freed for a NULL slot, or when the file is not there, as after an open in
        // repair mode.
        if (v.IsNull() || !file) continue;
        if (int r = file->FreeChain(int32_t(v.AsInt64())); r != 0) throw ETsrEngine(int16_t(-r), file->FileName());
    }
    int autoResult = 0;
    int32_t autoInc = data_->AutoIncValue(record.data(), &autoResult);
    int32_t last = data_->RecordCount();
    // With 5 records, deleting record 2 copies record 5 over it and then drops the last one;
    // deleting record 5 only drops it.
    if (n != last) {
        std::vector<uint8_t> moved;
        ReadRecord(last, moved);
        if (data_->WriteRecord(n, moved.data()) != 0) throw ETsrEngine(tsr_reason::WriteFileError, dataFileName_);
    }
    if (data_->RemoveLastRecord() != 0) throw ETsrEngine(tsr_reason::WriteFileError, dataFileName_);
    // Only the newest number is given back: deleting value 7 with the counter at 8 returns it to
    // 7, but with the counter at 9 it stays.
    if (autoResult == 0 && data_->NextAutoInc() == autoInc + 1) data_->SetNextAutoInc(autoInc);
}

void TTsrTableFiles::AppendRow(const std::vector<Variant>& values, const std::vector<bool>& rawBlob) {
    // By the time the record is appended, its memo and BLOB data are already in their files.
    std::vector<uint8_t> record = MakeRecord(values, rawBlob);
    if (data_->AppendRecord(record.data()) != 0) throw ETsrEngine(tsr_reason::WriteFileError, dataFileName_);
}

}  // namespace traxel
