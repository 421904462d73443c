#pragma once
// Filling a list of slices with one plain read per slice, for files that
// cannot fill several buffers in one call (and for requests a file's own
// scattered read does not take).
#include <algorithm>
#include <cstdint>

#include "platform/OsFile.h"

namespace traxel {

// `read(buffer, count, position)` answers the bytes it read or -1. The
// slices are filled front to back from `position`; a short read (the end
// of the file) ends the run. Answers the bytes read, or -1 when a read
// failed.
template <typename ReadFn>
int32_t ReadSliceBySlice(const IoSlice* slices, int count, int64_t position, ReadFn read) {
    int64_t done = 0;
    for (int i = 0; i < count; ++i) {
        const int32_t want = int32_t(std::min<size_t>(slices[i].Size, INT32_MAX));
        const int32_t got = read(slices[i].Data, want, position + done);
        if (got < 0) return -1;
        done += got;
        if (got < want) break;
    }
    return int32_t(std::min<int64_t>(done, INT32_MAX));
}

}  // namespace traxel
