#pragma once
// Builds the index files of a table that the table builder made: each index
// from named key columns (rebuilt from the records), or from raw key parts
// written as they are, which gives the index of a damaged table whose key
// description does not fit its columns. Tests, the sample generator and
// restructuring use it.
#include <string>
#include <utility>
#include <vector>

#include "tsr/index/TTsrIndexDescription.h"
#include "tsr/table/TTsrTableFiles.h"

namespace traxel {

struct TTsrIndexSpec {
    TTsrIndexSpec() = default;
    TTsrIndexSpec(std::string name, std::string columns, bool unique = false)
        : Name(std::move(name)), Columns(std::move(columns)), Unique(unique) {}

    std::string Name;     // as listed in the table header
    std::string Columns;  // "Name;Ort"; ignored when RawParts is set
    bool Unique = false;
    std::vector<TTsrKeyPart> RawParts;  // written as given, without keys
};

// Creates the index files over a closed table. dataFileName is the table's
// data file ("Kunden.dat"). Raises ETsrEngine with the index's reason when
// an index cannot be built (28 a description that does not fit, 30 keys
// that are not unique, ...).
void BuildTableIndexes(TfsFileSystem* fileSystem, const std::string& dataFileName,
                       const std::vector<TTsrIndexSpec>& indexes, const std::string& password = "");

// The table name an index file name is made from: the data file name
// without its extension.
std::string IndexTableNameOf(const std::string& dataFileName);

}  // namespace traxel
