#pragma once
// The key description of an index: the key parts (column, size, type) or an
// expression, the unique flag, the key size, the key count and the
// no-duplicates flag, with their stored forms in page 0 of both header
// families, and the check whether a description fits a table.
#include <cstdint>
#include <string>
#include <vector>

#include "tsr/index/TsrIndexLayout.h"
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

struct TTsrKeyPart {
    uint16_t Column = 0;  // 1-based column number; bit 15: descending; 0xFFFF: expression
    uint16_t Size = 0;    // key bytes of this part
    uint8_t Type = 0;     // column type code, or 25 for a linked record's number

    int ColumnNo() const { return Column & 0x7FFF; }
    bool Descending() const { return Column != tsridx::ExpressionColumn && (Column & tsridx::DescendingBit) != 0; }
    bool IsExpression() const { return Column == tsridx::ExpressionColumn; }
};

struct TTsrIndexDescription {
    std::vector<TTsrKeyPart> Parts;  // the parts before the ending column 0
    bool Expression = false;         // Parts holds the single part {-1, size, type}
    std::string ExpressionText;      // UTF-8
    bool Unique = false;
    uint16_t KeySize = 0;            // record number included
    int32_t KeyCount = 0;
    bool NoDuplicates = true;

    // Record number plus the part sizes.
    int ComputedKeySize() const;
    // Bytes the description takes in page 0 (levels 4-5).
    int StoredLength5() const;
};

// Reads the description from page 0. Raises ETsrIndexCorrupt when it does
// not fit into the page.
TTsrIndexDescription ReadIndexDescription(const uint8_t* page0, int pageSize, int tableLevel);
// Writes the description into page 0 (which must be pageSize bytes).
void WriteIndexDescription(const TTsrIndexDescription& d, uint8_t* page0, int pageSize, int tableLevel);
// Offsets of the key count and no-duplicates flag inside page 0.
int KeyCountOffset(int tableLevel);
int NoDuplicatesOffset(int tableLevel);

// Whether the description fits the table's columns: column numbers within
// the table and of the part's type, indexable types, equal slot sizes for
// all but string types, and a total key length above 0 and within the
// level's maximum.
bool DescriptionFitsTable(const TTsrIndexDescription& d, const TTsrTableHeader& table);

// The page size of a new index: 4096 doubled until at least 39 entries
// fit. 0 when no page size within the level's limit holds that many.
int32_t NewIndexPageSize(int keySize, int tableLevel);

// Human-readable key columns ("Name;Ort"), used in the unique-check message.
std::string KeyColumnsText(const TTsrIndexDescription& d, const TTsrTableHeader& table);

}  // namespace traxel
