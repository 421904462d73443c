#pragma once
// Sequential reading of a table header from a byte source. A header that
// ends before its fields do is a read error of the file (reason 2).
#include <string>

#include "platform/CodePage.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/table/TTsrByteSource.h"

namespace traxel {

class TTsrHeaderCursor {
public:
    TTsrHeaderCursor(TTsrByteSource& source, const std::string& fileName, int level)
        : source_(source), name_(fileName), level_(level) {}

    uint64_t Position() const { return pos_; }
    void Seek(uint64_t pos) { pos_ = pos; }
    void Skip(uint64_t n) { pos_ += n; }

    void Read(uint8_t* dst, size_t n) {
        if (source_.ReadAt(pos_, dst, n) != n) throw ETsrEngine(tsr_reason::ReadFileError, name_);
        pos_ += n;
    }
    // Reads in pieces, so a damaged length cannot make the reader allocate
    // more than the file holds before it finds the file too short.
    Bytes Take(size_t n) {
        constexpr size_t kPiece = 65536;
        Bytes b;
        while (b.size() < n) {
            size_t k = std::min(kPiece, n - b.size());
            size_t at = b.size();
            b.resize(at + k);
            Read(b.data() + at, k);
        }
        return b;
    }
    uint8_t U8() {
        uint8_t b;
        Read(&b, 1);
        return b;
    }
    uint16_t U16() {
        uint8_t b[2];
        Read(b, 2);
        return le::get16(b);
    }
    int16_t I16() { return int16_t(U16()); }
    uint32_t U32() {
        uint8_t b[4];
        Read(b, 4);
        return le::get32(b);
    }
    int32_t I32() { return int32_t(U32()); }
    double Double() {
        uint8_t b[8];
        Read(b, 8);
        return le::getDouble(b);
    }

    // string[n]: a length byte and n bytes; the raw stored bytes.
    std::string RawShortString(size_t n) {
        Bytes b = Take(n + 1);
        size_t len = std::min<size_t>(b[0], n);
        return std::string(reinterpret_cast<const char*>(b.data() + 1), len);
    }
    // string[n] as UTF-8 (DOS code page in levels 1 and 2).
    std::string ShortString(size_t n) { return Text(RawShortString(n)); }
    // text16: a 16-bit length and that many 8-bit characters.
    std::string Text16() {
        uint16_t len = U16();
        Bytes b = Take(len);
        return Text(std::string(reinterpret_cast<const char*>(b.data()), len));
    }
    // wtext16: a 16-bit length and that many UTF-16 characters.
    std::u16string WText16Units() {
        uint16_t len = U16();
        Bytes b = Take(size_t(len) * 2);
        std::u16string s(len, u'\0');
        for (size_t i = 0; i < len; ++i) s[i] = char16_t(le::get16(b.data() + 2 * i));
        return s;
    }
    std::string WText16() { return Utf16ToUtf8(WText16Units()); }

    // 8-bit stored text to UTF-8 by the level's code page.
    std::string Text(const std::string& stored) const {
        return level_ <= 2 ? Cp1252ToUtf8(OemToAnsi(stored)) : Cp1252ToUtf8(stored);
    }

private:
    TTsrByteSource& source_;
    const std::string& name_;
    int level_;
    uint64_t pos_ = 0;
};

}  // namespace traxel
