/*
 * Gives access to a table's records by 1-based number on top of a paged storage. Opening reads the
 * definition, prepares the decoder and cipher shortcut, fits the record count to the file and
 * tests the first record; the record methods rely on that state. The record count is held in def_
 * and in the file's header, and methods that change it update both and then resize the file.
 * Record reads and writes report failure by negative codes, while opening, creating and flushing
 * raise ETsrEngine.
 */
#include "tsr/table/TTsrDataFile.h"

#include <cstring>
#include <vector>

#include "platform/OsFile.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/table/TsrHeaderReader.h"
#include "tsr/table/TsrValueCodec.h"

namespace traxel {

namespace {

// Upper limit for what is read from a companion file; a shorter file is accepted.
constexpr size_t kCompanionBytes = 130;

}  // namespace

TTsrTableFile::TTsrTableFile(TfsFileSystem* fileSystem, std::string fileName)
    : fileSystem_(fileSystem), fileName_(std::move(fileName)), storage_(fileSystem), bytes_(storage_) {}

TTsrTableFile::~TTsrTableFile() = default;

void TTsrTableFile::OpenStorage(bool readOnly, bool exclusive) {
    readOnly_ = readOnly;
    try {
        // The two specific storage errors are handled ahead of the general one, so that missing
        // access and a missing file keep their own reasons.
        storage_.OpenFile(fileName_, readOnly, exclusive);
    } catch (const ETsrPMStorageAccessDenied&) {
        throw ETsrEngine(tsr_reason::NoWriteAccess, fileName_);
    } catch (const ETsrPMStorageNotFound&) {
        throw ETsrEngine(tsr_reason::FileNotFoundOrDenied, fileName_);
    } catch (const ETsrPageManager&) {
        throw ETsrEngine(tsr_reason::CannotOpenFile, fileName_);
    }
}

void TTsrTableFile::CreateStorage() {
    readOnly_ = false;
    try {
        storage_.CreateFile(fileName_);
    } catch (const ETsrPageManager&) {
        throw ETsrEngine(tsr_reason::CannotOpenFile, fileName_);
    }
}

void TTsrTableFile::CloseStorage() {
    // The test makes a repeated close harmless, which the error paths and destructors count on.
    if (storage_.IsOpen()) storage_.CloseFile();
}

TTsrDataFile1::~TTsrDataFile1() {
    try {
        Close();
    } catch (...) {
        // Closing in a destructor must not throw; Close() reports failures
        // to callers that close explicitly.
    }
}

// Reads the start of the file with the same name but another extension. Returns false when it
// cannot be opened or read; an empty file gives true with no bytes.
bool TTsrDataFile1::ReadCompanion(const std::string& ext, Bytes& out) {
    std::string name = ChangeFileExt(fileName_, ext);
    TfsHandle h = fileSystem_->FileOpen(name, fs_mode::ReadOnly | fs_mode::ShareDenyNone);
    if (h < 0) return false;
    out.assign(kCompanionBytes, 0);
    int32_t got = fileSystem_->FileRead(h, out.data(), int32_t(out.size()), 0);
    // The handle is closed before the result is examined, so a failed read does not leak it.
    fileSystem_->FileClose(h);
    if (got < 0) return false;
    out.resize(size_t(got));
    return true;
}

void TTsrDataFile1::Open(bool readOnly, bool exclusive, const std::string& password) {
    OpenStorage(readOnly, exclusive);
    try {
        TTsrHeaderContext ctx;
        ctx.FileName = fileName_;
        ctx.Password = password;
        // The header reader gets a callback because companion files are found through this
        // object's file name and file system.
        ctx.ReadCompanion = [this](const std::string& ext, Bytes& out) { return ReadCompanion(ext, out); };
        try {
            def_ = ReadDefinition(bytes_, ctx);
        } catch (const ETsrPageManager&) {
            throw ETsrEngine(tsr_reason::ReadFileError, fileName_);
        }
        // The order matters: the first record can only be read once the cipher shortcut is set,
        // and the count must be fitted first so that a file cut before its first full record
        // counts as empty.
        PrepareRecordAccess();
        ClampRecordCount();
        // A first record with impossible values is taken as the sign of a wrong password.
        if (!RecordPlausible()) throw ETsrEngine(tsr_reason::InvalidCredentials, fileName_);
    } catch (...) {
        // After a failure at any step the object is back in its closed state, with no definition
        // left over.
        def_ = TTsrTableDefinition{};
        plainRecords_ = false;
        CloseStorage();
        throw;
    }
}

// The header bytes are written as given, so they must describe the same layout and record count as
// the definition, which alone is used for later offsets and the file length.
void TTsrDataFile1::Create(TTsrTableDefinition definition, const Bytes& headerBytes) {
    CreateStorage();
    def_ = std::move(definition);
    PrepareRecordAccess();
    try {
        bytes_.WriteAt(0, headerBytes.data(), headerBytes.size());
        SetFileLength();
    } catch (const ETsrPageManager&) {
        CloseStorage();
        throw ETsrEngine(tsr_reason::WriteFileError, fileName_);
    }
}

void TTsrDataFile1::PrepareRecordAccess() {
    decoder_ = TTsrRecordDecoder(def_.Header.Columns, def_.Header.TableLevel, def_.Header.RecordSize);
    // Without a cipher object this stays false, so the shortcuts that skip deciphering apply only
    // to an identity cipher.
    plainRecords_ = def_.Cipher && def_.Cipher->IsIdentity();
}

void TTsrDataFile1::Close() {
    if (!storage_.IsOpen()) return;
    std::exception_ptr failure;
    if (!readOnly_) {
        try {
            Flush();
        } catch (...) {
            // A failed flush must not keep the storage open or the old definition alive, so it is
            // raised only after both are gone.
            failure = std::current_exception();
        }
    }
    CloseStorage();
    def_ = TTsrTableDefinition{};
    decoder_ = TTsrRecordDecoder{};
    plainRecords_ = false;
    if (failure) std::rethrow_exception(failure);
}

void TTsrDataFile1::Flush() {
    if (!storage_.IsOpen() || readOnly_) return;
    try {
        storage_.Flush();
    } catch (const Exception&) {
        throw ETsrEngine(tsr_reason::WriteFileError, fileName_);
    }
}

// The file must hold the stored number of records; a larger count (a file
// cut short) is lowered to what the file holds and written back.
void TTsrDataFile1::ClampRecordCount() {
    auto& h = def_.Header;
    int64_t size = storage_.Size();
    // The division drops a partial record at the end. With data from 1000, records of 100 bytes
    // and a file of 4096, there is room for 30, so a stored count of 50 becomes 30.
    int64_t room = size > int64_t(h.DataStart) ? (size - int64_t(h.DataStart)) / h.RecordSize : 0;
    // This correction stays in memory, because a count of 0 passes the next test and returns
    // before the write.
    if (h.RecordCount < 0) h.RecordCount = 0;
    if (int64_t(h.RecordCount) <= room) return;
    h.RecordCount = int32_t(room);
    if (!readOnly_) StoreRecordCount(h.RecordCount);
}

// The number is not compared with the record count; a record past the end of the file shows up as
// a short read and gives -2.
int TTsrDataFile1::ReadRecord(int32_t n, uint8_t* buffer) {
    if (n < 1) return -2;
    const size_t size = size_t(RecordSize());
    try {
        // A plain record on one page is copied from the cache at once.
        if (const uint8_t* p = plainRecords_ ? bytes_.PeekAt(RecordOffset(n), size) : nullptr) {
            std::memcpy(buffer, p, size);
            return 0;
        }
        if (bytes_.ReadAt(RecordOffset(n), buffer, size) != size) return -2;
    } catch (const Exception&) {
        return -2;
    }
    def_.Cipher->Decrypt(buffer, size);
    return 0;
}

int TTsrDataFile1::ReadRecords(int32_t first, int32_t count, uint8_t* buffer) {
    // The last test limits the run to existing records: with 10 records and first 8, at most 3 can
    // be asked for. Subtracting avoids the overflow that first + count could cause.
    if (first < 1 || count < 1 || count > RecordCount() - first + 1) return -2;
    const size_t size = size_t(RecordSize());
    const size_t total = size * size_t(count);
    try {
        if (bytes_.ReadAt(RecordOffset(first), buffer, total) != total) return -2;
    } catch (const Exception&) {
        return -2;
    }
    // The cipher works record by record: each one starts its own stream.
    if (!plainRecords_ && def_.Cipher)
        for (int32_t i = 0; i < count; ++i) def_.Cipher->Decrypt(buffer + size_t(i) * size, size);
    return 0;
}

// Avoids a copy where it can. The result points either at the cached bytes or at scratch, so the
// caller must use the returned pointer and still supply room for a whole record. It is null when
// reading fails.
const uint8_t* TTsrDataFile1::RecordBytesCopied(int32_t n, uint8_t* scratch) {
    if (n < 1) return nullptr;
    if (plainRecords_) {
        try {
            if (const uint8_t* p = bytes_.PeekAt(RecordOffset(n), size_t(RecordSize()))) return p;
        } catch (const Exception&) {
            return nullptr;
        }
    }
    return ReadRecord(n, scratch) == 0 ? scratch : nullptr;
}

int TTsrDataFile1::WriteRecord(int32_t n, const uint8_t* buffer) {
    if (n < 1 || readOnly_) return -3;
    // Encryption works in place, so a copy is enciphered and the caller's record stays readable.
    std::vector<uint8_t> unit(buffer, buffer + RecordSize());
    def_.Cipher->Encrypt(unit.data(), unit.size());
    try {
        bytes_.WriteAt(RecordOffset(n), unit.data(), unit.size());
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

// Changes only the file; callers set the count in def_ themselves. Storage errors pass through as
// exceptions.
void TTsrDataFile1::StoreRecordCount(int32_t count) {
    uint8_t b[4];
    le::put32(b, uint32_t(count));
    bytes_.WriteAt(def_.Header.RecordCountOffset, b, 4);
}

void TTsrDataFile1::SetFileLength() {
    const auto& h = def_.Header;
    uint64_t end = h.DataStart + uint64_t(h.RecordCount) * uint64_t(h.RecordSize);
    uint64_t pageSize = uint64_t(storage_.ClientPageSize());
    // Truncate is given a number of pages, rounded up. Data from 2048 with 30 records of 100 bytes
    // ends at 5048, which takes 2 pages of 4096. The record count in def_ must already be the new
    // one.
    storage_.Truncate(int64_t((end + pageSize - 1) / pageSize));
}

int TTsrDataFile1::AppendRecord(const uint8_t* buffer) {
    int32_t n = RecordCount() + 1;
    // The record goes in before the count is raised, so a failed write leaves the table with its
    // old count.
    if (int r = WriteRecord(n, buffer); r != 0) return r;
    try {
        def_.Header.RecordCount = n;
        StoreRecordCount(n);
        SetFileLength();
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

int TTsrDataFile1::RemoveLastRecord() {
    if (RecordCount() < 1 || readOnly_) return -3;
    try {
        // The count is lowered first, because SetFileLength works out the new end from it.
        def_.Header.RecordCount -= 1;
        StoreRecordCount(def_.Header.RecordCount);
        SetFileLength();
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

int TTsrDataFile1::Clear() {
    if (readOnly_) return -3;
    try {
        // Only the count and the length change; the columns and the AutoInc counter are kept.
        def_.Header.RecordCount = 0;
        StoreRecordCount(0);
        SetFileLength();
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

// Reads the value from a deciphered record. Without an AutoInc column it returns kTsrNoAutoInc and
// sets result to -1; result may be null.
int32_t TTsrDataFile1::AutoIncValue(const uint8_t* record, int* result) const {
    const auto& h = def_.Header;
    if (!h.HasAutoInc) {
        if (result) *result = -1;
        return kTsrNoAutoInc;
    }
    if (result) *result = 0;
    const auto& c = h.Columns[size_t(h.AutoIncColumn)];
    return le::getI32(record + c.Offset);
}

void TTsrDataFile1::SetAutoIncValue(uint8_t* record, int32_t value) const {
    const auto& h = def_.Header;
    if (!h.HasAutoInc) return;
    // This changes only the record in memory; it reaches the file when the caller writes the
    // record.
    le::put32(record + h.Columns[size_t(h.AutoIncColumn)].Offset, uint32_t(value));
}

void TTsrDataFile1::SetNextAutoInc(int32_t value) {
    auto& h = def_.Header;
    // A negative offset means the header has no place for the counter, so the call does nothing.
    if (h.AutoIncCounterOffset < 0) return;
    h.AutoIncCounter = value;
    uint8_t b[4];
    le::put32(b, uint32_t(value));
    bytes_.WriteAt(uint64_t(h.AutoIncCounterOffset), b, 4);
}

Variant TTsrDataFile1::DecodeValue(int index, const uint8_t* record) const {
    TTsrValue value;
    decoder_.Decode(index, record, value);
    // Text is moved into the Variant, which spares copying a long string.
    if (value.Type == TTsrValue::Kind::Text) return Variant(std::move(value.Text));
    return value.ToVariant();
}

void TTsrDataFile1::EncodeValue(int index, const Variant& value, uint8_t* record) const {
    // The namespace must be spelled out, since the member of the same name hides the free
    // function.
    traxel::EncodeValue(Column(index), Level(), value, record, size_t(RecordSize()));
}

// Looks for values in the first record that correct deciphering would not produce. Passing does
// not prove the password right, because wrongly deciphered bytes can fall within the ranges by
// chance. Level 5 and empty tables are accepted untested, and an unreadable first record is
// rejected.
bool TTsrDataFile1::RecordPlausible() {
    const auto& h = def_.Header;
    if (h.TableLevel == 5 || h.RecordCount == 0) return true;
    std::vector<uint8_t> rec(size_t(h.RecordSize));
    if (ReadRecord(1, rec.data()) != 0) return false;
    for (const auto& c : h.Columns) {
        const uint8_t* v = rec.data() + c.Offset;
        int n = c.ValueSize();
        switch (c.TypeCode) {
            case tsrcode::String:
                // The first byte is the string's length and takes one byte of the slot, so a slot
                // of 21 bytes allows at most 20.
                if (n > 1 && n <= 256 && v[0] > c.SlotSize - 1) return false;
                break;
            case tsrcode::WideString:
                // The leading 16-bit number is held against the slot size in two-byte units: a
                // slot of 40 bytes allows at most 20.
                if (n >= 2 && le::get16(v) > c.SlotSize / 2) return false;
                break;
            case tsrcode::Enum:
                if (n >= 1 && v[0] > 15) return false;
                break;
            case tsrcode::Time:
                // The precision decides the width: up to 2 the value is tested as 16 bits, from 3
                // on as 32 bits.
                if (c.Precision <= 2 && n >= 2 && le::getI16(v) < 0) return false;
                if (c.Precision >= 3 && n >= 4 && le::getI32(v) < 0) return false;
                break;
            case tsrcode::DateTime:
                if (n >= 8 && le::getI32(v + 4) < 0) return false;
                break;
            case tsrcode::Link:
            case tsrcode::AutoInc:
                if (n >= 4 && le::getI32(v) < 0) return false;
                break;
            default: break;
        }
    }
    return true;
}

}  // namespace traxel
