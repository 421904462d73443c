/*
 * Brings separated text into a dataset as new records, and copies records to the clipboard or
 * between datasets. A file and the clipboard both end in ImportLines, which reads the column names
 * from the first line and then creates, fills and posts one record per further line. Record
 * copying goes through the field map instead and leaves the new record unposted. A refused record
 * or value does not stop the rest of the work.
 */
#include "datautil/Import.h"

#include "datautil/DBModState.h"
#include "datautil/DataSetCommand.h"
#include "datautil/Exports.h"
#include "datautil/FieldMap.h"
#include "datautil/FieldValues.h"
#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "platform/TextLines.h"
#include "platform/UiServices.h"
#include "util/TextFiles.h"
#include "util/Tokens.h"

namespace traxel {

namespace {

// The largest file ImportFile asks for, 1 GiB.
constexpr uint64_t kMaxImportFileSize = uint64_t(1) << 30;

// Values keep their column positions: every piece counts, also a last
// empty one.
std::vector<std::string> SplitValues(const std::string& line, const std::string& sep) {
    return SplitPieces(line, sep, true);
}

std::string InputLine(std::string line) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The encoding is decided for each line on its own. Plain ASCII is valid UTF-8 and passes
    // unchanged.
    return IsValidUtf8(line) ? line : Cp1252ToUtf8(line);
}

// The column names of the first line after the map's renaming; an empty
// name where the column has no field of the dataset.
std::vector<std::string> ImportColumns(const std::string& first, const std::string& sep, TDataSet& dataSet,
                                       const std::string& map, bool& anyCounts) {
    std::vector<std::string> columns = SplitValues(first, sep);
    if (!map.empty()) {
        // Here the map works by position: its first item names the first column, whatever the
        // heading says. With three columns and the map "X,Y" the third gets an empty name and is
        // skipped.
        std::vector<std::string> items = SplitValues(map, DetectSeparator(map));
        for (size_t i = 0; i < columns.size(); ++i) columns[i] = i < items.size() ? items[i] : "";
    }
    anyCounts = false;
    for (std::string& c : columns) {
        // Only the target after "->" counts, because the column's place already tells where the
        // value comes from.
        size_t arrow = c.find("->");
        if (arrow != std::string::npos) c = c.substr(arrow + 2);
        // An unknown column is emptied, not removed, so the later columns still line up with their
        // values.
        if (c.empty() || !dataSet.FindField(c))
            c.clear();
        else
            anyCounts = true;
    }
    return columns;
}

}  // namespace

int ImportLines(const std::vector<std::string>& lines, TDataSet& dataSet, const std::string& map, bool post) {
    if (!dataSet.Active() || !dataSet.CanModify() || lines.empty()) return 0;
    const std::string first = InputLine(lines[0]);
    // The separator found in the heading line holds for all lines; a comma inside a value does no
    // harm when the heading uses tabs.
    const std::string sep = DetectSeparator(first);
    bool anyCounts = false;
    const std::vector<std::string> columns = ImportColumns(first, sep, dataSet, map, anyCounts);
    // With no usable column each line would only add a blank record.
    if (!anyCounts) return 0;
    int count = 0;
    for (size_t n = 1; n < lines.size(); ++n) {
        const std::string line = InputLine(lines[n]);
        if (line.empty()) continue;
        try {
            // Without a new record the values would land in the current one.
            if (!DataSetCommand(dataSet, "new", false)) {
                DBLog().Add(line);
                continue;
            }
            std::vector<std::string> values = SplitValues(line, sep);
            // The shorter side decides: a short line leaves its last fields unset, and extra
            // values are ignored. A value that does not fit its field is passed over, and the
            // record goes on.
            for (size_t c = 0; c < columns.size() && c < values.size(); ++c)
                if (!columns[c].empty()) SetFieldText(dataSet, columns[c], Variant(values[c]));
            // Without posting, the import ends at the first record it could start and leaves it
            // open for the caller to finish.
            if (!post) return 1;
            if (DataSetCommand(dataSet, "post", false)) {
                ++count;
            } else {
                // The refused record must be given up before the next line can start its own.
                DataSetCommand(dataSet, "cancel", false);
                DBLog().Add(line);
            }
        } catch (const Exception&) {
            try {
                dataSet.Cancel();
            } catch (const Exception&) {
            }
        }
    }
    return count;
}

int ImportFile(const std::string& path, TDataSet& dataSet, const std::string& map, bool post) {
    return ImportLines(SplitLines(ReadTextFile(path, kMaxImportFileSize)), dataSet, map, post);
}

int CopyToClipboard(TDataSet& dataSet, const std::string& map, int count) {
    std::vector<std::string> lines;
    int records = ExportText(dataSet, lines, map, true, count, "\t");
    std::string text;
    // The heading and the tab separator give the text the layout that PasteFromClipboard reads
    // back.
    for (const std::string& line : lines) text += line + "\r\n";
    Ui().SetClipboardText(text);
    return records;
}

int PasteFromClipboard(TDataSet& dataSet, const std::string& map, bool post) {
    return ImportLines(SplitLines(Ui().ClipboardText()), dataSet, map, post);
}

int CopyCurrentRecord(TDataSet& source, TDataSet& target, const std::string& map) {
    if (!source.Active() || !target.Active()) return 0;
    std::vector<std::string> entries;
    SplitFieldMap(source, entries, map);
    // Values are read before the new record starts: source and target may
    // be the same dataset.
    std::vector<Variant> values;
    for (const std::string& e : entries) {
        TField* f = source.FindField(EntrySourceField(e));
        // An entry without a source field still adds a placeholder, because values and entries are
        // matched by index below.
        values.push_back(f ? f->Value() : Variant());
    }
    if (!DataSetCommand(target, "app", false)) return 0;
    int set = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        CopyEntry entry = ParseCopyEntry(entries[i]);
        TField* dst = target.FindField(entry.Target);
        // Auto-increment fields are left out so that the new record gets its own number, which
        // matters most when a record is duplicated.
        if (!dst || dst->ReadOnly || dst->DataType() == TFieldType::ftAutoInc) continue;
        try {
            // A constant wins over a copied value for the same field: with "*,QTY=5" the plain QTY
            // entry is also set to 5.
            std::string constant = CopyEntryValue(entries, dst->FieldName());
            dst->SetValue(constant.empty() ? values[i] : Variant(constant));
            ++set;
        } catch (const Exception&) {
        }
    }
    return set;
}

// Source and target are the same dataset here, which works because the copy reads all values
// before it appends.
int DuplicateRecord(TDataSet& dataSet, const std::string& map) { return CopyCurrentRecord(dataSet, dataSet, map); }

}  // namespace traxel
