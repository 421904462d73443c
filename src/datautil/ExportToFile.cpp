#include "datautil/ExportSupport.h"
#include "datautil/Exports.h"
#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "util/Paths.h"
#include "util/TextLists.h"

namespace traxel {

namespace {

// Lines written in Windows-1252; characters the file's set cannot hold are
// kept as numeric character references where the format has them.
void SaveLines(std::vector<std::string> lines, const std::string& path, bool references, bool latin1) {
    if (references)
        for (std::string& line : lines) line = WithCharacterReferences(line, latin1);
    SaveLinesToFile(lines, path);
}

}  // namespace

int ExportToFile(TDataSet& dataSet, const std::string& fileName, const std::string& map, int count,
                 const std::string& separator) {
    if (!dataSet.Active()) return 0;
    const std::string ext = AnsiLowerCase(ExtractFileExt(fileName));
    const std::string path = ResolvePath(fileName);
    if (ext == ".xls") return ExportXls(dataSet, path, map, count);
    std::vector<std::string> lines;
    int written;
    if (ext == ".htm") {
        written = ExportHtmlDocument(dataSet, lines, fileName, map, count);
        // The document names no character set, and parsers differ in what
        // they then assume (Latin-1 or Windows-1252): only references for
        // everything outside Latin-1 ("€" included) read the same in all.
        SaveLines(std::move(lines), path, true, true);
    } else if (ext == ".xml") {
        written = ExportXml(dataSet, lines, map, count);
        SaveLines(std::move(lines), path, true, true);
    } else {
        std::string sep = separator.empty() ? (ext == ".csv" ? ";" : "\t") : separator;
        written = ExportText(dataSet, lines, map, true, count, sep);
        SaveLines(std::move(lines), path, false, false);
    }
    return written;
}

}  // namespace traxel
