#include "tsr/table/TTsrDataFile.h"

#include <cstring>
#include <vector>

#include "platform/OsFile.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/pages/PageManagerErrors.h"
#include "tsr/table/TsrHeaderReader.h"
#include "tsr/table/TsrValueCodec.h"

namespace traxel {

namespace {

constexpr size_t kCompanionBytes = 130;

}  // namespace

TTsrTableFile::TTsrTableFile(TfsFileSystem* fileSystem, std::string fileName)
    : FFileSystem(fileSystem), FFileName(std::move(fileName)), FStorage(fileSystem), FBytes(FStorage) {}

TTsrTableFile::~TTsrTableFile() = default;

void TTsrTableFile::OpenStorage(bool readOnly, bool exclusive) {
    FReadOnly = readOnly;
    try {
        FStorage.OpenFile(FFileName, readOnly, exclusive);
    } catch (const ETsrPMStorageAccessDenied&) {
        throw ETsrEngine(tsr_reason::NoWriteAccess, FFileName);
    } catch (const ETsrPMStorageNotFound&) {
        throw ETsrEngine(tsr_reason::FileNotFoundOrDenied, FFileName);
    } catch (const ETsrPageManager&) {
        throw ETsrEngine(tsr_reason::CannotOpenFile, FFileName);
    }
}

void TTsrTableFile::CreateStorage() {
    FReadOnly = false;
    try {
        FStorage.CreateFile(FFileName);
    } catch (const ETsrPageManager&) {
        throw ETsrEngine(tsr_reason::CannotOpenFile, FFileName);
    }
}

void TTsrTableFile::CloseStorage() {
    if (FStorage.IsOpen()) FStorage.CloseFile();
}

TTsrDataFile1::~TTsrDataFile1() {
    try {
        Close();
    } catch (...) {
        // Closing in a destructor must not throw; Close() reports failures
        // to callers that close explicitly.
    }
}

bool TTsrDataFile1::ReadCompanion(const std::string& ext, Bytes& out) {
    std::string name = ChangeFileExt(FFileName, ext);
    TfsHandle h = FFileSystem->FileOpen(name, fs_mode::ReadOnly | fs_mode::ShareDenyNone);
    if (h < 0) return false;
    out.assign(kCompanionBytes, 0);
    int32_t got = FFileSystem->FileRead(h, out.data(), int32_t(out.size()), 0);
    FFileSystem->FileClose(h);
    if (got < 0) return false;
    out.resize(size_t(got));
    return true;
}

void TTsrDataFile1::Open(bool readOnly, bool exclusive, const std::string& password) {
    OpenStorage(readOnly, exclusive);
    try {
        TTsrHeaderContext ctx;
        ctx.FileName = FFileName;
        ctx.Password = password;
        ctx.ReadCompanion = [this](const std::string& ext, Bytes& out) { return ReadCompanion(ext, out); };
        try {
            FDef = ReadDefinition(FBytes, ctx);
        } catch (const ETsrPageManager&) {
            throw ETsrEngine(tsr_reason::ReadFileError, FFileName);
        }
        PrepareRecordAccess();
        ClampRecordCount();
        if (!RecordPlausible()) throw ETsrEngine(tsr_reason::InvalidCredentials, FFileName);
    } catch (...) {
        FDef = TTsrTableDefinition{};
        FPlainRecords = false;
        CloseStorage();
        throw;
    }
}

void TTsrDataFile1::Create(TTsrTableDefinition definition, const Bytes& headerBytes) {
    CreateStorage();
    FDef = std::move(definition);
    PrepareRecordAccess();
    try {
        FBytes.WriteAt(0, headerBytes.data(), headerBytes.size());
        SetFileLength();
    } catch (const ETsrPageManager&) {
        CloseStorage();
        throw ETsrEngine(tsr_reason::WriteFileError, FFileName);
    }
}

void TTsrDataFile1::PrepareRecordAccess() {
    FDecoder = TTsrRecordDecoder(FDef.Header.Columns, FDef.Header.TableLevel, FDef.Header.RecordSize);
    FPlainRecords = FDef.Cipher && FDef.Cipher->IsIdentity();
}

void TTsrDataFile1::Close() {
    if (!FStorage.IsOpen()) return;
    std::exception_ptr failure;
    if (!FReadOnly) {
        try {
            Flush();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    CloseStorage();
    FDef = TTsrTableDefinition{};
    FDecoder = TTsrRecordDecoder{};
    FPlainRecords = false;
    if (failure) std::rethrow_exception(failure);
}

void TTsrDataFile1::Flush() {
    if (!FStorage.IsOpen() || FReadOnly) return;
    try {
        FStorage.Flush();
    } catch (const Exception&) {
        throw ETsrEngine(tsr_reason::WriteFileError, FFileName);
    }
}

// The file must hold the stored number of records; a larger count (a file
// cut short) is lowered to what the file holds and written back.
void TTsrDataFile1::ClampRecordCount() {
    auto& h = FDef.Header;
    int64_t size = FStorage.Size();
    int64_t room = size > int64_t(h.DataStart) ? (size - int64_t(h.DataStart)) / h.RecordSize : 0;
    if (h.RecordCount < 0) h.RecordCount = 0;
    if (int64_t(h.RecordCount) <= room) return;
    h.RecordCount = int32_t(room);
    if (!FReadOnly) StoreRecordCount(h.RecordCount);
}

int TTsrDataFile1::ReadRecord(int32_t n, uint8_t* buffer) {
    if (n < 1) return -2;
    const size_t size = size_t(RecordSize());
    try {
        // A plain record on one page is copied from the cache at once.
        if (const uint8_t* p = FPlainRecords ? FBytes.PeekAt(RecordOffset(n), size) : nullptr) {
            std::memcpy(buffer, p, size);
            return 0;
        }
        if (FBytes.ReadAt(RecordOffset(n), buffer, size) != size) return -2;
    } catch (const Exception&) {
        return -2;
    }
    FDef.Cipher->Decrypt(buffer, size);
    return 0;
}

const uint8_t* TTsrDataFile1::RecordBytesCopied(int32_t n, uint8_t* scratch) {
    if (n < 1) return nullptr;
    if (FPlainRecords) {
        try {
            if (const uint8_t* p = FBytes.PeekAt(RecordOffset(n), size_t(RecordSize()))) return p;
        } catch (const Exception&) {
            return nullptr;
        }
    }
    return ReadRecord(n, scratch) == 0 ? scratch : nullptr;
}

int TTsrDataFile1::WriteRecord(int32_t n, const uint8_t* buffer) {
    if (n < 1 || FReadOnly) return -3;
    std::vector<uint8_t> unit(buffer, buffer + RecordSize());
    FDef.Cipher->Encrypt(unit.data(), unit.size());
    try {
        FBytes.WriteAt(RecordOffset(n), unit.data(), unit.size());
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

void TTsrDataFile1::StoreRecordCount(int32_t count) {
    uint8_t b[4];
    le::put32(b, uint32_t(count));
    FBytes.WriteAt(FDef.Header.RecordCountOffset, b, 4);
}

void TTsrDataFile1::SetFileLength() {
    const auto& h = FDef.Header;
    uint64_t end = h.DataStart + uint64_t(h.RecordCount) * uint64_t(h.RecordSize);
    uint64_t pageSize = uint64_t(FStorage.ClientPageSize());
    FStorage.Truncate(int64_t((end + pageSize - 1) / pageSize));
}

int TTsrDataFile1::AppendRecord(const uint8_t* buffer) {
    int32_t n = RecordCount() + 1;
    if (int r = WriteRecord(n, buffer); r != 0) return r;
    try {
        FDef.Header.RecordCount = n;
        StoreRecordCount(n);
        SetFileLength();
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

int TTsrDataFile1::RemoveLastRecord() {
    if (RecordCount() < 1 || FReadOnly) return -3;
    try {
        FDef.Header.RecordCount -= 1;
        StoreRecordCount(FDef.Header.RecordCount);
        SetFileLength();
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

int TTsrDataFile1::Clear() {
    if (FReadOnly) return -3;
    try {
        FDef.Header.RecordCount = 0;
        StoreRecordCount(0);
        SetFileLength();
    } catch (const Exception&) {
        return -3;
    }
    return 0;
}

int32_t TTsrDataFile1::AutoIncValue(const uint8_t* record, int* result) const {
    const auto& h = FDef.Header;
    if (!h.HasAutoInc) {
        if (result) *result = -1;
        return kTsrNoAutoInc;
    }
    if (result) *result = 0;
    const auto& c = h.Columns[size_t(h.AutoIncColumn)];
    return le::getI32(record + c.Offset);
}

void TTsrDataFile1::SetAutoIncValue(uint8_t* record, int32_t value) const {
    const auto& h = FDef.Header;
    if (!h.HasAutoInc) return;
    le::put32(record + h.Columns[size_t(h.AutoIncColumn)].Offset, uint32_t(value));
}

void TTsrDataFile1::SetNextAutoInc(int32_t value) {
    auto& h = FDef.Header;
    if (h.AutoIncCounterOffset < 0) return;
    h.AutoIncCounter = value;
    uint8_t b[4];
    le::put32(b, uint32_t(value));
    FBytes.WriteAt(uint64_t(h.AutoIncCounterOffset), b, 4);
}

Variant TTsrDataFile1::DecodeValue(int index, const uint8_t* record) const {
    TTsrValue value;
    FDecoder.Decode(index, record, value);
    if (value.Type == TTsrValue::Kind::Text) return Variant(std::move(value.Text));
    return value.ToVariant();
}

void TTsrDataFile1::EncodeValue(int index, const Variant& value, uint8_t* record) const {
    traxel::EncodeValue(Column(index), Level(), value, record, size_t(RecordSize()));
}

bool TTsrDataFile1::RecordPlausible() {
    const auto& h = FDef.Header;
    if (h.TableLevel == 5 || h.RecordCount == 0) return true;
    std::vector<uint8_t> rec(size_t(h.RecordSize));
    if (ReadRecord(1, rec.data()) != 0) return false;
    for (const auto& c : h.Columns) {
        const uint8_t* v = rec.data() + c.Offset;
        int n = c.ValueSize();
        switch (c.TypeCode) {
            case tsrcode::String:
                if (n > 1 && n <= 256 && v[0] > c.SlotSize - 1) return false;
                break;
            case tsrcode::WideString:
                if (n >= 2 && le::get16(v) > c.SlotSize / 2) return false;
                break;
            case tsrcode::Enum:
                if (n >= 1 && v[0] > 15) return false;
                break;
            case tsrcode::Time:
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
