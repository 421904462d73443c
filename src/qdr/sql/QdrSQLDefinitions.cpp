/*
 * Turns parsed column and index clauses into the public table definitions. Column attributes are
 * copied only where the statement gave them, and index columns are flattened into separated name
 * lists.
 */
#include "qdr/sql/QdrSQLDefinitions.h"

#include "platform/CodePage.h"

namespace traxel {

// IfNotExists is not passed on to def, so whoever needs it must read it from this object.
void TSQLFieldDef::ApplyTo(TQdrAdvFieldDef& def) const {
    def.Name = Name;
    if (ColumnType) def.ColumnType = *ColumnType;
    if (Size) def.Size = *Size;
    if (Required) def.Required = *Required;
    if (AutoincIncrement) def.AutoincIncrement = *AutoincIncrement;
    if (AutoincInitialValue) def.AutoincInitialValue = *AutoincInitialValue;
    if (AutoincMinValue) def.AutoincMinValue = *AutoincMinValue;
    if (AutoincMaxValue) def.AutoincMaxValue = *AutoincMaxValue;
    if (AutoincCycled) def.AutoincCycled = *AutoincCycled;
    if (BlobBlockSize) def.BlobBlockSize = *BlobBlockSize;
    if (BlobCompressionAlgorithm) def.BlobCompressionAlgorithm = *BlobCompressionAlgorithm;
    if (BlobCompressionMode) def.BlobCompressionMode = *BlobCompressionMode;
    if (DefaultValue) def.DefaultValue = *DefaultValue;
    if (MinValue) def.MinValue = *MinValue;
    if (MaxValue) def.MaxValue = *MaxValue;
}

TQdrAdvFieldDef TSQLFieldDef::ToAdvFieldDef() const {
    TQdrAdvFieldDef def;
    ApplyTo(def);
    return def;
}

std::string TQdrSQLIndexClause::EffectiveName() const {
    if (!Name.empty()) return Name;
    // Primary is tested first and wins over Unique: a primary clause on Id and Name gives
    // C_PK$Id$Name.
    std::string name = Primary ? "C_PK" : Unique ? "C_Unique" : "i";
    for (const auto& c : Columns) name += "$" + c.Name;
    return name;
}

TQdrAdvIndexDef TQdrSQLIndexClause::ToAdvIndexDef(const std::string& separator) const {
    TQdrAdvIndexDef def;
    def.Name = EffectiveName();
    auto add = [&](std::string& list, const std::string& name) {
        if (!list.empty()) list += separator;
        list += name;
    };
    // With ";" and the columns A descending and B, Fields becomes "A;B" and DescFields "A".
    for (const auto& c : Columns) {
        add(def.Fields, c.Name);
        if (c.Descending) add(def.DescFields, c.Name);
        if (c.CaseInsensitive) add(def.CaseInsFields, c.Name);
    }
    def.Options.Unique = Unique;
    def.Options.Primary = Primary;
    return def;
}

uint8_t BlobCompressionAlgorithmByName(const std::string& name) {
    static const char* const kNames[] = {"NONE", "ZLIB", "BZIP", "PPM"};
    std::string upper = AnsiUpperCase(name);
    // The position in kNames is the result, so zlib in any case gives 1. An unknown name gives 0,
    // the same as NONE.
    for (uint8_t i = 0; i < 4; ++i)
        if (upper == kNames[i]) return i;
    return 0;
}

}  // namespace traxel
