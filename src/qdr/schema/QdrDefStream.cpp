/*
 * Converts definition names between UTF-8 in memory and length-prefixed Windows-1252 in the
 * stream, and reads element counts with a bound taken from the bytes left.
 */
#include "qdr/schema/QdrDefStream.h"

#include "platform/CodePage.h"
#include "qdr/errors/EQdrException.h"

namespace traxel {

std::string TruncateDefName(const std::string& utf8) {
    size_t pos = 0, chars = 0;
    while (pos < utf8.size() && chars < kMaxDefNameLength) {
        NextCodePoint(utf8, pos);
        ++chars;
    }
    return utf8.substr(0, pos);
}

// Cuts after conversion, when one character is one byte, so the length fits the prefix byte.
// ShortStringLength and WriteShortString share it and therefore agree on the size.
static std::string StoredForm(const std::string& utf8) {
    std::string ansi = Utf8ToCp1252(utf8);
    if (ansi.size() > kMaxDefNameLength) ansi.resize(kMaxDefNameLength);
    return ansi;
}

size_t ShortStringLength(const std::string& utf8) { return StoredForm(utf8).size(); }

void WriteShortString(ByteWriter& w, const std::string& utf8) {
    std::string ansi = StoredForm(utf8);
    w.U8(uint8_t(ansi.size()));
    w.WriteString(ansi);
}

std::string ReadShortString(ByteReader& r) {
    uint8_t n = r.U8();
    return Cp1252ToUtf8(r.ReadString(n));
}

int32_t ReadCount(ByteReader& r, const qdrerr::TQdrError& unreadable, const qdrerr::TQdrError& invalid) {
    int32_t n = GuardStreamRead(unreadable, [&] { return r.I32(); });
    if (n < 0 || size_t(n) > r.Remaining()) throw EQdrException(invalid, {n});
    return n;
}

}  // namespace traxel
