/*
 * Lays records out as blocks of labels and values, either into a list of lines or onto the
 * printer. PrintRecords lets RecordsAsText fill the list and hands it to PrintLines with the same
 * width, so the wrapping suits the printed line. Values are cut by characters, not bytes, of their
 * UTF-8 text.
 */
#include "datautil/ExportSupport.h"
#include "datautil/Exports.h"
#include "datautil/FieldValues.h"
#include "platform/CodePage.h"
#include "platform/TextLines.h"
#include "platform/TextTrim.h"
#include "util/Printing.h"
#include "util/TextFiles.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

constexpr size_t kLabelWidth = 12;
constexpr size_t kValueIndent = kLabelWidth + 2;  // label and ": "
constexpr int kPrintWidth = 90;
constexpr int kPrintIndent = 8;

// The first `chars` characters of a UTF-8 text, and the rest.
std::pair<std::string, std::string> CutAtChars(const std::string& text, size_t chars) {
    // pos moves by whole code points, so no character is split: Käse cut at 2 gives Kä, which is
    // three bytes, and se.
    size_t pos = 0;
    for (size_t n = 0; n < chars && pos < text.size(); ++n) NextCodePoint(text, pos);
    return {text.substr(0, pos), text.substr(pos)};
}

// The value's lines, each cut into pieces of at most `width` characters.
std::vector<std::string> ValuePieces(const std::string& value, size_t width) {
    std::vector<std::string> pieces;
    for (std::string line : SplitLines(value)) {
        while (width > 0 && Utf8Length(line) > width) {
            auto [head, rest] = CutAtChars(line, width);
            pieces.push_back(head);
            line = rest;
        }
        pieces.push_back(line);
    }
    // RecordsAsText reads pieces[0] unchecked, so there must be at least one piece even for an
    // empty value.
    if (pieces.empty()) pieces.push_back("");
    return pieces;
}

}  // namespace

int RecordsAsText(TDataSet& dataSet, std::vector<std::string>& lines, const std::string& map, int width, int count) {
    lines.clear();
    if (!dataSet.Active() || dataSet.IsEmpty()) return 0;
    const std::vector<ExportColumn> columns = ExportColumns(dataSet, map);
    // A width of 90 leaves 76 characters for values; a width of 14 or less gives 0, which switches
    // off the cutting in ValuePieces.
    const size_t pieceWidth = width > int(kValueIndent) ? size_t(width) - kValueIndent : 0;
    const std::string rule(size_t(std::max(width, 0)), '-');
    const bool single = count == 1;
    ControlsDisabled off(dataSet);
    int records = ForEachRecord(dataSet, count, [&] {
        if (!single) lines.push_back(rule);
        for (const ExportColumn& c : columns) {
            std::vector<std::string> pieces = ValuePieces(TrimSpaceTabLineEnds(FieldDisplayText(dataSet, c.Field)), pieceWidth);
            lines.push_back(PadRight(c.Heading, kLabelWidth) + ": " + pieces[0]);
            for (size_t i = 1; i < pieces.size(); ++i) lines.push_back(std::string(kValueIndent, ' ') + pieces[i]);
        }
        return true;
    });
    // Closes the last block, so 2 records come with 3 rules.
    if (!single) lines.push_back(rule);
    return records;
}

bool PrintRecords(TDataSet& dataSet, const std::string& map, const std::string& title) {
    std::vector<std::string> lines;
    if (RecordsAsText(dataSet, lines, map, kPrintWidth, 0) == 0) return false;
    return PrintLines(lines, title + " (#d, #t  Page: #p)", "C", kPrintWidth, kPrintIndent);
}

}  // namespace traxel
