#pragma once
// Record-by-record copy between two datasets with a field map: fields match
// by name (or as the map renames them), constants can be set, and existing
// target records can be updated through one or two key fields. A record that
// fails is logged to DBLog and skipped; the copy goes on. A failure of the
// target's storage (Exception::IsStorageFailure) is no refused record: the
// copy cancels the pending record and ends with that error.
#include <string>

namespace traxel {

class TDataSet;

// count 0: every record from the source's first; n > 0: n records from the
// current one (stopping early at the end of the source); -1: the current
// record only, left unposted in the target for the caller. keyFields: empty,
// or one or two names separated by "," or ";" to update a matching target
// record instead of appending. Returns the number of posted target records.
int CopyRecords(TDataSet& source, TDataSet& target, const std::string& map = "", int count = 0,
                const std::string& keyFields = "");

}  // namespace traxel
