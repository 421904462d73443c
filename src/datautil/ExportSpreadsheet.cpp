// The spreadsheet export: a workbook written with libxlsxwriter and opened
// with the desktop's default program (there is no automation server to
// drive on this platform, so the same result is built as a file).
#include <xlsxwriter.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "datautil/ExportSupport.h"
#include "datautil/Exports.h"
#include "datautil/FieldMap.h"
#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

constexpr const char* kWaitCaption = "Export to Excel";
constexpr const char* kSheetName = "Table";
constexpr const char* kFontName = "Arial";
constexpr double kFontSize = 10;
constexpr const char* kDateFormat = "mm-dd-yyyy";
constexpr int kMaxColumnWidth = 50;
constexpr int kStepRows = 100;            // progress and cancel every 100 rows
constexpr size_t kMaxCellChars = 32767;   // the workbook format's limit of a text cell

struct WorkbookCloser {
    void operator()(lxw_workbook* wb) const {
        if (wb) workbook_close(wb);
    }
};

struct Column {
    TField* field;
    std::string heading;
};

struct Formats {
    lxw_format* text;
    lxw_format* date;
    lxw_format* heading;
    lxw_format* headingRight;
};

lxw_format* NewFormat(lxw_workbook* wb) {
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, kFontName);
    format_set_font_size(f, kFontSize);
    return f;
}

Formats MakeFormats(lxw_workbook* wb) {
    Formats f{NewFormat(wb), NewFormat(wb), NewFormat(wb), NewFormat(wb)};
    format_set_num_format(f.date, kDateFormat);
    format_set_bold(f.heading);
    format_set_bold(f.headingRight);
    format_set_align(f.headingRight, LXW_ALIGN_RIGHT);
    return f;
}

// Visible fields of the map's entries; a missing or invisible field takes
// no column.
std::vector<Column> SheetColumns(TDataSet& dataSet, const std::string& map) {
    std::vector<std::string> entries;
    SplitFieldMap(dataSet, entries, map);
    std::vector<Column> columns;
    for (const std::string& e : entries) {
        TField* f = dataSet.FindField(EntrySourceField(e));
        if (!f || !f->Visible) continue;
        bool captioned = e.find("->") != std::string::npos;
        columns.push_back({f, captioned ? EntryHeading(e) : f->DisplayName()});
    }
    return columns;
}

std::string CellText(const std::string& text) {
    if (Utf8Length(text) <= kMaxCellChars) return text;
    size_t pos = 0;
    for (size_t n = 0; n < kMaxCellChars; ++n) NextCodePoint(text, pos);
    return text.substr(0, pos);
}

void WriteHeading(lxw_worksheet* ws, const Formats& fmt, lxw_col_t col, const Column& c) {
    TFieldType t = c.field->DataType();
    bool right = t == TFieldType::ftFloat || t == TFieldType::ftDate || t == TFieldType::ftDateTime;
    worksheet_write_string(ws, 0, col, CellText(c.heading).c_str(), right ? fmt.headingRight : fmt.heading);
    double width = std::min(c.field->DisplayWidth() + 2, kMaxColumnWidth);
    worksheet_set_column(ws, col, col, width, fmt.text);
}

void WriteCell(lxw_worksheet* ws, const Formats& fmt, lxw_row_t row, lxw_col_t col, TField& f) {
    const TFieldType t = f.DataType();
    const Variant v = f.Value();
    if (t == TFieldType::ftDate || t == TFieldType::ftDateTime) {
        // The sheet counts days from the same day as the framework. An empty
        // date gets the plain number 0: in the date format it would show as
        // a day that nobody entered.
        if (v.IsClear())
            worksheet_write_number(ws, row, col, 0.0, fmt.text);
        else
            worksheet_write_number(ws, row, col, v.AsDateTime(), fmt.date);
        return;
    }
    // BLOBs stay empty; so do the other binary types, whose raw bytes are no text.
    if (IsBinaryType(t) || v.IsClear()) return;
    if (IsStringType(t) || IsMemoType(t)) {
        worksheet_write_string(ws, row, col, CellText(v.AsString()).c_str(), fmt.text);
    } else if (t == TFieldType::ftBoolean) {
        worksheet_write_boolean(ws, row, col, v.AsBoolean() ? 1 : 0, fmt.text);
    } else if (IsIntegerType(t) || IsFloatType(t)) {
        worksheet_write_number(ws, row, col, v.AsFloat(), fmt.text);
    } else {
        worksheet_write_string(ws, row, col, CellText(f.AsString()).c_str(), fmt.text);
    }
}

std::string NewWorkbookPath() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "Table-XXXXXX.xlsx").string();
    int fd = ::mkstemps(tmpl.data(), 5);
    if (fd < 0) throw EInOutError("Cannot create a file in the temporary folder", errno);
    ::close(fd);
    return tmpl;
}

// Puts the dataset back where it was and ends the wait window, however the
// export ends.
class ExportSession {
public:
    ExportSession(TDataSet& ds, int maximum) : ds_(ds), bookmark_(ds.GetBookmark()) {
        Ui().BeginWait(kWaitCaption, maximum);
        ds_.DisableControls();
    }
    ~ExportSession() {
        Ui().EndWait();
        try {
            if (bookmark_.empty() || !ds_.BookmarkValid(bookmark_))
                ds_.First();
            else
                ds_.GotoBookmark(bookmark_);
        } catch (const Exception&) {
        }
        ds_.EnableControls();
    }

private:
    TDataSet& ds_;
    std::string bookmark_;
};

}  // namespace

int ExportToSpreadsheet(TDataSet& dataSet, const std::string& map, const std::string& fileName) {
    if (!dataSet.Active()) return 0;
    const std::vector<Column> columns = SheetColumns(dataSet, map);
    const std::string target = fileName.empty() ? NewWorkbookPath() : fileName;
    // The library writes the file itself; it goes to a scratch name first
    // and is then copied to the target through the platform's file layer.
    const std::string scratch = target + ".part";
    int rows = 0;
    {
        ExportSession session(dataSet, dataSet.RecordCount());
        std::unique_ptr<lxw_workbook, WorkbookCloser> wb(workbook_new(scratch.c_str()));
        if (!wb) throw EInOutError("Cannot create the workbook " + scratch, EIO);
        lxw_worksheet* ws = workbook_add_worksheet(wb.get(), kSheetName);
        const Formats fmt = MakeFormats(wb.get());
        for (size_t c = 0; c < columns.size(); ++c) WriteHeading(ws, fmt, lxw_col_t(c), columns[c]);
        dataSet.First();
        while (!dataSet.IsEmpty()) {
            ++rows;
            for (size_t c = 0; c < columns.size(); ++c) WriteCell(ws, fmt, lxw_row_t(rows), lxw_col_t(c), *columns[c].field);
            dataSet.Next();
            bool atEnd = dataSet.Eof();
            if (rows % kStepRows == 0 || atEnd) {
                Ui().ProcessMessages();
                if (!Ui().StepWait(rows)) break;  // cancelled: keep what is written
            }
            if (atEnd) break;
        }
        lxw_error err = workbook_close(wb.release());
        if (err != LXW_NO_ERROR) {
            RemoveFile(scratch);
            throw EInOutError(std::string("Cannot write the workbook: ") + lxw_strerror(err), EIO);
        }
    }
    try {
        CopyFileBytes(scratch, target);
    } catch (...) {
        RemoveFile(scratch);
        throw;
    }
    RemoveFile(scratch);
    Ui().ShellOpen(target);
    return rows;
}

}  // namespace traxel
