#pragma once
// Little-endian readers and writers for every byte layout of both engines.
// All integers in the engines' files are little-endian; these helpers are
// the only place that knows how to assemble them, so layouts elsewhere read
// as named fields at named offsets.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace traxel {

using Bytes = std::vector<uint8_t>;

namespace le {

inline uint8_t get8(const uint8_t* p) { return p[0]; }
inline uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }
inline int16_t getI16(const uint8_t* p) { return int16_t(get16(p)); }
inline int32_t getI32(const uint8_t* p) { return int32_t(get32(p)); }
inline int64_t getI64(const uint8_t* p) { return int64_t(get64(p)); }
inline double getDouble(const uint8_t* p) {
    uint64_t bits = get64(p);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
inline float getFloat(const uint8_t* p) {
    uint32_t bits = get32(p);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

inline void put8(uint8_t* p, uint8_t v) { p[0] = v; }
inline void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void put64(uint8_t* p, uint64_t v) {
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}
inline void putDouble(uint8_t* p, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    put64(p, bits);
}
inline void putFloat(uint8_t* p, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    put32(p, bits);
}

}  // namespace le

// Thrown when a layout asks for bytes beyond the end of its buffer: a damaged
// file must end in an error, never in a read past the buffer.
class EByteRangeError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EByteRangeError"; }
};

// Bounds-checked cursor over a byte buffer. Every read checks the remaining
// length first and throws EByteRangeError instead of reading past the end.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const Bytes& b) : data_(b.data()), size_(b.size()) {}

    size_t Position() const { return pos_; }
    size_t Size() const { return size_; }
    size_t Remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ >= size_; }
    void Seek(size_t pos) {
        if (pos > size_) throw EByteRangeError("seek beyond end of data");
        pos_ = pos;
    }
    void Skip(size_t n) { Seek(Need(n) + n); }

    uint8_t U8() { return le::get8(data_ + Need(1)++); }
    uint16_t U16() { return Take<uint16_t>(2, le::get16); }
    uint32_t U32() { return Take<uint32_t>(4, le::get32); }
    uint64_t U64() { return Take<uint64_t>(8, le::get64); }
    int16_t I16() { return int16_t(U16()); }
    int32_t I32() { return int32_t(U32()); }
    int64_t I64() { return int64_t(U64()); }
    double Double() { return Take<double>(8, le::getDouble); }
    void Read(void* dst, size_t n) {
        std::memcpy(dst, data_ + Need(n), n);
        pos_ += n;
    }
    Bytes ReadBytes(size_t n) {
        const uint8_t* p = data_ + Need(n);
        pos_ += n;
        return Bytes(p, p + n);
    }
    std::string ReadString(size_t n) {
        const uint8_t* p = data_ + Need(n);
        pos_ += n;
        return std::string(reinterpret_cast<const char*>(p), n);
    }
    const uint8_t* Current() const { return data_ + pos_; }

private:
    size_t& Need(size_t n) {
        if (n > size_ - pos_) throw EByteRangeError("read beyond end of data");
        return pos_;
    }
    template <typename T, typename F>
    T Take(size_t n, F f) {
        const uint8_t* p = data_ + Need(n);
        pos_ += n;
        return f(p);
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Appending writer for building byte layouts.
class ByteWriter {
public:
    ByteWriter() = default;
    explicit ByteWriter(size_t reserve) { buf_.reserve(reserve); }
    void U8(uint8_t v) { buf_.push_back(v); }
    void U16(uint16_t v) { le::put16(Grow(2), v); }
    void U32(uint32_t v) { le::put32(Grow(4), v); }
    void U64(uint64_t v) { le::put64(Grow(8), v); }
    void I16(int16_t v) { U16(uint16_t(v)); }
    void I32(int32_t v) { U32(uint32_t(v)); }
    void I64(int64_t v) { U64(uint64_t(v)); }
    void Double(double v) { le::putDouble(Grow(8), v); }
    void Write(const void* src, size_t n) {
        if (n) std::memcpy(Grow(n), src, n);
    }
    void Write(const Bytes& b) { Write(b.data(), b.size()); }
    void WriteString(const std::string& s) { Write(s.data(), s.size()); }
    void Zeros(size_t n) { buf_.insert(buf_.end(), n, 0); }
    size_t Size() const { return buf_.size(); }
    Bytes& Buffer() { return buf_; }
    Bytes Take() { return std::move(buf_); }

private:
    uint8_t* Grow(size_t n) {
        size_t at = buf_.size();
        buf_.resize(at + n);
        return buf_.data() + at;
    }
    Bytes buf_;
};

}  // namespace traxel
