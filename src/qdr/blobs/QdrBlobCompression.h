#pragma once
// Compression of BLOB blocks and of table definition files. Algorithm 1 is
// the zlib stream format (level = mode), 2 the bzip2 stream format (block
// size = mode x 100k). Algorithm 3 (PPM) is not offered by this engine:
// both directions refuse it with a clear error, so a file that uses it is
// never misread.
#include <cstdint>

#include "platform/ByteIO.h"

namespace traxel {

enum TQdrCompressionAlgorithm : uint8_t {
    caNone = 0,
    caZLib = 1,
    caBZip = 2,
    caPPM = 3,
};

// Output of one compression; algorithm 0 or an empty input is refused (the
// caller stores such data uncompressed).
Bytes CompressBuffer(uint8_t algorithm, uint8_t mode, const uint8_t* input, size_t size);
// Inflates input into exactly expectedSize bytes; anything else fails.
Bytes DecompressBuffer(uint8_t algorithm, const uint8_t* input, size_t size, size_t expectedSize);

}  // namespace traxel
