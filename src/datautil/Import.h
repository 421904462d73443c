#pragma once
// Records brought into a dataset from text (one record a line, the first
// line naming the columns), from the clipboard, or from another record.
#include <string>
#include <vector>

namespace traxel {

class TDataSet;

// The first line names the columns (split at its detected separator); a map
// renames them by position, and a name Src->Dst means Dst. Every following
// non-empty line becomes a new record whose counting columns are set with
// SetFieldText. With post, each record is posted and counted (a line that
// fails to post goes verbatim to DBLog); without, the first record is left
// open and the result is 1. Lines that are not valid UTF-8 are read as
// Windows-1252.
int ImportLines(const std::vector<std::string>& lines, TDataSet& dataSet, const std::string& map = "",
                bool post = true);
// ImportLines over a text file (UTF-8 when valid, else Windows-1252).
int ImportFile(const std::string& path, TDataSet& dataSet, const std::string& map = "", bool post = true);

// The clipboard: records out as tab-separated text with a heading line, and
// in through ImportLines. Returns the number of records.
int CopyToClipboard(TDataSet& dataSet, const std::string& map = "", int count = 0);
int PasteFromClipboard(TDataSet& dataSet, const std::string& map = "", bool post = true);

// Appends a record to the target with the source's current values for the
// map's entries (constants from Name=Value entries); auto-increment and
// read-only target fields are left alone. The new record stays unposted.
// Returns the number of target fields set.
int CopyCurrentRecord(TDataSet& source, TDataSet& target, const std::string& map = "");
// CopyCurrentRecord with the dataset as source and target.
int DuplicateRecord(TDataSet& dataSet, const std::string& map = "");

}  // namespace traxel
