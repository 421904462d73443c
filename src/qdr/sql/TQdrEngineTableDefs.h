#pragma once
// The way from the public definitions a CREATE TABLE describes to the engine
// definitions storage keeps, as a table is created: defaults and bounds are
// prepared and the fields checked, the maximum indexed lengths settled, the
// engine index definitions built, then the engine field and constraint
// definitions. Every target that creates tables goes this way.
#include <string>

#include "qdr/schema/QdrAdvDefs.h"
#include "qdr/schema/TQdrConstraintDef.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/TQdrIndexDef.h"

namespace traxel {

struct TQdrEngineTableDefs {
    TQdrFieldDefs Fields;
    TQdrIndexDefs Indexes;
    TQdrConstraintDefs Constraints;
};

// Raises the native errors of the checks; the public lists keep what the
// preparation changed (converted defaults, settled sizes and lengths).
void BuildEngineDefinitions(const std::string& tableName, TQdrAdvFieldDefs& fields, TQdrAdvIndexDefs& indexes,
                            TQdrEngineTableDefs& out);

}  // namespace traxel
