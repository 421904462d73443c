#pragma once
// The content of a table's counters file: the last auto-increment value
// handed out per field (0 for other fields), the change counter and the
// low 32 bits of the record count.
//   int32 n | n x int64 | int32 ChangeCounter | int32 RecordCount
#include <cstdint>
#include <vector>

#include "platform/ByteIO.h"

namespace traxel {

struct TQdrTableCounters {
    std::vector<int64_t> AutoincValues;
    int32_t ChangeCounter = 0;
    int64_t RecordCount = 0;

    // Into a buffer the caller keeps: the counters are written after every
    // record a table stores.
    void EncodeInto(Bytes& out) const;
    // Raises "Invalid table header data" (20164) when the content does not
    // have the size its field count implies or does not match the table.
    void Decode(const Bytes& content, int fieldCount);
};

}  // namespace traxel
