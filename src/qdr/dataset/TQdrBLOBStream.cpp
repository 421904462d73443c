/*
 * Holds a BLOB field's value in a memory buffer that reads, writes and seeks work on. The
 * constructor fills the buffer from the dataset unless the mode discards the old contents, and
 * Close passes it back as a field value only if something was written. The dataset is kept by
 * reference and used again in Close, so it must outlive the stream.
 */
#include "qdr/dataset/TQdrBLOBStream.h"

#include <algorithm>
#include <cstring>

#include "qdr/dataset/TQdrLocalCursor.h"
#include "qdr/dataset/TQdrDataSet.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/TQdrVariant.h"

namespace traxel {

namespace {

// A value larger than this cannot be a BLOB of any file the engine writes.
constexpr int64_t kMaxBlobSize = int64_t(1) << 31;

}  // namespace

TQdrBLOBStream::TQdrBLOBStream(TQdrDataSet& dataSet, int fieldIndex, TBlobStreamMode mode)
    : dataSet_(dataSet), fieldIndex_(fieldIndex), mode_(mode) {
    const TQdrFieldDef& f = dataSet_.EngineField(fieldIndex_);
    if (!IsBlobStorageType(f.StorageType))
        throw EQdrException(qdrerr::kBlobStreamNotBlobField, {f.Name});
    // Both writing modes are checked here, before any data is loaded, so a refused stream never
    // comes into being.
    if (mode_ != TBlobStreamMode::bmRead) {
        if (!dataSet_.CanModify()) throw EQdrException(qdrerr::kBlobStreamReadOnlyDataSet);
        TDataSetState s = dataSet_.State();
        if (s != TDataSetState::dsInsert && s != TDataSetState::dsEdit)
            throw EQdrException(qdrerr::kBlobStreamNotEditing);
    }
    if (mode_ == TBlobStreamMode::bmWrite) {
        written_ = true;  // the old contents are discarded even when nothing follows
        return;
    }
    // The field's value as the dataset holds it now (in insert or edit
    // state: what was set so far), in its stored form.
    TQdrVariant v = TQdrVariant::FromVariant(dataSet_.GetFieldValue(fieldIndex_));
    if (!v.IsNull()) {
        v.ConvertTo(f.StorageType);
        data_ = v.AsBytes();
    }
}

TQdrBLOBStream::~TQdrBLOBStream() {
    try {
        Close();
    } catch (...) {
    }
}

void TQdrBLOBStream::CheckWritable(const qdrerr::TQdrError& readOnly) const {
    // A closed stream refuses changes with the same error as a read stream, since its contents
    // would no longer reach the field.
    if (mode_ == TBlobStreamMode::bmRead || closed_)
        throw EQdrException(readOnly);
}

int64_t TQdrBLOBStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || position_ >= Size()) return 0;
    int64_t n = std::min(count, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, size_t(n));
    position_ += n;
    return n;
}

int64_t TQdrBLOBStream::Write(const void* buffer, int64_t count) {
    CheckWritable(qdrerr::kBlobStreamWriteReadOnly);
    if (count <= 0) return 0;
    if (position_ + count > kMaxBlobSize) throw EQdrException(qdrerr::kBlobStreamTooLarge);
    // With 10 bytes held and the position at 15, writing 5 grows the buffer to 20 and leaves bytes
    // 10 to 14 zero.
    if (position_ + count > Size()) data_.resize(size_t(position_ + count), 0);
    std::memcpy(data_.data() + position_, buffer, size_t(count));
    position_ += count;
    written_ = true;
    return count;
}

int64_t TQdrBLOBStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? position_ : Size();
    // Clamped, not refused: 25 back from the end of a 10-byte value lands on 0.
    position_ = std::clamp<int64_t>(base + offset, 0, kMaxBlobSize);
    return position_;
}

void TQdrBLOBStream::SetSize(int64_t size) {
    CheckWritable(qdrerr::kBlobStreamSizeReadOnly);
    data_.resize(size_t(std::clamp<int64_t>(size, 0, kMaxBlobSize)), 0);
    // Shrinking pulls the position back to the new end; growing leaves it in place.
    position_ = std::min(position_, Size());
    written_ = true;
}

Bytes TQdrBLOBStream::ReadAll() {
    // The position ends behind the last byte, so a following Read returns 0 and a Write appends.
    position_ = Size();
    return data_;
}

void TQdrBLOBStream::Close() {
    if (closed_) return;
    // Set before the value is handed over, so if that throws, the destructor's own Close returns
    // at once instead of trying again.
    closed_ = true;
    if (!written_) return;
    // An empty value is null, as an empty text is.
    const TQdrFieldDef& f = dataSet_.EngineField(fieldIndex_);
    Variant value = Variant::Null();
    if (!data_.empty()) {
        TQdrVariant v;
        v.SetData(f.StorageType, data_);
        value = v.ToVariant();
    }
    dataSet_.SetFieldValueAt(fieldIndex_, value);
}

}  // namespace traxel
