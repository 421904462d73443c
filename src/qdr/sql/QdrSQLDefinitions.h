#pragma once
// The pieces a table statement parses: column definitions (each attribute
// with a "given" mark, so that ALTER TABLE MODIFY changes only what was
// written) and index clauses, and their translation into the public
// definitions of a table.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qdr/schema/QdrAdvDefs.h"
#include "qdr/schema/QdrTypes.h"
#include "qdr/schema/TQdrVariant.h"

namespace traxel {

struct TSQLFieldDef {
    std::string Name;
    bool IfNotExists = false;
    std::optional<TQdrColumnType> ColumnType;
    std::optional<int32_t> Size;
    std::optional<bool> Required;
    std::optional<int64_t> AutoincIncrement;
    std::optional<int64_t> AutoincInitialValue;
    std::optional<int64_t> AutoincMinValue;
    std::optional<int64_t> AutoincMaxValue;
    std::optional<bool> AutoincCycled;
    std::optional<int32_t> BlobBlockSize;
    std::optional<uint8_t> BlobCompressionAlgorithm;
    std::optional<uint8_t> BlobCompressionMode;
    // Defaults keep their text form (a string value, or null) until the
    // table is created, where they are converted to the column's type or
    // kept as an expression.
    std::optional<TQdrVariant> DefaultValue;
    std::optional<TQdrVariant> MinValue;
    std::optional<TQdrVariant> MaxValue;

    // Writes the name and every given attribute into a public definition.
    void ApplyTo(TQdrAdvFieldDef& def) const;
    // A new public definition: initial values plus the given attributes.
    TQdrAdvFieldDef ToAdvFieldDef() const;
};

struct TQdrSQLIndexColumn {
    std::string Name;
    bool Descending = false;
    bool CaseInsensitive = false;
};

struct TQdrSQLIndexClause {
    std::string Name;  // empty when the statement gave none
    bool Unique = false;
    bool Primary = false;
    std::vector<TQdrSQLIndexColumn> Columns;

    // The given name, else "C_PK", "C_Unique" or "i" followed by "$" and each
    // column name (i$Name$Vorname).
    std::string EffectiveName() const;
    // Fields, descending and case-insensitive columns joined by separator.
    TQdrAdvIndexDef ToAdvIndexDef(const std::string& separator) const;
};

// The compression algorithm named by a BLOBCOMPRESSIONALGORITHM word:
// NONE, ZLIB, BZIP, PPM give 0-3, anything else 0.
uint8_t BlobCompressionAlgorithmByName(const std::string& name);

}  // namespace traxel
