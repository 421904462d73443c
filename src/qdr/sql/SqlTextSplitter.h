#pragma once
// Splitting of a script text into statements and tokens (the working of the
// lexer). Raises the native lexical errors.
#include <string>
#include <vector>

#include "qdr/sql/QdrLexer.h"

namespace traxel {

std::vector<TSQLCommand> SplitSqlText(const std::string& text, const TQdrSQLParams* params);

}  // namespace traxel
