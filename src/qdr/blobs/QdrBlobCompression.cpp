/*
 * Compresses and inflates single memory buffers with zlib or bzip2. CompressBuffer and
 * DecompressBuffer dispatch on the algorithm number to one helper per library, and failures leave
 * as an EQdrException carrying the algorithm and byte counts. The helpers share no state, so each
 * call stands alone. The inflating side can return a length other than the expected one, which the
 * caller has to compare.
 */
#include "qdr/blobs/QdrBlobCompression.h"

#include <bzlib.h>
#include <zlib.h>

#include <climits>

#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

// zlib's first output buffer: the input plus a tenth, rounded up to 256, plus
// 256; it grows in 256-byte steps while the compressor needs more.
size_t InitialZlibCapacity(size_t n) { return ((n + n / 10 + 255) / 256) * 256 + 256; }

// Being [[noreturn]], this can end a switch branch in CompressBuffer without a return value after
// it.
[[noreturn]] void CompressFailed(uint8_t alg, uint8_t mode, size_t in, size_t out) {
    throw EQdrException(qdrerr::kCompressFailed, {int(alg), int(mode), (long long)in, (long long)out});
}

[[noreturn]] void DecompressFailed(uint8_t alg, size_t in, size_t out) {
    throw EQdrException(qdrerr::kDecompressFailed, {int(alg), (long long)in, (long long)out});
}

Bytes ZlibCompress(uint8_t mode, const uint8_t* input, size_t size) {
    z_stream zs{};
    // Modes above 9 are lowered to zlib's highest level, whereas BzipCompress refuses them.
    int level = mode > 9 ? 9 : mode;
    if (deflateInit(&zs, level) != Z_OK) CompressFailed(caZLib, mode, size, 0);
    // For 1000 input bytes this reserves 1536: 1355 / 256 gives 5 blocks, or 1280 bytes, plus 256.
    Bytes out(InitialZlibCapacity(size));
    zs.next_in = const_cast<Bytes::value_type*>(input);
    zs.avail_in = uInt(size);
    int rc = Z_OK;
    while (true) {
        // Output pointer and room are worked out anew from total_out in each round, because the
        // resize below may move the buffer.
        zs.next_out = out.data() + zs.total_out;
        zs.avail_out = uInt(out.size() - zs.total_out);
        rc = deflate(&zs, Z_FINISH);
        if (rc == Z_STREAM_END) break;
        // Z_OK and Z_BUF_ERROR mean that the output room ran out before the stream ended, so the
        // loop enlarges the buffer and continues. Other codes are failures.
        if (rc != Z_OK && rc != Z_BUF_ERROR) break;
        out.resize(out.size() + 256);
    }
    size_t produced = zs.total_out;
    // The zlib state is released before the result is judged, so the exception below does not leak
    // it.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) CompressFailed(caZLib, mode, size, produced);
    out.resize(produced);
    return out;
}

Bytes BzipCompress(uint8_t mode, const uint8_t* input, size_t size) {
    // The size limit keeps the capacity sum below within unsigned int. Mode 0 is refused since
    // bzip2 needs a block size from 1 to 9.
    if (mode < 1 || mode > 9 || size > UINT_MAX / 2) CompressFailed(caBZip, mode, size, 0);
    // bzip2's documented worst case: input + 1% + 600 bytes.
    unsigned int capacity = unsigned(size + size / 100 + 600);
    Bytes out(capacity);
    // On entry capacity is the room available, on success the length written. For 100000 input
    // bytes the room is 101600.
    int rc = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &capacity,
                                      const_cast<char*>(reinterpret_cast<const char*>(input)), unsigned(size),
                                      mode, 0, 0);
    if (rc != BZ_OK) CompressFailed(caBZip, mode, size, capacity);
    out.resize(capacity);
    return out;
}

// Both decompressors get one byte more room than expected, so an input that
// inflates to more than it should is seen as a size mismatch by the caller.
Bytes ZlibDecompress(const uint8_t* input, size_t size, size_t expected) {
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) DecompressFailed(caZLib, size, 0);
    Bytes out(expected + 1);
    zs.next_in = const_cast<Bytes::value_type*>(input);
    zs.avail_in = uInt(size);
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    int rc = inflate(&zs, Z_FINISH);
    size_t produced = zs.total_out;
    inflateEnd(&zs);
    // A full buffer without a stream end is let through on purpose. With 100 bytes expected and
    // 150 in the stream, 101 come back and the caller sees the mismatch. A truncated stream stops
    // before the buffer is full and fails here.
    if (rc != Z_STREAM_END && !(rc == Z_BUF_ERROR && produced == out.size())) DecompressFailed(caZLib, size, produced);
    out.resize(produced);
    return out;
}

Bytes BzipDecompress(const uint8_t* input, size_t size, size_t expected) {
    // The expected size plus the extra byte must still fit bzip2's unsigned int length.
    if (expected >= UINT_MAX || size > UINT_MAX) DecompressFailed(caBZip, size, 0);
    unsigned int capacity = unsigned(expected + 1);
    Bytes out(capacity);
    int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(out.data()), &capacity,
                                        const_cast<char*>(reinterpret_cast<const char*>(input)), unsigned(size), 0, 0);
    // As with zlib, an overfull result is returned at expected + 1 bytes instead of failing here.
    if (rc == BZ_OUTBUFF_FULL) capacity = unsigned(out.size());
    else if (rc != BZ_OK) DecompressFailed(caBZip, size, 0);
    out.resize(capacity);
    return out;
}

}  // namespace

Bytes CompressBuffer(uint8_t algorithm, uint8_t mode, const uint8_t* input, size_t size) {
    // An empty input is refused before the algorithm is looked at, so it reports a compression
    // failure even for caPPM.
    if (size == 0) CompressFailed(algorithm, mode, size, 0);
    switch (algorithm) {
        case caZLib: return ZlibCompress(mode, input, size);
        case caBZip: return BzipCompress(mode, input, size);
        case caPPM: throw EQdrException(qdrerr::kPpmRefused, {int(algorithm)});
        default: CompressFailed(algorithm, mode, size, 0);
    }
}

Bytes DecompressBuffer(uint8_t algorithm, const uint8_t* input, size_t size, size_t expectedSize) {
    if (size == 0) DecompressFailed(algorithm, size, 0);
    switch (algorithm) {
        case caZLib: return ZlibDecompress(input, size, expectedSize);
        case caBZip: return BzipDecompress(input, size, expectedSize);
        case caPPM: throw EQdrException(qdrerr::kPpmRefused, {int(algorithm)});
        default: DecompressFailed(algorithm, size, 0);
    }
}

}  // namespace traxel
