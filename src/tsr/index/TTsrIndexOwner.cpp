/*
 * Derives the default description of a system index from the table header, and lets a table's open
 * files serve as owner by forwarding header, record count and record reads to them.
 */
#include "tsr/index/TTsrIndexOwner.h"

#include "tsr/index/TsrSystemIndexes.h"
#include "tsr/table/TTsrTableFiles.h"

namespace traxel {

bool TTsrIndexOwner::OwnIndexDescription(const std::string& tableName, const std::string& indexName,
                                         TTsrIndexDescription& d) {
    return SystemIndexDescription(IndexTableHeader(), tableName, indexName, d);
}

const TTsrTableHeader& TTsrTableFilesIndexOwner::IndexTableHeader() { return files_.Header(); }

int32_t TTsrTableFilesIndexOwner::IndexRecordCount() { return files_.Data().RecordCount(); }

int TTsrTableFilesIndexOwner::ReadIndexRecord(int32_t n, std::vector<uint8_t>& record) {
    // Sized and zeroed first, because ReadRecord gets only a bare pointer.
    record.assign(size_t(files_.Data().RecordSize()), 0);
    return files_.Data().ReadRecord(n, record.data());
}

}  // namespace traxel
