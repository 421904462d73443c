#pragma once
// Key descriptions of the engine's own indexes, derived from the table
// definition: the AutoInc index (the AutoInc column, unique), the display
// index (the AutoInc indication's columns), the link indexes (the n-th link
// column) and the primary and candidate-key indexes of levels 4-5 (the key's
// columns, unique).
#include <string>

#include "tsr/index/TTsrIndexDescription.h"

namespace traxel {

// False when the name is not one of these indexes or the table lacks what
// it needs (no AutoInc column, no such link column or key).
bool SystemIndexDescription(const TTsrTableHeader& table, const std::string& tableName, const std::string& indexName,
                            TTsrIndexDescription& d);

// A description over named columns ("Name;Ort" or "Name,Ort"), each part
// the column's whole slot. False when a column is unknown.
bool DescriptionForColumns(const TTsrTableHeader& table, const std::string& columns, bool unique,
                           TTsrIndexDescription& d);

}  // namespace traxel
