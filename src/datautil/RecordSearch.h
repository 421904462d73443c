#pragma once
// Record-walking searches and bulk updates that work without the engine's
// help.
#include <string>

namespace traxel {

class TDataSet;

// Finds a record whose field text equals the query (or contains it, unless
// exact). "Fields=text" searches only the fields of that field map. direction
// 0 searches from the first record, above 0 forward from the next one, below
// 0 backward from the previous one. Without a match the dataset stays where
// it was.
bool SearchRecord(TDataSet& dataSet, const std::string& query, int direction = 0, bool exact = false);

// Sets "Field=Value" items (separated by ";" or "~") in count records from
// the current one (0: every record from the first). Without post the first
// record is left in edit state and the result is 1. Returns the number of
// records posted.
int SetValues(TDataSet& dataSet, const std::string& assignments, int count = 0, bool post = true);

// Replaces find by replace in the field's text of count records (0: every
// record from the first; below 0: every record with the filter off): where
// the text equals find, or, with partial, contains it (case-sensitive); the
// first occurrence only. Returns the number of records changed.
int ReplaceValues(TDataSet& dataSet, const std::string& field, const std::string& find, const std::string& replace,
                  int count = 0, bool partial = false);

}  // namespace traxel
