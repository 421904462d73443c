/*
 * Turns public field and index definitions into engine definitions, in an order where later steps
 * read what earlier ones settled.
 */
#include "qdr/sql/TQdrEngineTableDefs.h"

#include "qdr/schema/QdrDefConversions.h"

namespace traxel {

void BuildEngineDefinitions(const std::string& tableName, TQdrAdvFieldDefs& fields, TQdrAdvIndexDefs& indexes,
                            TQdrEngineTableDefs& out) {
    PrepareAdvFieldDefs(fields);
    CheckAdvFieldDefs(fields, tableName);
    SettleMaxIndexedLengths(indexes, fields);
    IndexDefsFromAdv(indexes, FieldNamesOf(fields), out.Indexes);
    EngineDefsFromAdv(fields, out.Indexes, false, out.Fields, out.Constraints);
    // The layout comes last, as the fields have just been filled.
    out.Fields.ComputeLayout();
}

}  // namespace traxel
