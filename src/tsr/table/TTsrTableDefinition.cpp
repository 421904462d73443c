/*
 * Joins the AutoInc column names for display and maps a table level to its record count's header
 * offset; levels other than 1, 2 and 5 share one.
 */
#include "tsr/table/TTsrTableDefinition.h"

namespace traxel {

std::string TTsrTableHeader::AutoIncIndication() const {
    std::string out;
    for (const auto& n : AutoIncNames) {
        if (!out.empty()) out += ",";
        out += n;
    }
    return out;
}

uint32_t RecordCountOffsetOfLevel(int level) {
    switch (level) {
        case 1: return tsrhdr::CountOffsetLevel1;
        case 2: return tsrhdr::CountOffsetLevel2;
        case 5: return tsrhdr::CountOffsetLevel5;
        default: return tsrhdr::CountOffsetLevel34;
    }
}

}  // namespace traxel
