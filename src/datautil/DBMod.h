#pragma once
// Dataset utilities: engine-independent routines over any dataset. Table
// copy with field maps, command words, value helpers, exports, imports,
// clipboard, table backup and restore, filters and searches. Including this
// header gives the whole unit.
#include "datautil/BlobAccess.h"
#include "datautil/DBModState.h"
#include "datautil/DataSetCommand.h"
#include "datautil/Exports.h"
#include "datautil/FieldMap.h"
#include "datautil/Filters.h"
#include "datautil/FieldValues.h"
#include "datautil/Import.h"
#include "datautil/RecordSearch.h"
#include "datautil/TableBackup.h"
#include "datautil/TableCopy.h"
