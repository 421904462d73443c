#pragma once
// Opening a table's files as the engine's call interface does: an engine
// failure is stored as the session's last reason and answered with a
// result code; a wrong password (reason 38) answers -12, every other
// failure its negated reason (an inconsistent index -28, and so on).
#include <string>

#include "tsr/errors/TTsrLastError.h"
#include "tsr/table/TTsrTableFiles.h"

namespace traxel {

int16_t OpenTableFiles(TTsrTableFiles& files, bool readOnly, bool exclusive, const std::string& password,
                       TTsrLastError& lastError, bool repairMode = false);

}  // namespace traxel
