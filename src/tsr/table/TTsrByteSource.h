#pragma once
// Byte-addressed reading of a table file, so the header codec works the same
// on a storage of the page cache and on a buffer in memory.
#include <cstdint>
#include <cstring>

#include "platform/ByteIO.h"

namespace traxel {

class TTsrByteSource {
public:
    virtual ~TTsrByteSource() = default;
    // Reads up to n bytes at offset; returns the count read (short at the end).
    virtual size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) = 0;
};

class TTsrMemorySource : public TTsrByteSource {
public:
    explicit TTsrMemorySource(const Bytes& bytes) : bytes_(bytes) {}
    size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        if (offset >= bytes_.size()) return 0;
        size_t k = std::min<uint64_t>(n, bytes_.size() - offset);
        std::memcpy(dst, bytes_.data() + offset, k);
        return k;
    }

private:
    const Bytes& bytes_;
};

}  // namespace traxel
