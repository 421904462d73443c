#include "qdr/dataset/QdrFieldValues.h"

#include <algorithm>
#include <cstring>

#include "platform/CodePage.h"
#include "qdr/blobs/TQdrDiskBlobManager.h"
#include "qdr/records/QdrRecordImage.h"

namespace traxel {

namespace {

bool IsEmptyText(const Variant& value) { return value.IsString() && value.StringRef().empty(); }

// Bytes of a text slot up to and including its terminator.
Bytes TextSlotBytes(const uint8_t* slot, int32_t size, bool wide) {
    int32_t unit = wide ? 2 : 1;
    int32_t n = 0;
    while (n + unit <= size) {
        bool zero = slot[n] == 0 && (!wide || slot[n + 1] == 0);
        n += unit;
        if (zero) break;
    }
    return Bytes(slot, slot + n);
}

// Writes `n` bytes into the column's slot, cut so that the last `reserve`
// bytes stay zero (a text's terminator), and marks the column not null.
void FillSlot(const TQdrFieldDef& f, int index, const uint8_t* bytes, size_t n, size_t reserve, uint8_t* image) {
    uint8_t* slot = image + f.MemorySlotOffset;
    const size_t size = size_t(std::max(f.MemorySlotSize, 0));
    std::memset(slot, 0, size);
    n = std::min(n, size > reserve ? size - reserve : 0);
    if (n) std::memcpy(slot, bytes, n);
    TQdrRecordLayout::SetNull(image, index, false);
}

// A text in Windows-1252 into `out` (at most `capacity` bytes), ending at
// its first zero character as it does in every slot it reaches; returns its
// length. The bytes after it, up to `capacity`, may have been used.
size_t AnsiTextInto(const std::string& text, uint8_t* out, size_t capacity) {
    const size_t n = Utf8ToCp1252Into(text, reinterpret_cast<char*>(out), capacity);
    if (n == 0) return 0;  // out may be no buffer at all
    const void* zero = std::memchr(out, 0, n);
    return zero ? size_t(static_cast<const uint8_t*>(zero) - out) : n;
}

// A text into a text column, the most frequent value of a record entry,
// encoded straight into its slot: the same bytes the engine value's road
// leaves there (Windows-1252, cut at the first zero character, room kept
// for the terminator), without the intermediate copies.
void StoreText(const TQdrFieldDef& f, int index, const std::string& text, uint8_t* image) {
    uint8_t* slot = image + f.MemorySlotOffset;
    const size_t size = size_t(std::max(f.MemorySlotSize, 0));
    const size_t n = AnsiTextInto(text, slot, size > 1 ? size - 1 : 0);
    // The rest of the slot is cleared, terminator included.
    std::memset(slot + n, 0, size - n);
    TQdrRecordLayout::SetNull(image, index, false);
}

}  // namespace

void StoreEngineValue(const TQdrFieldDef& f, int index, TQdrVariant v, uint8_t* image) {
    if (IsBlobStorageType(f.StorageType)) return;
    v.ConvertTo(f.StorageType);
    // Texts keep room for their terminator.
    size_t reserve = 0;
    if (IsStringStorageType(f.StorageType)) reserve = IsWideStorageType(f.StorageType) ? 2 : 1;
    FillSlot(f, index, v.Data().data(), v.Data().size(), reserve, image);
}

Bytes BlobFieldBytes(const TQdrFieldDef& f, const Variant& value) {
    // A text into a memo, the BLOB value of nearly every converted record,
    // is encoded once: the same bytes the engine value's road leaves
    // (Windows-1252, cut at the first zero character, no terminator), which
    // encodes, decodes and encodes the text again on the way.
    if (value.Type() == VarType::String && f.StorageType == TQdrStorageType::stMemo) {
        // Never longer in Windows-1252 than in UTF-8.
        Bytes out(value.StringRef().size());
        out.resize(AnsiTextInto(value.StringRef(), out.data(), out.size()));
        return out;
    }
    TQdrVariant v = TQdrVariant::FromVariant(value);
    v.ConvertTo(f.StorageType);
    return v.AsBytes();
}

void StoreFieldValue(const TQdrFieldDef& f, int index, const Variant& value, uint8_t* image,
                     TQdrDiskBlobManager* blobs) {
    bool textKind = IsStringStorageType(f.StorageType);
    if (value.IsClear() || (textKind && IsEmptyText(value))) {
        if (IsBlobStorageType(f.StorageType) && blobs) blobs->ClearBlobValue(image, index);
        TQdrRecordLayout::SetNull(image, index, true);
        return;
    }
    if (IsBlobStorageType(f.StorageType)) {
        if (!blobs) return;
        blobs->SetBlobValue(image, index, BlobFieldBytes(f, value));
        TQdrRecordLayout::SetNull(image, index, false);
        return;
    }
    if (value.Type() == VarType::String && f.StorageType == TQdrStorageType::stString) {
        StoreText(f, index, value.StringRef(), image);
        return;
    }
    // Numbers, logical values and dates of the column's own kind go
    // straight into the slot, as texts do.
    uint8_t bytes[8];
    size_t size = 0;
    if (TQdrVariant::EncodeSameKind(value, f.StorageType, bytes, size)) {
        FillSlot(f, index, bytes, size, 0, image);
        return;
    }
    StoreEngineValue(f, index, TQdrVariant::FromVariant(value), image);
}

TQdrVariant EngineValueOf(const TQdrFieldDef& f, int index, const uint8_t* image) {
    TQdrVariant v(f.StorageType);
    if (TQdrRecordLayout::IsNull(image, index) || IsBlobStorageType(f.StorageType)) return v;
    const uint8_t* slot = image + f.MemorySlotOffset;
    if (IsStringStorageType(f.StorageType))
        v.SetData(f.StorageType, TextSlotBytes(slot, f.MemorySlotSize, IsWideStorageType(f.StorageType)));
    else
        v.SetData(f.StorageType, Bytes(slot, slot + f.MemorySlotSize));
    return v;
}

bool ReadFieldValue(const TQdrFieldDef& f, int index, uint8_t* image, TQdrDiskBlobManager* blobs, int32_t session,
                    Variant& value) {
    if (TQdrRecordLayout::IsNull(image, index)) return false;
    if (IsBlobStorageType(f.StorageType)) {
        if (!blobs) return false;
        TQdrVariant v;
        v.SetData(f.StorageType, blobs->GetBlobValue(session, image, index));
        value = v.ToVariant();
        return true;
    }
    value = EngineValueOf(f, index, image).ToVariant();
    return true;
}

}  // namespace traxel
