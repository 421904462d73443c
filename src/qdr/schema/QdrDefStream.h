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

// Native errors of definition items that cannot be read (stream too short).
namespace defstream {
constexpr int32_t kFieldCount = 30301;
constexpr int32_t kFieldDef = 30302;
constexpr int32_t kIndexCount = 30303;
constexpr int32_t kIndexDef = 30304;
constexpr int32_t kConstraintCount = 30305;
constexpr int32_t kConstraintType = 30306;
constexpr int32_t kConstraintDef = 30307;
constexpr int32_t kRecordIndexRoot = 30308;
constexpr int32_t kBlobIndexRoot = 30309;
constexpr int32_t kCounters = 30310;
}  // namespace defstream

// Cuts a UTF-8 name to at most 255 characters.
std::string TruncateDefName(const std::string& utf8);

void WriteShortString(ByteWriter& w, const std::string& utf8);
std::string ReadShortString(ByteReader& r);
// Windows-1252 length of the name as stored (at most 255).
size_t ShortStringLength(const std::string& utf8);

// Runs a read and turns "stream too short" into EQdrException(code).
template <typename F>
auto GuardStreamRead(int32_t code, F&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const EByteRangeError&) {
        throw EQdrException("Stream read error", code);
    }
}

// Reads an element count and checks that it is not negative and not larger
// than what the remaining bytes could hold (each element takes at least one
// byte), so a damaged count never drives a long loop.
int32_t ReadCount(ByteReader& r, int32_t code);

}  // namespace traxel
