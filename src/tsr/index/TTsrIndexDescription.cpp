/*
 * Converts an index description between its struct and the bytes of page 0, and derives from it
 * what a new or opened index needs. Two layouts exist, and the table level picks one through
 * IsLevel5Family: a variable-length form with UTF-16 expression text, and a fixed-length block
 * with Cp1252 text. Each reader has a writer that mirrors it, so a change to one side has to be
 * made on the other too. A layout that does not fit the page ends in ETsrIndexCorrupt. The
 * remaining functions test a description against a table's columns, choose a page size and name
 * the key columns.
 */
#include "tsr/index/TTsrIndexDescription.h"

#include <cstring>

#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "tsr/errors/TsrErrors.h"

namespace traxel {

using namespace tsridx;

namespace {

// end is the offset just past the last byte wanted, counted from the start of the page, so end ==
// pageSize still fits.
void Need(int end, int pageSize) {
    if (end > pageSize) throw ETsrIndexCorrupt("index description reaches past page 0");
}

TTsrKeyPart ReadPart(const uint8_t* p) {
    TTsrKeyPart k;
    k.Column = le::get16(p);
    k.Size = le::get16(p + 2);
    k.Type = p[4];
    return k;
}

void WritePart(uint8_t* p, const TTsrKeyPart& k) {
    le::put16(p, k.Column);
    le::put16(p + 2, k.Size);
    p[4] = k.Type;
}

// The length is known only in stages, so the bounds are tested in stages: first the fixed fields,
// then the text or the parts once their stored count has been read. The key size sits behind that
// variable piece.
TTsrIndexDescription Read5(const uint8_t* page, int pageSize) {
    const uint8_t* d = page + H5Description;
    Need(H5Description + D5Parts, pageSize);
    TTsrIndexDescription r;
    r.KeyCount = le::getI32(d + D5KeyCount);
    r.NoDuplicates = d[D5NoDuplicates] != 0;
    r.Expression = d[D5Expression] != 0;
    r.Unique = d[D5Unique] != 0;
    if (r.Expression) {
        Need(H5Description + D5ExprText, pageSize);
        TTsrKeyPart k;
        // The column number is not stored for an expression in this layout; setting it here makes
        // IsExpression() true for the part.
        k.Column = ExpressionColumn;
        k.Type = d[D5ExprType];
        k.Size = le::get16(d + D5ExprSize);
        r.Parts.push_back(k);
        int m = le::get16(d + D5ExprLength);
        // Two bytes per UTF-16 unit plus two for the key size: m = 3 needs 8 bytes from D5ExprText
        // on.
        Need(H5Description + D5ExprText + 2 * m + 2, pageSize);
        std::u16string text;
        for (int i = 0; i < m; ++i) text.push_back(char16_t(le::get16(d + D5ExprText + 2 * i)));
        r.ExpressionText = Utf16ToUtf8(text);
        r.KeySize = le::get16(d + D5ExprText + 2 * m);
        return r;
    }
    int k = le::get16(d + D5PartCount);
    if (k > MaxKeyParts) throw ETsrIndexCorrupt("too many key parts");
    Need(H5Description + D5Parts + KeyPartBytes * k + 2, pageSize);
    for (int i = 0; i < k; ++i) {
        TTsrKeyPart part = ReadPart(d + D5Parts + KeyPartBytes * i);
        if (part.Column == 0) break;
        r.Parts.push_back(part);
    }
    // The position follows from the stored count k, not from the parts kept. With k = 3 and column
    // 0 in the second slot, one part is returned but the key size is still read behind the third
    // slot.
    r.KeySize = le::get16(d + D5Parts + KeyPartBytes * k);
    return r;
}

TTsrIndexDescription Read3(const uint8_t* page, int pageSize) {
    Need(H3Description + D3Length, pageSize);
    const uint8_t* d = page + H3Description;
    TTsrIndexDescription r;
    TTsrKeyPart first = ReadPart(d + D3Parts);
    if (first.IsExpression()) {
        r.Expression = true;
        r.Parts.push_back(first);
        // The text starts with a length byte; capping it keeps the read inside the text field
        // whatever the byte says.
        int len = std::min<int>(d[D3ExprText], D3ExprMaxChars);
        r.ExpressionText = Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(d + D3ExprText + 1), size_t(len)));
    } else {
        // A unique index keeps its mark {0, 0, 255} in the tenth slot, which
        // ends the walk like any column number 0.
        for (int i = 0; i < D3PartSlots; ++i) {
            TTsrKeyPart part = ReadPart(d + D3Parts + KeyPartBytes * i);
            if (part.Column == 0) break;
            r.Parts.push_back(part);
        }
    }
    TTsrKeyPart tenth = ReadPart(d + D3Parts + KeyPartBytes * (D3PartSlots - 1));
    r.Unique = tenth.Column == 0 && tenth.Size == 0 && tenth.Type == UniqueMarkType;
    r.NoDuplicates = d[D3NoDuplicates] != 0;
    r.KeyCount = le::getI32(d + D3KeyCount);
    r.KeySize = le::get16(d + D3KeySize);
    return r;
}

void Write5(const TTsrIndexDescription& r, uint8_t* page, int pageSize) {
    // The whole length is tested before the first byte is written, so a description that is too
    // long leaves the page unchanged.
    if (H5Description + r.StoredLength5() > pageSize) throw ETsrIndexCorrupt("index description too long");
    uint8_t* d = page + H5Description;
    le::put32(d + D5KeyCount, uint32_t(r.KeyCount));
    d[D5NoDuplicates] = r.NoDuplicates ? 1 : 0;
    d[D5Expression] = r.Expression ? 1 : 0;
    d[D5Unique] = r.Unique ? 1 : 0;
    if (r.Expression) {
        const TTsrKeyPart k = r.Parts.empty() ? TTsrKeyPart{} : r.Parts[0];
        std::u16string text = Utf8ToUtf16(r.ExpressionText);
        le::put16(d + D5PartCount, 1);
        d[D5ExprType] = k.Type;
        le::put16(d + D5ExprSize, k.Size);
        le::put16(d + D5ExprLength, uint16_t(text.size()));
        for (size_t i = 0; i < text.size(); ++i) le::put16(d + D5ExprText + 2 * i, text[i]);
        le::put16(d + D5ExprText + 2 * text.size(), r.KeySize);
        return;
    }
    le::put16(d + D5PartCount, uint16_t(r.Parts.size()));
    for (size_t i = 0; i < r.Parts.size(); ++i) WritePart(d + D5Parts + KeyPartBytes * i, r.Parts[i]);
    le::put16(d + D5Parts + KeyPartBytes * r.Parts.size(), r.KeySize);
}

void Write3(const TTsrIndexDescription& r, uint8_t* page, int pageSize) {
    Need(H3Description + D3Length, pageSize);
    uint8_t* d = page + H3Description;
    // Cleared slots read back as column 0, which is what ends the walk over the parts in Read3.
    std::memset(d, 0, D3PartsBytes);
    if (r.Expression) {
        if (!r.Parts.empty()) WritePart(d + D3Parts, r.Parts[0]);
        // The cut comes after the conversion, so the limit counts Cp1252 bytes, the same unit as
        // the length byte.
        std::string text = Utf8ToCp1252(r.ExpressionText).substr(0, D3ExprMaxChars);
        d[D3ExprText] = uint8_t(text.size());
        std::memcpy(d + D3ExprText + 1, text.data(), text.size());
    } else {
        // The unique mark takes the last slot, so a unique index has room for one part fewer.
        size_t room = size_t(r.Unique ? D3PartSlots - 1 : D3PartSlots);
        if (r.Parts.size() > room) throw ETsrIndexCorrupt("too many key parts for this level");
        for (size_t i = 0; i < r.Parts.size(); ++i) WritePart(d + D3Parts + KeyPartBytes * i, r.Parts[i]);
    }
    if (r.Unique) WritePart(d + D3Parts + KeyPartBytes * (D3PartSlots - 1), TTsrKeyPart{0, 0, UniqueMarkType});
    d[D3NoDuplicates] = r.NoDuplicates ? 1 : 0;
    le::put32(d + D3KeyCount, uint32_t(r.KeyCount));
    le::put16(d + D3KeySize, r.KeySize);
}

bool IndexableType(uint8_t type) {
    return type != tsrcode::Memo && type != tsrcode::Blob && type != tsrcode::Relation && type != tsrcode::WideMemo;
}

}  // namespace

int TTsrIndexDescription::ComputedKeySize() const {
    int sum = RecordNumberBytes;
    for (const auto& p : Parts) sum += p.Size;
    return sum;
}

// Has to match what Write5 stores. The text counts in UTF-16 units, not in the UTF-8 bytes of
// ExpressionText: ten units give 2 * 10 + 16 = 36 bytes.
int TTsrIndexDescription::StoredLength5() const {
    if (Expression) return 2 * int(Utf8ToUtf16(ExpressionText).size()) + 16;
    return KeyPartBytes * int(Parts.size()) + 11;
}

TTsrIndexDescription ReadIndexDescription(const uint8_t* page0, int pageSize, int tableLevel) {
    return IsLevel5Family(tableLevel) ? Read5(page0, pageSize) : Read3(page0, pageSize);
}

void WriteIndexDescription(const TTsrIndexDescription& d, uint8_t* page0, int pageSize, int tableLevel) {
    if (IsLevel5Family(tableLevel)) {
        Write5(d, page0, pageSize);
    } else {
        Write3(d, page0, pageSize);
    }
}

// The offset counts from the start of page 0; a caller that addresses the description itself has
// to subtract its start.
int KeyCountOffset(int tableLevel) {
    return IsLevel5Family(tableLevel) ? H5Description + D5KeyCount : H3Description + D3KeyCount;
}

int NoDuplicatesOffset(int tableLevel) {
    return IsLevel5Family(tableLevel) ? H5Description + D5NoDuplicates : H3Description + D3NoDuplicates;
}

bool DescriptionFitsTable(const TTsrIndexDescription& d, const TTsrTableHeader& table) {
    int sum = 0;
    for (size_t i = 0; i < d.Parts.size() && i < size_t(MaxKeyParts); ++i) {
        const TTsrKeyPart& p = d.Parts[i];
        if (p.Column == 0) break;
        // An expression counts with a fixed weight in place of its stored size, and no part after
        // it is looked at.
        if (p.IsExpression()) {
            sum += ExpressionKeyWeight;
            break;
        }
        if (!IndexableType(p.Type)) return false;
        // A linked record's number has no column of its own to compare with, so only its size
        // counts.
        if (p.Type != LinkedRecordType) {
            int col = p.ColumnNo();
            if (col < 1 || col > table.ColumnCount()) return false;
            const TColumnDefinition& c = table.Columns[size_t(col - 1)];
            if (c.TypeCode != p.Type) return false;
            // String parts may be shorter than the column: they hold a cut copy.
            if (p.Type != tsrcode::String && p.Type != tsrcode::WideString && c.SlotSize != p.Size) return false;
        }
        sum += p.Size;
    }
    int maxLength = IsLevel5Family(table.TableLevel) ? MaxKeyLength5 : MaxKeyLength3;
    // The sum stays 0 for a description without parts, which is thereby rejected.
    return sum > 0 && sum <= maxLength;
}

int32_t NewIndexPageSize(int keySize, int tableLevel) {
    int entrySize = keySize + (IsLevel5Family(tableLevel) ? T5ChildBytes : T3ChildBytes);
    int32_t limit = IsLevel5Family(tableLevel) ? MaxPageSize5 : MaxPageSize3;
    int32_t size = NewPageSizeStart;
    // The quotient counts one entry too few on purpose of the + 1: at 4096 bytes, entries of 107
    // bytes give 38 + 1 = 39 and pass, while 108 bytes give 37 + 1 = 38 and ask for the next size.
    while (size / entrySize + 1 < MinEntriesPerNewPage) {
        if (size >= limit) return 0;
        size *= 2;
    }
    return size;
}

std::string KeyColumnsText(const TTsrIndexDescription& d, const TTsrTableHeader& table) {
    if (d.Expression) return d.ExpressionText;
    std::string out;
    for (const auto& p : d.Parts) {
        if (!out.empty()) out += ";";
        int col = p.ColumnNo();
        if (col >= 1 && col <= table.ColumnCount()) {
            out += table.Columns[size_t(col - 1)].Name;
        } else {
            // A column number outside the table appears as the number itself, without the
            // descending bit.
            out += std::to_string(col);
        }
    }
    return out;
}

}  // namespace traxel
