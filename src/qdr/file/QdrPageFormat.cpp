/*
 * Turns a page type number into the name shown in messages, by indexing a fixed table.
 */
#include "qdr/file/QdrPageFormat.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"

namespace traxel {

std::string PageTypeName(int pageType) {
    // Entries stand in the order of the TQdrPageType values, so 12 yields "TableIndex Page", while
    // 13 or -1 raises.
    static const char* const kNames[] = {
        "Unknown Page",          "Empty Page",          "EAM Page",
        "PFS Page",              "FileSystemDirectory Page", "ActiveSessionList Page",
        "TableList Page",        "TableLocks Page",     "TableMetaData Page",
        "TableMostUpdated Page", "TableRecord Page",    "TableBlob Page",
        "TableIndex Page",
    };
    if (pageType < 0 || pageType > kMaxPageType)
        throw EQdrException(qdrerr::kUnknownPageType, {pageType});
    return kNames[pageType];
}

}  // namespace traxel
