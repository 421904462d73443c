/*
 * Orders index keys by decoding their parts directly from the key bytes. The constructor turns the
 * description into a list of offsets, sizes and indicator flags, which CompareParts walks until
 * one part differs. ComparePart settles NULLs and CompareValues decodes by type and table level.
 * Compare adds the record number from the front of the key as the last criterion and notes
 * duplicates on the way.
 */
#include "tsr/index/TTsrKeyComparer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "tsr/table/TsrDateCodec.h"

namespace traxel {

namespace {

// Compares instead of subtracting, since a difference of two 32-bit or 64-bit values could
// overflow and flip the sign.
template <typename T>
int Sign(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Strings whose value part is longer than this carry a 16-bit length.
constexpr int kLengthByteLimit = 256;

// Level 1 stores 8-bit strings in the OEM code page; they compare as
// Windows-1252.
std::string OemBytesToAnsi(const uint8_t* p, size_t n) {
    std::string s(reinterpret_cast<const char*>(p), n);
    for (auto& ch : s) ch = char(OemToAnsiByte(uint8_t(ch)));
    return s;
}

}  // namespace

TTsrKeyComparer::TTsrKeyComparer(const TTsrIndexDescription& d, const TTsrTableHeader& table, int keySize,
                                 const TTsrKeyCollation* collation)
    : level_(table.TableLevel), collation_(collation ? collation : &TTsrKeyCollation::BuiltIn()) {
    int offset = tsridx::RecordNumberBytes;
    for (const auto& p : d.Parts) {
        // Stops at the first part that does not fit; later parts are dropped too, because their
        // offsets build on this one.
        if (offset + int(p.Size) > keySize) break;
        Part q;
        q.Offset = offset;
        q.Size = p.Size;
        q.Type = p.Type;
        q.Descending = p.Descending();
        // Expression and linked-record parts have no column of their own to ask, so they never
        // carry an indicator. ColumnNo counts from 1, hence the shift when indexing Columns.
        if (!p.IsExpression() && p.Type != tsridx::LinkedRecordType) {
            int col = p.ColumnNo();
            if (col >= 1 && col <= table.ColumnCount()) q.Indicator = table.Columns[size_t(col - 1)].HasIndicator();
        }
        if (q.Indicator && q.Size < 1) q.Indicator = false;
        parts_.push_back(q);
        offset += p.Size;
    }
}

// Here n is the value's size without the indicator byte. A value too short for its type, or a type
// not listed, compares as equal, so the decision passes to the next part and finally to the record
// number.
int TTsrKeyComparer::CompareValues(const Part& p, const uint8_t* a, const uint8_t* b, int n) const {
    switch (p.Type) {
        case 0:
        case 4:
        case 5:
        case 8: return n >= 1 ? Sign(a[0], b[0]) : 0;
        case 1: {
            if (n < 1) return 0;
            // At n = 256 one length byte still suffices, as 255 characters remain; from 257 on the
            // length takes two bytes. The stored length is capped at the room left, so with n = 21
            // a length of 200 is read as 20.
            int header = n <= kLengthByteLimit ? 1 : 2;
            if (n < header) return 0;
            size_t room = size_t(n - header);
            size_t la = std::min<size_t>(header == 1 ? a[0] : le::get16(a), room);
            size_t lb = std::min<size_t>(header == 1 ? b[0] : le::get16(b), room);
            if (level_ == 1) {
                std::string sa = OemBytesToAnsi(a + header, la), sb = OemBytesToAnsi(b + header, lb);
                return collation_->CompareStrL(reinterpret_cast<const uint8_t*>(sa.data()), sa.size(),
                                               reinterpret_cast<const uint8_t*>(sb.data()), sb.size());
            }
            return collation_->CompareStrL(a + header, la, b + header, lb);
        }
        case 2: return n >= 2 ? Sign(le::getI16(a), le::getI16(b)) : 0;
        case 3:
            if (level_ == 1) return n >= 6 ? Sign(Real48ToDouble(a), Real48ToDouble(b)) : 0;
            return n >= 8 ? Sign(le::getDouble(a), le::getDouble(b)) : 0;
        case 6:
        case 9:
        case 10:
        case 16:
        case 25: return n >= 4 ? Sign(le::getI32(a), le::getI32(b)) : 0;
        case 13:
            // Tests p.Size, which includes any indicator byte: sizes 2 and 3 both hold a 16-bit
            // value, while size 5 with an indicator leaves 4 bytes for a 32-bit one.
            if (p.Size < 4) return n >= 2 ? Sign(le::getI16(a), le::getI16(b)) : 0;
            return n >= 4 ? Sign(le::getI32(a), le::getI32(b)) : 0;
        case 17: {
            if (n < 8) return 0;
            int r = Sign(le::getI32(a), le::getI32(b));
            return r != 0 ? r : Sign(le::getI32(a + 4), le::getI32(b + 4));
        }
        case 18: {
            if (n < 2) return 0;
            // The length counts UTF-16 units, not bytes, so the room is halved: n = 22 leaves
            // space for 10 units.
            size_t room = size_t(n - 2) / 2;
            size_t la = std::min<size_t>(le::get16(a), room), lb = std::min<size_t>(le::get16(b), room);
            return collation_->CompareStrW(a + 2, la, b + 2, lb);
        }
        case 20: return n >= 8 ? Sign(le::getI64(a), le::getI64(b)) : 0;
        case 21: {
            // Any consistent total order will do: the bytes as stored.
            if (n < 16) return 0;
            int r = std::memcmp(a, b, 16);
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        default: return 0;
    }
}

int TTsrKeyComparer::ComparePart(const Part& p, const uint8_t* a, const uint8_t* b) const {
    const uint8_t* va = a + p.Offset;
    const uint8_t* vb = b + p.Offset;
    if (!p.Indicator) return CompareValues(p, va, vb, p.Size);
    // Any non-zero indicator byte means a value is present.
    int ia = va[p.Size - 1] != 0 ? 1 : 0;
    int ib = vb[p.Size - 1] != 0 ? 1 : 0;
    // The level decides whether the indicator or the value is looked at first. Take a NULL stored
    // as 0 against the value -5: from level 4 on the NULL comes first, below that 0 > -5 puts it
    // after. There the indicator only breaks ties, placing the NULL just before a real 0.
    if (level_ >= 4) {
        // NULL sorts before any value; two NULLs are equal.
        if (ia == 0 || ib == 0) return Sign(ia, ib);
        return CompareValues(p, va, vb, p.Size - 1);
    }
    int r = CompareValues(p, va, vb, p.Size - 1);
    return r != 0 ? r : Sign(ia, ib);
}

int TTsrKeyComparer::CompareParts(const uint8_t* a, const uint8_t* b) const {
    for (const auto& p : parts_) {
        int r = ComparePart(p, a, b);
        // The reversal covers NULLs as well, so from level 4 on they come last in a descending
        // part.
        if (r != 0) return p.Descending ? -r : r;
    }
    return 0;
}

int TTsrKeyComparer::Compare(const uint8_t* a, const uint8_t* b) const {
    int r = CompareParts(a, b);
    if (r != 0) return r;
    int32_t ra = le::getI32(a), rb = le::getI32(b);
    // A key compared with itself has the same record number and is not a duplicate. The record
    // number sorts ascending even when parts are descending.
    if (ra != rb) SawDuplicate = true;
    return Sign(ra, rb);
}

}  // namespace traxel
