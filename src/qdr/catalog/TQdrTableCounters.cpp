/*
 * Converts a table's counters to and from a flat byte image whose length depends only on the
 * number of fields.
 */
#include "qdr/catalog/TQdrTableCounters.h"

#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

size_t EncodedSize(size_t fields) { return 4 + 8 * fields + 4 + 4; }

}  // namespace

void TQdrTableCounters::EncodeInto(Bytes& out) const {
    out.resize(EncodedSize(AutoincValues.size()));
    uint8_t* p = out.data();
    le::put32(p, uint32_t(AutoincValues.size()));
    p += 4;
    for (int64_t v : AutoincValues) {
        le::put64(p, uint64_t(v));
        p += 8;
    }
    le::put32(p, uint32_t(ChangeCounter));
    le::put32(p + 4, uint32_t(RecordCount));
}

void TQdrTableCounters::Decode(const Bytes& content, int fieldCount) {
    ByteReader r(content);
    // Content under 4 bytes gives -1, which matches no real field count, so it is refused below
    // instead of being read.
    int32_t n = content.size() >= 4 ? r.I32() : -1;
    if (n != fieldCount || content.size() != EncodedSize(size_t(n)))
        throw EQdrException(qdrerr::kInvalidTableHeader);
    AutoincValues.resize(size_t(n));
    for (int64_t& v : AutoincValues) v = r.I64();
    ChangeCounter = r.I32();
    // Read unsigned, so a stored 3,000,000,000 does not come back negative.
    RecordCount = int64_t(r.U32());
}

}  // namespace traxel
