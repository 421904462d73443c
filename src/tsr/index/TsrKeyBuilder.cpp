/*
 * Turns a record into the bytes of an index key. BuildIndexKey zero-fills the buffer, writes the
 * record number and then walks the parts at growing offsets, passing column parts to
 * BuildColumnPart, which copies, cuts or converts the slot. Because the buffer starts as zeros, a
 * helper that returns early leaves an empty part and not stale bytes.
 */
#include "tsr/index/TsrKeyBuilder.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteIO.h"
#include "tsr/table/TsrValueCodec.h"

namespace traxel {

namespace {

// A string value area of up to 256 bytes starts with one length byte, since 255 characters then
// fit; a larger one starts with two.
constexpr int kLengthByteLimit = 256;

// Copies an 8-bit string slot into a part of another size: the length is
// cut to what the part holds, and the indicator byte (if any) stays last.
void CutString(const uint8_t* slot, int slotValue, uint8_t* out, int partValue) {
    if (slotValue < 1 || partValue < 1) return;
    int inHeader = slotValue <= kLengthByteLimit ? 1 : 2;
    int outHeader = partValue <= kLengthByteLimit ? 1 : 2;
    if (slotValue < inHeader || partValue < outHeader) return;
    int len = inHeader == 1 ? slot[0] : le::get16(slot);
    // The stored length is not enough by itself: it is also held to what slot and part can
    // contain. Ten characters from a 21-byte slot into a 6-byte part give min(10, 20, 5) = 5.
    len = std::min({len, slotValue - inHeader, partValue - outHeader});
    if (outHeader == 1) {
        out[0] = uint8_t(len);
    } else {
        le::put16(out, uint16_t(len));
    }
    std::memcpy(out + outHeader, slot + inHeader, size_t(len));
}

void CutWideString(const uint8_t* slot, int slotValue, uint8_t* out, int partValue) {
    if (slotValue < 2 || partValue < 2) return;
    int units = le::get16(slot);
    // Lengths count two-byte units, so an odd byte at the end stays unused: a part of 11 bytes
    // holds (11 - 2) / 2 = 4 units.
    units = std::min({units, (slotValue - 2) / 2, (partValue - 2) / 2});
    le::put16(out, uint16_t(units));
    std::memcpy(out + 2, slot + 2, size_t(2 * units));
}

void ConvertPart(const TColumnDefinition& c, const TTsrKeyPart& part, int level, const uint8_t* record,
                 size_t recordSize, uint8_t* out) {
    TColumnDefinition target;
    target.TypeCode = part.Type;
    target.SlotSize = part.Size;
    target.Offset = 0;
    // The part gets an indicator byte only if the column has one and the part's type takes one at
    // this level.
    if (c.HasIndicator() && CodeTakesIndicator(part.Type, level)) target.Flags = tsrflag::NullIndicator | tsrflag::NullAllowed;
    try {
        EncodeValue(target, level, DecodeValue(c, level, record, recordSize), out, size_t(part.Size));
    } catch (const Exception&) {
        // A value the part's type cannot hold leaves the part empty.
        std::memset(out, 0, part.Size);
    }
}

void BuildColumnPart(const TColumnDefinition& c, const TTsrKeyPart& part, int level, const uint8_t* record,
                     size_t recordSize, uint8_t* out) {
    // A slot that reaches beyond the record is not read; the part stays zero.
    if (c.Offset < 0 || size_t(c.Offset) + size_t(c.SlotSize) > recordSize) return;
    const uint8_t* slot = record + c.Offset;
    // With the same type and size the whole slot is copied, its indicator byte included.
    if (c.TypeCode == part.Type && c.SlotSize == part.Size) {
        std::memcpy(out, slot, part.Size);
        return;
    }
    if (c.TypeCode != part.Type) {
        ConvertPart(c, part, level, record, recordSize, out);
        return;
    }
    int ind = c.HasIndicator() ? 1 : 0;
    // The indicator byte is taken off the part's size before cutting, so the text cannot run into
    // the last byte, which is filled at the end.
    int partValue = part.Size - ind;
    if (part.Type == tsrcode::String) {
        CutString(slot, c.ValueSize(), out, partValue);
    } else if (part.Type == tsrcode::WideString) {
        CutWideString(slot, c.ValueSize(), out, partValue);
    } else {
        std::memcpy(out, slot, std::min<size_t>(part.Size, size_t(c.SlotSize)));
        return;
    }
    if (ind && part.Size >= 1) out[part.Size - 1] = slot[c.SlotSize - 1];
}

}  // namespace

void BuildIndexKey(const TTsrIndexDescription& d, TTsrIndexOwner& owner, const uint8_t* record, int32_t recordNo,
                   std::vector<uint8_t>& key) {
    const TTsrTableHeader& table = owner.IndexTableHeader();
    // The larger of the stated and the computed size is used while building, so the parts have
    // room even when the description states a smaller key size.
    size_t size = std::max<size_t>(d.KeySize, size_t(d.ComputedKeySize()));
    key.assign(size, 0);
    le::put32(key.data(), uint32_t(recordNo));
    size_t offset = tsridx::RecordNumberBytes;
    for (const auto& part : d.Parts) {
        uint8_t* out = key.data() + offset;
        if (part.IsExpression()) {
            owner.EvaluateKeyExpression(d.ExpressionText, part, record, out);
        } else {
            int col = part.ColumnNo();
            if (part.Type == tsridx::LinkedRecordType) {
                // Column numbers in parts start at 1, while the owner counts from 0. A part below
                // four bytes cannot hold the number and stays zero.
                if (part.Size >= 4) le::put32(out, uint32_t(owner.LinkedRecordNumber(col - 1, record)));
            } else if (col >= 1 && col <= table.ColumnCount()) {
                BuildColumnPart(table.Columns[size_t(col - 1)], part, table.TableLevel, record,
                                size_t(table.RecordSize), out);
            }
        }
        // The offset also moves past a part that was skipped, which keeps the later parts in their
        // places.
        offset += part.Size;
    }
    // The key is cut to the stated size at the end, unless that size could not even hold the
    // record number.
    key.resize(d.KeySize >= tsridx::RecordNumberBytes ? d.KeySize : size);
}

}  // namespace traxel
