/*
 * Writes a dataset as separated text, one line per record after an optional heading line, into a
 * list that is emptied first, even when the dataset is not active.
 */
#include "datautil/ExportSupport.h"
#include "datautil/Exports.h"
#include "datautil/FieldValues.h"

namespace traxel {

int ExportText(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& map, bool heading, int count,
               const std::string& separator) {
    lines.clear();
    if (!dataSet.Active()) return 0;
    const std::vector<ExportColumn> columns = ExportColumns(dataSet, map);
    ControlsDisabled off(dataSet);
    if (heading) {
        std::string line;
        // The separator goes before each column but the first, so none trails the line.
        for (size_t i = 0; i < columns.size(); ++i) line += (i ? separator : "") + columns[i].Heading;
        lines.push_back(line);
    }
    // The heading line is not part of the returned count.
    return ForEachRecord(dataSet, count, [&] {
        std::string line;
        for (size_t i = 0; i < columns.size(); ++i) {
            // A line per record: a memo's line breaks become "|".
            std::string value = ReplaceEvery(FieldDisplayText(dataSet, columns[i].Field), "\r\n", "|");
            line += (i ? separator : "") + value;
        }
        lines.push_back(line);
        return true;
    });
}

}  // namespace traxel
