#pragma once
// A memo or BLOB field of a Quader DB dataset's current record as a byte
// stream. The stream carries the value in its stored form (a memo's text in
// the storage code page, a BLOB's bytes). Reading works in any state with a
// record; writing needs the insert or edit state. Closing a stream that was
// written hands the contents to the field, which marks it modified; they
// reach storage when the record is posted.
#include <cstdint>
#include <memory>

#include "platform/ByteIO.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

class TQdrDataSet;

// The framework's stream modes: read only; write (the old contents are
// discarded); read and write.
enum class TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TQdrBLOBStream {
public:
    // Native errors 10107 "Dataset is in read only mode" when a dataset that
    // cannot be changed is opened for writing, 10111 "Dataset not in edit or
    // insert mode" for writing outside those states.
    TQdrBLOBStream(TQdrDataSet& dataSet, int fieldIndex, TBlobStreamMode mode);
    // Closes the stream; an error while handing the contents over is lost
    // here, so callers that must know call Close first.
    ~TQdrBLOBStream();
    TQdrBLOBStream(const TQdrBLOBStream&) = delete;
    TQdrBLOBStream& operator=(const TQdrBLOBStream&) = delete;

    // Bytes read (fewer at the end of the value).
    int64_t Read(void* buffer, int64_t count);
    // 10115 "Cannot write to read only stream" on a read stream.
    int64_t Write(const void* buffer, int64_t count);
    // The new position (never below 0; a position past the end reads
    // nothing and a write there fills the gap with zero bytes).
    int64_t Seek(int64_t offset, TSeekOrigin origin);
    int64_t Position() const { return position_; }
    int64_t Size() const { return int64_t(data_.size()); }
    // 10116 "Cannot write to read only stream" on a read stream.
    void SetSize(int64_t size);
    // The whole value from the start.
    Bytes ReadAll();
    // Hands written contents to the field (once); later writes raise.
    void Close();

private:
    void CheckWritable(const qdrerr::TQdrError& readOnly) const;

    TQdrDataSet& dataSet_;
    int fieldIndex_;
    TBlobStreamMode mode_;
    Bytes data_;
    int64_t position_ = 0;
    bool written_ = false;
    bool closed_ = false;
};

}  // namespace traxel
