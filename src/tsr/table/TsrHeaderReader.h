#pragma once
// Reading the table header of levels 1 to 5 into a table definition, with
// the normalisation applied after reading and the password check. Failures
// raise ETsrEngine with the reason and the file name: 134 (unknown level,
// counts or sizes out of range, no column left, a slot outside the record),
// 124 (memo column not 4 bytes), 38 (wrong password, unreadable definition
// block), 2 (the file ends inside the header).
#include <functional>
#include <string>

#include "tsr/table/TTsrByteSource.h"
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

struct TTsrHeaderContext {
    std::string FileName;  // the data file's name, for messages and "@" references
    std::string Password;  // as supplied by the opener (UTF-8)
    // Reads the first bytes of the companion file with the given extension
    // (".cin", the further index names of level 1); false when it cannot.
    std::function<bool(const std::string& ext, Bytes& out)> ReadCompanion;
};

// The table level from the first bytes: 1 without the table magic.
int DetectTableLevel(TTsrByteSource& source, const std::string& fileName);

// Reads, normalises and checks the definition; the record count is taken
// as stored (the data file clamps it to the file's size), and the level 1-4
// check of the first record is the data file's.
TTsrTableDefinition ReadDefinition(TTsrByteSource& source, const TTsrHeaderContext& context);

// Parts of ReadDefinition, exposed for the header writer's tests.
TTsrTableDefinition ReadClassicHeader(TTsrByteSource& source, int level, const TTsrHeaderContext& context);
TTsrTableDefinition ReadLevel5Header(TTsrByteSource& source, const TTsrHeaderContext& context);
void NormalizeDefinition(TTsrTableHeader& header, const std::string& fileName);

// Offsets of the columns and the derived flags (memo, AutoInc, BLOB file).
void ComputeColumnLayout(TTsrTableHeader& header);

}  // namespace traxel
