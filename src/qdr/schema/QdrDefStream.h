#pragma once
// Pieces of the persisted definition stream shared by every definition:
// short strings (one length byte, then at most 255 Windows-1252 characters)
// and the guard that turns a stream that ends too early into a native error
// with the number of the item being read.
#include <cstdint>
#include <string>

#include "platform/ByteIO.h"
#include "qdr/errors/EQdrException.h"

namespace traxel {

// Longest name a definition keeps (a short string holds 255 characters).
constexpr size_t kMaxDefNameLength = 255;

// Cuts a UTF-8 name to at most 255 characters.
std::string TruncateDefName(const std::string& utf8);

void WriteShortString(ByteWriter& w, const std::string& utf8);
std::string ReadShortString(ByteReader& r);
// Windows-1252 length of the name as stored (at most 255).
size_t ShortStringLength(const std::string& utf8);

// Runs a read and turns "stream too short" into EQdrException(unreadable).
template <typename F>
auto GuardStreamRead(const qdrerr::TQdrError& unreadable, F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const EByteRangeError&) {
        throw EQdrException(unreadable);
    }
}

// Reads an element count and checks that it is not negative and not larger
// than what the remaining bytes could hold (each element takes at least one
// byte), so a damaged count never drives a long loop. The count that cannot
// be read raises unreadable, the count out of range raises invalid.
int32_t ReadCount(ByteReader& r, const qdrerr::TQdrError& unreadable, const qdrerr::TQdrError& invalid);

}  // namespace traxel
