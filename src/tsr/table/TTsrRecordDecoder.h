#pragma once
// Decoding the columns of a table record after record. Each column is
// prepared once per table into a step: the routine for its kind of value
// (type code, null-indicator byte, table level and string header settled
// at that point), the slot's offset and its value size. Decoding a record
// is then one call per column, without any test of type, level or slot
// bounds: a slot that does not fit the record, or is too small for its
// type, gets the routine that reads it as NULL and touches no byte.
#include <cstdint>
#include <vector>

#include "tsr/table/TTsrTableDefinition.h"
#include "tsr/table/TsrValueCodec.h"

namespace traxel {

struct TTsrDecodeStep {
    using Routine = void (*)(const TTsrDecodeStep& step, const uint8_t* record, TTsrValue& out);
    // The same routine writing a dataset's value in place.
    using VariantRoutine = void (*)(const TTsrDecodeStep& step, const uint8_t* record, Variant& out);
    Routine Decode = nullptr;
    VariantRoutine DecodeToVariant = nullptr;
    int32_t Offset = 0;     // the slot's first byte in the record
    int32_t ValueSize = 0;  // bytes of the value; the indicator byte follows them
};

// Value bytes a column of this code needs; a smaller slot is NULL.
int ValueBytesNeeded(uint8_t code, int level);
// Whether the column's slot lies inside a record of recordSize bytes.
bool SlotFitsRecord(const TColumnDefinition& col, size_t recordSize);

// The step for one column of records of `recordSize` bytes.
TTsrDecodeStep MakeDecodeStep(const TColumnDefinition& col, int level, size_t recordSize);

// The columns of a table prepared once for decoding record after record.
class TTsrRecordDecoder {
public:
    TTsrRecordDecoder() = default;
    TTsrRecordDecoder(const TTableDefinition& columns, int level, int recordSize);
    int ColumnCount() const { return int(steps_.size()); }
    // `record` holds the record size given at construction.
    void Decode(int index, const uint8_t* record, TTsrValue& out) const {
        const TTsrDecodeStep& s = steps_[size_t(index)];
        s.Decode(s, record, out);
    }
    // Into a dataset's value: a text into the Variant's own string storage,
    // so a value refilled record after record keeps its buffer.
    void Decode(int index, const uint8_t* record, Variant& out) const {
        const TTsrDecodeStep& s = steps_[size_t(index)];
        s.DecodeToVariant(s, record, out);
    }
    // Every column of the record, values[i] for column i (ColumnCount
    // values): one call per record for readers that take all columns.
    void DecodeRecord(const uint8_t* record, TTsrValue* values) const {
        for (const TTsrDecodeStep& s : steps_) s.Decode(s, record, *values++);
    }
    // The same into a dataset's values, each refilled in place.
    void DecodeRecord(const uint8_t* record, Variant* values) const {
        for (const TTsrDecodeStep& s : steps_) s.DecodeToVariant(s, record, *values++);
    }

private:
    std::vector<TTsrDecodeStep> steps_;
};

}  // namespace traxel
