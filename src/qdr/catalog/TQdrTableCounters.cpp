#include "qdr/catalog/TQdrTableCounters.h"

#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

size_t EncodedSize(size_t fields) { return 4 + 8 * fields + 4 + 4; }

}  // namespace

Bytes TQdrTableCounters::Encode() const {
    ByteWriter w(EncodedSize(AutoincValues.size()));
    w.I32(int32_t(AutoincValues.size()));
    for (int64_t v : AutoincValues) w.I64(v);
    w.I32(ChangeCounter);
    w.I32(int32_t(uint32_t(RecordCount)));
    return w.Take();
}

void TQdrTableCounters::Decode(const Bytes& content, int fieldCount) {
    ByteReader r(content);
    int32_t n = content.size() >= 4 ? r.I32() : -1;
    if (n != fieldCount || content.size() != EncodedSize(size_t(n)))
        throw EQdrException(qdrerr::kInvalidTableHeader);
    AutoincValues.resize(size_t(n));
    for (int64_t& v : AutoincValues) v = r.I64();
    ChangeCounter = r.I32();
    RecordCount = int64_t(r.U32());
}

}  // namespace traxel
