#include "tsr/table/TTsrTableFiles.h"

#include "platform/OsFile.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/table/TsrBlobValue.h"
#include "tsr/table/TsrValueCodec.h"

namespace traxel {

TTsrTableFiles::TTsrTableFiles(TfsFileSystem* fileSystem, std::string dataFileName, std::string databaseFolder)
    : FFileSystem(fileSystem),
      FDataFileName(std::move(dataFileName)),
      FDatabaseFolder(std::move(databaseFolder)),
      FData(std::make_unique<TTsrDataFile1>(fileSystem, FDataFileName)) {}

TTsrTableFiles::~TTsrTableFiles() {
    try {
        Close();
    } catch (...) {
        // Destructors do not throw; Close() reports failures.
    }
}

void TTsrTableFiles::Open(bool readOnly, bool exclusive, const std::string& password, bool repairMode) {
    FData->Open(readOnly, exclusive, password);
    try {
        const auto& h = FData->Header();
        if (h.HasMemo) {
            FMemo = std::make_unique<TTsrMemoFile>(FFileSystem, ChangeFileExt(FDataFileName, ".mmo"), &FData->Cipher(),
                                                   h.TableLevel);
            if (!repairMode) {
                FMemo->OpenBlocked(readOnly, exclusive);
            } else {
                try {
                    FMemo->OpenBlocked(readOnly, exclusive);
                } catch (const ETsrEngine&) {
                    FMemo.reset();
                }
            }
        }
        if (h.HasBlobFile) {
            FBlob = std::make_unique<TTsrBlobFile>(FFileSystem, ChangeFileExt(FDataFileName, ".blb"), &FData->Cipher());
            if (!repairMode) {
                FBlob->OpenBlocked(readOnly, exclusive);
            } else {
                try {
                    FBlob->OpenBlocked(readOnly, exclusive);
                } catch (const ETsrEngine&) {
                    FBlob.reset();
                }
            }
        }
    } catch (...) {
        FMemo.reset();
        FBlob.reset();
        FData->Close();
        throw;
    }
}

void TTsrTableFiles::Create(TTsrTableDefinition definition, const Bytes& headerBytes, int32_t blobBlockSize) {
    bool memo = definition.Header.HasMemo, blob = definition.Header.HasBlobFile;
    int level = definition.Header.TableLevel;
    FData->Create(std::move(definition), headerBytes);
    if (memo) {
        FMemo = std::make_unique<TTsrMemoFile>(FFileSystem, ChangeFileExt(FDataFileName, ".mmo"), &FData->Cipher(), level);
        FMemo->CreateBlocked(kTsrMemoBlockSize);
    }
    if (blob) {
        FBlob = std::make_unique<TTsrBlobFile>(FFileSystem, ChangeFileExt(FDataFileName, ".blb"), &FData->Cipher());
        FBlob->CreateBlocked(blobBlockSize);
    }
}

void TTsrTableFiles::Close() {
    std::exception_ptr failure;
    for (TTsrBlockedBinaryFile* f : {static_cast<TTsrBlockedBinaryFile*>(FMemo.get()),
                                     static_cast<TTsrBlockedBinaryFile*>(FBlob.get())}) {
        if (!f) continue;
        try {
            f->Close();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    FMemo.reset();
    FBlob.reset();
    try {
        FData->Close();
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

void TTsrTableFiles::Flush() {
    if (FMemo) FMemo->Flush();
    if (FBlob) FBlob->Flush();
    FData->Flush();
}

void TTsrTableFiles::ReadRecord(int32_t n, std::vector<uint8_t>& record) {
    if (n < 1 || n > FData->RecordCount()) throw ETsrEngine(tsr_reason::RecordNotFound, FDataFileName);
    record.resize(size_t(FData->RecordSize()));
    if (FData->ReadRecord(n, record.data()) != 0) throw ETsrEngine(tsr_reason::ReadFileError, FDataFileName);
}

Variant TTsrTableFiles::FieldValue(int index, const std::vector<uint8_t>& record) {
    const TColumnDefinition& c = FData->Column(index);
    Variant v = FData->DecodeValue(index, record.data());
    if (v.IsNull()) return v;
    switch (c.TypeCode) {
        case tsrcode::Memo:
            if (!FMemo) throw ETsrEngine(tsr_reason::CannotOpenMemoFile, ChangeFileExt(FDataFileName, ".mmo"));
            return Variant(FMemo->ReadMemo(int32_t(v.AsInt64())));
        case tsrcode::Blob:
            if (!FBlob) throw ETsrEngine(tsr_reason::CannotOpenBlobFile, ChangeFileExt(FDataFileName, ".blb"));
            return Variant(BlobColumnData(FBlob->ReadBlob(int32_t(v.AsInt64())), FDatabaseFolder));
        case tsrcode::WideMemo:
            if (!FBlob) throw ETsrEngine(tsr_reason::CannotOpenBlobFile, ChangeFileExt(FDataFileName, ".blb"));
            return Variant(WideMemoText(FBlob->ReadBlob(int32_t(v.AsInt64()))));
        case tsrcode::Enum: return Variant(EnumText(c, v.AsInt64()));
        default: return v;
    }
}

std::vector<Variant> TTsrTableFiles::ReadRow(int32_t n) {
    std::vector<uint8_t> record;
    ReadRecord(n, record);
    std::vector<Variant> row;
    row.reserve(size_t(FData->ColumnCount()));
    for (int i = 0; i < FData->ColumnCount(); ++i) row.push_back(FieldValue(i, record));
    return row;
}

int32_t TTsrTableFiles::StoreBlobColumn(const TColumnDefinition& c, const Variant& v, bool raw) {
    if (c.TypeCode == tsrcode::Memo) {
        if (!FMemo) throw ETsrEngine(tsr_reason::CannotOpenMemoFile, ChangeFileExt(FDataFileName, ".mmo"));
        return FMemo->WriteMemo(0, v.AsString());
    }
    if (!FBlob) throw ETsrEngine(tsr_reason::CannotOpenBlobFile, ChangeFileExt(FDataFileName, ".blb"));
    if (c.TypeCode == tsrcode::WideMemo) return FBlob->WriteBlob(0, MakeWideMemoValue(v.AsString()));
    Bytes data = v.AsBytes();
    return FBlob->WriteBlob(0, raw ? data : MakeBlobValue(data));
}

int32_t TTsrTableFiles::TakeAutoInc(const Variant& v) {
    int32_t counter = FData->NextAutoInc();
    if (v.IsClear()) {
        FData->SetNextAutoInc(counter + 1);
        return counter;
    }
    int32_t given = int32_t(v.AsInt64());
    if (given >= counter) FData->SetNextAutoInc(given + 1);
    return given;
}

std::vector<uint8_t> TTsrTableFiles::MakeRecord(const std::vector<Variant>& values, const std::vector<bool>& rawBlob) {
    std::vector<uint8_t> record(size_t(FData->RecordSize()), 0);
    for (int i = 0; i < FData->ColumnCount(); ++i) {
        const TColumnDefinition& c = FData->Column(i);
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
                if (v.Type() == VarType::String) {
                    int pos = 0;
                    for (size_t k = 0; k < c.EnumValues.size(); ++k)
                        if (c.EnumValues[k] == v.AsString()) pos = int(k + 1);
                    v = pos ? Variant(pos) : Variant::Null();
                }
                break;
            default: break;
        }
        FData->EncodeValue(i, v, record.data());
    }
    return record;
}

void TTsrTableFiles::DeleteRecord(int32_t n) {
    std::vector<uint8_t> record;
    ReadRecord(n, record);
    for (int i = 0; i < FData->ColumnCount(); ++i) {
        const TColumnDefinition& c = FData->Column(i);
        bool memo = c.TypeCode == tsrcode::Memo;
        if (!memo && c.TypeCode != tsrcode::Blob && c.TypeCode != tsrcode::WideMemo) continue;
        Variant v = FData->DecodeValue(i, record.data());
        TTsrBlockedBinaryFile* file = memo ? static_cast<TTsrBlockedBinaryFile*>(FMemo.get()) : FBlob.get();
        if (v.IsNull() || !file) continue;
        if (int r = file->FreeChain(int32_t(v.AsInt64())); r != 0) throw ETsrEngine(int16_t(-r), file->FileName());
    }
    int autoResult = 0;
    int32_t autoInc = FData->AutoIncValue(record.data(), &autoResult);
    int32_t last = FData->RecordCount();
    if (n != last) {
        std::vector<uint8_t> moved;
        ReadRecord(last, moved);
        if (FData->WriteRecord(n, moved.data()) != 0) throw ETsrEngine(tsr_reason::WriteFileError, FDataFileName);
    }
    if (FData->RemoveLastRecord() != 0) throw ETsrEngine(tsr_reason::WriteFileError, FDataFileName);
    if (autoResult == 0 && FData->NextAutoInc() == autoInc + 1) FData->SetNextAutoInc(autoInc);
}

void TTsrTableFiles::AppendRow(const std::vector<Variant>& values, const std::vector<bool>& rawBlob) {
    std::vector<uint8_t> record = MakeRecord(values, rawBlob);
    if (FData->AppendRecord(record.data()) != 0) throw ETsrEngine(tsr_reason::WriteFileError, FDataFileName);
}

}  // namespace traxel
