#include <cmath>

#include "datautil/ExportSupport.h"
#include "datautil/Exports.h"
#include "datautil/FieldValues.h"
#include "platform/ByteIO.h"
#include "platform/CodePage.h"
#include "platform/OsFile.h"

namespace traxel {

namespace {

// Native worksheet records: a 16-bit type and a 16-bit length of the data
// that follows, all little-endian.
constexpr uint16_t kRecordFileStart = 0x0809;
constexpr uint16_t kRecordTextCell = 0x0204;
constexpr uint16_t kRecordNumberCell = 0x0203;
constexpr uint16_t kRecordFileEnd = 0x000A;
// The code page of the texts; a reader assumes plain ASCII without it and
// refuses the first umlaut.
constexpr uint16_t kRecordCodePage = 0x0042;
constexpr uint16_t kCodePageLength = 2;
constexpr uint16_t kCodePageWindows1252 = 1252;
constexpr uint16_t kFileStartLength = 8;
constexpr uint16_t kSheetKindWorksheet = 0x0010;
constexpr uint16_t kCellHeaderLength = 6;  // row, column, format index
constexpr uint16_t kTextCellFixedLength = kCellHeaderLength + 2;  // + text length
constexpr uint16_t kNumberCellLength = kCellHeaderLength + 8;     // + IEEE double
constexpr uint16_t kFormatIndex = 0;
// Rows, columns and text lengths are 16-bit: a text is cut so that its
// record length still fits, and the export stops at the last row a sheet
// can address rather than wrapping onto row 0.
constexpr size_t kMaxTextBytes = 0xFFFF - kTextCellFixedLength;
constexpr int kMaxRow = 0xFFFF;

class XlsWriter {
public:
    XlsWriter() {
        Header(kRecordFileStart, kFileStartLength);
        out_.U16(0);  // version
        out_.U16(kSheetKindWorksheet);
        out_.U16(0);  // build
        out_.U16(0);  // year
        Header(kRecordCodePage, kCodePageLength);
        out_.U16(kCodePageWindows1252);
    }
    void Text(int row, int col, const std::string& utf8) {
        // Cells keep line feeds only.
        std::string text = Utf8ToCp1252(ReplaceEvery(utf8, "\r\n", "\n"));
        if (text.size() > kMaxTextBytes) text.resize(kMaxTextBytes);
        Header(kRecordTextCell, uint16_t(kTextCellFixedLength + text.size()));
        Cell(row, col);
        out_.U16(uint16_t(text.size()));
        out_.WriteString(text);
    }
    void Number(int row, int col, double value) {
        Header(kRecordNumberCell, kNumberCellLength);
        Cell(row, col);
        out_.Double(value);
    }
    Bytes Finish() {
        Header(kRecordFileEnd, 0);
        return out_.Take();
    }

private:
    void Header(uint16_t type, uint16_t length) {
        out_.U16(type);
        out_.U16(length);
    }
    void Cell(int row, int col) {
        out_.U16(uint16_t(row));
        out_.U16(uint16_t(col));
        out_.U16(kFormatIndex);
    }
    ByteWriter out_;
};

double ValueAsDouble(TDataSet& dataSet, const std::string& field) {
    Variant v;
    FieldValueOrZero(dataSet, field, v);
    try {
        return v.AsFloat();
    } catch (const Exception&) {
        return 0;
    }
}

bool IsBinaryField(TDataSet& dataSet, const std::string& field) {
    TField* f = dataSet.FindField(field);
    return f && IsBinaryType(f->DataType());
}

void WriteValue(XlsWriter& xls, TDataSet& dataSet, int row, int col, const std::string& field) {
    // Currency and BCD values keep their cents; whole numbers for the
    // integer types; floats in full; everything else as text.
    if (FieldIsType(dataSet, field, "c"))
        xls.Number(row, col, ValueAsDouble(dataSet, field));
    else if (FieldIsType(dataSet, field, "i"))
        xls.Number(row, col, std::trunc(ValueAsDouble(dataSet, field)));
    else if (FieldIsType(dataSet, field, "f"))
        xls.Number(row, col, ValueAsDouble(dataSet, field));
    else if (IsBinaryField(dataSet, field))
        xls.Text(row, col, FieldDisplayText(dataSet, field));  // "0x" + hexadecimal
    else
        xls.Text(row, col, FieldText(dataSet, field));
}

}  // namespace

int ExportXls(TDataSet& dataSet, const std::string& fileName, const std::string& map, int count) {
    if (!dataSet.Active()) return 0;
    const std::vector<ExportColumn> columns = ExportColumns(dataSet, map);
    const int columnCount = std::min<int>(int(columns.size()), 0x10000);
    ControlsDisabled off(dataSet);
    XlsWriter xls;
    for (int c = 0; c < columnCount; ++c) xls.Text(0, c, columns[size_t(c)].Heading);
    int row = 0;
    ForEachRecord(dataSet, count, [&] {
        if (row >= kMaxRow) return false;
        ++row;
        for (int c = 0; c < columnCount; ++c) WriteValue(xls, dataSet, row, c, columns[size_t(c)].Field);
        return true;
    });
    Bytes bytes = xls.Finish();
    OsFile file(fileName, OpenMode::Create);
    file.WriteAt(0, bytes.data(), bytes.size());
    file.Close();
    return row;
}

}  // namespace traxel
