#pragma once
// Writing a table header of levels 1 to 5 from a definition, in the layouts
// that the header reader reads. The definition's columns must already carry
// their slot sizes and flags (the table builder computes them); the writer
// sets DataStart, RecordCountOffset and AutoIncCounterOffset.
#include <random>

#include "platform/ByteIO.h"
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

// cipher enciphers the level-4 verification block and the level-5
// definition block; rng supplies the random letters of their check strings.
Bytes WriteTableHeader(TTsrTableHeader& header, const TTsrEncryption& cipher, std::mt19937& rng);

// The unscrambled password field that makes the reader choose `type` for
// `password` at `level` (8-bit ANSI in levels 1-4, UTF-8 in level 5).
// Throws EDatabaseError when the type cannot be written at that level or
// the password does not fit it.
std::string PasswordFieldFor(TTsrEncryptionType type, const std::string& password, int level);

}  // namespace traxel
