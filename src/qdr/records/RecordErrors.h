#pragma once
// Message texts shared by several raise sites of the record, BLOB and index
// layers. Each raise site still passes its own native error number to
// EQdrException, so a log line names the exact place that failed.
#include "qdr/errors/EQdrException.h"

namespace traxel::qdrmsg {

inline constexpr const char* kRecordNotFound = "Record not found";
inline constexpr const char* kIndexInvalidPosition = "Index error: invalid position";
inline constexpr const char* kIndexInvalidPageNo = "Index error: invalid page number";
inline constexpr const char* kIndexPageEmpty = "Index error: page is empty";
inline constexpr const char* kInternalIndexError = "Internal index error";
inline constexpr const char* kInvalidPageNumber = "Invalid page number";
inline constexpr const char* kPageFull = "Cannot add data item to page. Page is full";

}  // namespace traxel::qdrmsg
