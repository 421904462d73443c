#pragma once
// Restructuring a table by copying: a table of the new structure is created
// under a temporary name, every record is copied into it (each new field
// takes the value of the old field it comes from), and only when all records
// arrived is the old table deleted and the new one renamed to its name. The
// new table's auto-increment counters continue where the old ones stood. A
// failure before the old table is deleted drops the temporary table and
// leaves the old one as it was.
#include <string>
#include <vector>

#include "qdr/sql/TQdrSQLTarget.h"

namespace traxel {

// sources[i] names the old field that new field i takes its values from
// ("" for a new field). oldFieldNames lists the old fields in record order.
void RestructureTableByCopy(TQdrSQLTarget& target, const TQdrSQLTableRef& table,
                            const std::vector<std::string>& oldFieldNames, TQdrAdvFieldDefs& newFields,
                            TQdrAdvIndexDefs& newIndexes, const std::vector<std::string>& sources);

}  // namespace traxel
