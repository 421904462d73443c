/*
 * Keeps the type, sizes and stored form of a table's fields and lays them out in the disk and
 * memory record images. Slot sizes follow from storage type and declared size, offsets from the
 * null-flag bytes and the preceding slots; neither is written to the stream, so loading derives
 * both again. After a field's type or size changes, the owning list needs ComputeLayout before its
 * offsets are valid.
 */
#include "qdr/schema/TQdrFieldDef.h"

#include "platform/CodePage.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefStream.h"

namespace traxel {

namespace {

// Largest declared size accepted from a stored definition: keeps every slot
// size far inside int32 (a record must fit a page anyway).
constexpr int32_t kMaxStoredFieldSize = 0x3FFFFFF;

}  // namespace

void TQdrFieldDef::ComputeSlotSizes() {
    MemorySlotSize = MemorySlotSizeOf(StorageType, Size);
    DiskSlotSize = DiskSlotSizeOf(StorageType, Size);
}

void TQdrFieldDef::SetType(TQdrColumnType columnType, int32_t size) {
    // The storage type is looked up before any member changes, so an unsupported column type
    // leaves the field as it was.
    TQdrStorageType storage = StorageTypeOf(columnType);
    if (storage == TQdrStorageType::stNone)
        throw EQdrException(qdrerr::kUnsupportedDataType, {ColumnTypeName(columnType)});
    ColumnType = columnType;
    StorageType = storage;
    Size = size;
    ComputeSlotSizes();
}

void TQdrFieldDef::RebuildDefaultExpression() {
    // Cleared first so that an error during parsing cannot leave the old expression beside a new
    // default.
    DefaultExpression.reset();
    DefaultExpression = DefaultExpressionOf(DefaultValue);
}

void TQdrFieldDef::Assign(const TQdrMetaObjectDef& source) {
    TQdrMetaObjectDef::Assign(source);
    const auto* f = dynamic_cast<const TQdrFieldDef*>(&source);
    if (!f) return;
    StorageType = f->StorageType;
    ColumnType = f->ColumnType;
    Size = f->Size;
    DiskSlotSize = f->DiskSlotSize;
    MemorySlotSize = f->MemorySlotSize;
    // The offsets describe the source's list and hold here only while both lists have the same
    // layout.
    DiskSlotOffset = f->DiskSlotOffset;
    MemorySlotOffset = f->MemorySlotOffset;
    DefaultValue = f->DefaultValue;
    BlobCompressionAlgorithm = f->BlobCompressionAlgorithm;
    BlobCompressionMode = f->BlobCompressionMode;
    BlobBlockSize = f->BlobBlockSize;
    AutoincIncrement = f->AutoincIncrement;
    AutoincInitialValue = f->AutoincInitialValue;
    AutoincMinValue = f->AutoincMinValue;
    AutoincMaxValue = f->AutoincMaxValue;
    AutoincCycled = f->AutoincCycled;
    RebuildDefaultExpression();
}

void TQdrFieldDef::SaveToStream(ByteWriter& w) const {
    TQdrMetaObjectDef::SaveToStream(w);
    w.U8(uint8_t(StorageType));
    w.U8(uint8_t(ColumnType));
    w.I32(Size);
    // LoadFromStream makes the same test on the storage type, so these six bytes must be present
    // for BLOB kinds and absent otherwise.
    if (IsBlobStorageType(StorageType)) {
        w.U8(BlobCompressionAlgorithm);
        w.U8(BlobCompressionMode);
        w.I32(BlobBlockSize);
    }
    w.I64(AutoincIncrement);
    w.I64(AutoincInitialValue);
    w.I64(AutoincMinValue);
    w.I64(AutoincMaxValue);
    w.U8(AutoincCycled ? 1 : 0);
    DefaultValue.SaveToStream(w);
}

void TQdrFieldDef::LoadFromStream(ByteReader& r) {
    TQdrMetaObjectDef::LoadFromStream(r);
    uint8_t storage = r.U8();
    uint8_t column = r.U8();
    int32_t size = r.I32();
    // The stored base type decides the record format; a damaged byte must
    // not reach the slot arithmetic.
    if (!IsValidStorageType(storage) || !IsValidColumnType(column))
        throw EQdrException(qdrerr::kKeyUnknownDataType, {std::to_string(storage)});
    // The upper limit is 67,108,863. Size is still a local here, so a refused value does not reach
    // the members.
    if (size < 0 || size > kMaxStoredFieldSize)
        throw EQdrException(qdrerr::kFieldDefSize, {size, Name});
    StorageType = TQdrStorageType(storage);
    ColumnType = TQdrColumnType(column);
    Size = size;
    ComputeSlotSizes();
    // Non-BLOB fields have no such settings in the stream; without this reset a reused object
    // would keep those of an earlier load.
    BlobCompressionAlgorithm = 0;
    BlobCompressionMode = 0;
    BlobBlockSize = kDefaultBlobBlockSize;
    if (IsBlobStorageType(StorageType)) {
        BlobCompressionAlgorithm = r.U8();
        BlobCompressionMode = r.U8();
        BlobBlockSize = r.I32();
    }
    AutoincIncrement = r.I64();
    AutoincInitialValue = r.I64();
    AutoincMinValue = r.I64();
    AutoincMaxValue = r.I64();
    AutoincCycled = r.U8() != 0;
    DefaultValue.LoadFromStream(r);
    RebuildDefaultExpression();
}

void TQdrFieldDefs::Assign(const TQdrMetaObjectDefs& other) {
    if (&other == this) return;
    // Compares each name in the source with those before it, ahead of any copying; Datum and DATUM
    // count as duplicates.
    for (int i = 0; i < other.Count(); ++i)
        for (int j = 0; j < i; ++j)
            if (AnsiUpperCase(other.Item(i).Name) == AnsiUpperCase(other.Item(j).Name))
                throw EQdrException(qdrerr::kDuplicateFieldName, {other.Item(i).Name});
    TQdrMetaObjectDefs::Assign(other);
}

void TQdrFieldDefs::LoadFromStream(ByteReader& r) {
    TQdrMetaObjectDefs::LoadFromStream(r);
    ComputeLayout();
}

// Sums in 64 bits: a damaged definition with huge sizes must end in an
// error, not in a wrapped offset.
static int32_t CheckedRecordSize(int64_t total) {
    if (total > std::numeric_limits<int32_t>::max())
        throw EQdrException(qdrerr::kInvalidTableHeader);
    return int32_t(total);
}

void TQdrFieldDefs::ComputeLayout() {
    // With nine fields the null flags take (9 + 7) / 8 = 2 bytes, so the first slot starts at 2 in
    // both images. If that field is a BLOB, the second starts at 8 on disk and at 12 in memory.
    int64_t disk = NullBytes(), memory = NullBytes();
    for (int i = 0; i < Count(); ++i) {
        TQdrFieldDef& f = (*this)[i];
        f.DiskSlotOffset = CheckedRecordSize(disk);
        f.MemorySlotOffset = CheckedRecordSize(memory);
        disk += f.DiskSlotSize;
        memory += f.MemorySlotSize;
    }
    // The loop tests where each slot starts; these calls test where the last one ends.
    CheckedRecordSize(disk);
    CheckedRecordSize(memory);
}

// Adds up slot sizes, not offsets, so the result does not depend on ComputeLayout having run. A
// list without fields gives 0.
int32_t TQdrFieldDefs::DiskRecordSize() const {
    int64_t total = NullBytes();
    for (int i = 0; i < Count(); ++i) total += (*this)[i].DiskSlotSize;
    return CheckedRecordSize(total);
}

int32_t TQdrFieldDefs::MemoryRecordSize() const {
    int64_t total = NullBytes();
    for (int i = 0; i < Count(); ++i) total += (*this)[i].MemorySlotSize;
    return CheckedRecordSize(total);
}

}  // namespace traxel
