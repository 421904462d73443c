#pragma once
// Conversions between the dataset framework's descriptions, the public
// definitions and the engine definitions of a table, and the preparation
// and checks a public definition passes before a table is created.
#include <memory>
#include <string>
#include <vector>

#include "qdr/schema/QdrAdvDefs.h"
#include "qdr/schema/TQdrConstraintDef.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/TQdrIndexDef.h"

namespace traxel {

using TQdrDataSetFieldDefs = std::vector<TQdrDataSetFieldDef>;
using TQdrDataSetIndexDefs = std::vector<TQdrDataSetIndexDef>;

// Framework fields -> public fields. GUID fields first get size 38.
void AdvFieldDefsFromDataSet(TQdrDataSetFieldDefs& fieldDefs, TQdrAdvFieldDefs& out);
// Public fields -> framework fields.
void DataSetFieldDefsFromAdv(const TQdrAdvFieldDefs& defs, TQdrDataSetFieldDefs& out);
// Framework indexes <-> public indexes (fields, descending and
// case-insensitive lists, options copied one to one).
void AdvIndexDefsFromDataSet(const TQdrDataSetIndexDefs& indexDefs, TQdrAdvIndexDefs& out);
void DataSetIndexDefsFromAdv(const TQdrAdvIndexDefs& defs, TQdrDataSetIndexDefs& out);

// One engine index definition from the field lists of a public one, checked
// against the table's field names (native errors 20048, 20049, 20050).
std::unique_ptr<TQdrIndexDef> IndexDefFromFieldLists(const TQdrAdvIndexDef& def,
                                                     const std::vector<std::string>& fieldNames);
// Public indexes -> engine indexes.
void IndexDefsFromAdv(const TQdrAdvIndexDefs& defs, const std::vector<std::string>& fieldNames,
                      TQdrIndexDefs& out);

// The primary or unique constraint an index carries, none for a plain
// index: named for its columns (C_PK$... or C_Unique$...) and aimed at the
// index. The columns' field object identifiers stay 0 and the constraint's
// own identifier unset, for a table that knows them to fill in.
std::unique_ptr<TQdrConstraintDefUnique> KeyConstraintOfIndex(const TQdrIndexDef& index);

// Public fields (+ the table's engine indexes) -> engine fields and
// constraints. A temporary table gets no NOT NULL or check constraints.
void EngineDefsFromAdv(const TQdrAdvFieldDefs& fields, const TQdrIndexDefs& indexes, bool temporaryTable,
                       TQdrFieldDefs& fieldDefs, TQdrConstraintDefs& constraintDefs);
// Engine fields and constraints -> public fields (reading a structure back).
void AdvFieldDefsFromEngine(const TQdrFieldDefs& fieldDefs, const TQdrConstraintDefs& constraintDefs,
                            TQdrAdvFieldDefs& out);
// Engine fields and constraints -> framework fields.
void DataSetFieldDefsFromEngine(const TQdrFieldDefs& fieldDefs, const TQdrConstraintDefs& constraintDefs,
                                TQdrDataSetFieldDefs& out);

// Defaults and bounds converted to the fields' storage types (empty texts
// become null, expressions stay text), sizes settled (cleared for unsized
// types, 38 for GUID columns).
void PrepareAdvFieldDefs(TQdrAdvFieldDefs& defs);
// Names, sizes and BLOB compression modes (native errors 30499, 30453, 20257).
void CheckAdvFieldDefs(const TQdrAdvFieldDefs& defs, const std::string& tableName);
// Keeps a column's maximum indexed length only for sized, non-GUID columns;
// every other column gets 20, and a definition whose value changed has its
// lists rewritten from the built definition.
void SettleMaxIndexedLengths(TQdrAdvIndexDefs& indexDefs, const TQdrAdvFieldDefs& fields);

// Field names of the public definitions, in order.
std::vector<std::string> FieldNamesOf(const TQdrAdvFieldDefs& defs);
// Splits a field list after turning every "," into ";".
std::vector<std::string> SplitFieldList(const std::string& list);
std::string JoinFieldList(const std::vector<std::string>& names);

}  // namespace traxel
