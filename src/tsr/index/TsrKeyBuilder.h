#pragma once
// Builds the key of a record: the record number, then each key part from
// the column's slot (strings cut to the part, other types converted to the
// part's type), a linked record's number for type 25, or an expression's
// value through the owner.
#include <cstdint>
#include <vector>

#include "tsr/index/TTsrIndexDescription.h"
#include "tsr/index/TTsrIndexOwner.h"

namespace traxel {

// `key` gets d.KeySize bytes (at least the record number and the parts).
void BuildIndexKey(const TTsrIndexDescription& d, TTsrIndexOwner& owner, const uint8_t* record,
                   int32_t recordNo, std::vector<uint8_t>& key);

}  // namespace traxel
