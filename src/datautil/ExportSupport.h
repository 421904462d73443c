#pragma once
// Shared working of the exporters: the columns a field map gives, the walk
// over the records a count names, and texts for files that declare a
// narrower character set than UTF-8.
#include <string>
#include <vector>

#include "platform/TDataSet.h"

namespace traxel {

struct ExportColumn {
    std::string Field;    // the field that supplies the values
    std::string Heading;  // the column's heading
};

// The columns of the map's entries: Src->Caption reads Src under the heading
// Caption; a plain entry is both.
std::vector<ExportColumn> ExportColumns(TDataSet& dataSet, const std::string& map);

// Keeps the dataset's attached controls disabled while it lives.
class ControlsDisabled {
public:
    explicit ControlsDisabled(TDataSet& dataSet) : dataSet_(dataSet) { dataSet_.DisableControls(); }
    ~ControlsDisabled() { dataSet_.EnableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;

private:
    TDataSet& dataSet_;
};

// Visits the records a count names: 0 every record from the first, n > 0 n
// records from the current one. The walk ends at the end of the dataset, so
// a count larger than the records left does not repeat the last record.
// visit returns false to stop. Returns the number of records visited.
template <typename Visit>
int ForEachRecord(TDataSet& dataSet, int count, Visit visit) {
    if (count <= 0) dataSet.First();
    int visited = 0;
    while ((count <= 0 || visited < count) && !dataSet.IsEmpty()) {
        if (!visit()) break;
        ++visited;
        dataSet.Next();
        if (dataSet.Eof()) break;
    }
    return visited;
}

// The current date and time as the exports stamp them: short date, a blank,
// long time.
std::string ExportTimestamp();

// Characters that a file written in the given 8-bit set cannot hold become
// numeric character references (&#N;): latin1 = true keeps U+0000..U+007F
// and U+00A0..U+00FF (the XML files declare ISO-8859-1); false keeps what
// Windows-1252 holds.
std::string WithCharacterReferences(const std::string& text, bool latin1);

// Control characters that XML 1.0 and HTML do not allow in a document (every
// one below U+0020 except tab, line feed and carriage return) become U+FFFD,
// the replacement character: a file with one of them would not parse at all.
std::string WithoutControlCharacters(const std::string& text);

// Replaces every occurrence of from by to.
std::string ReplaceEvery(const std::string& text, const std::string& from, const std::string& to);

}  // namespace traxel
