/*
 * Describes the structure of a dataset as text, one line per field in position order. Both
 * exported functions read only what the fields declare (name, type, size, precision, required),
 * clear the caller's list, and return the field count. They take type names from one shared
 * helper, so the wording agrees between the plain list and the document.
 */
#include "datautil/Exports.h"
#include "platform/CodePage.h"
#include "platform/TDataSet.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

// "ftString" -> "String".
std::string TypeName(TFieldType t) { return std::string(FieldTypeName(t)).substr(2); }

// The SQL type of a field: each later test that matches replaces the
// earlier result ("datetime" ends as TIMESTAMP although it holds "date").
std::string SqlType(const TField& f) {
    // Without its "ft" and in lower case, ftAutoInc reads "autoinc", which matches "auto" but not
    // "int".
    const std::string name = AnsiLowerCase(TypeName(f.DataType()));
    auto has = [&](const char* part) { return name.find(part) != std::string::npos; };
    // The fallback for a type no test below matches: a string field of size 30 stays CHAR(30).
    std::string type = "CHAR(" + std::to_string(f.Size()) + ")";
    if (has("int")) type = "INTEGER";
    if (has("auto")) type = "AUTOINC";
    if (has("float")) type = "DOUBLE " + std::to_string(f.Precision());
    if (has("curr")) type = "DOUBLE 2";
    if (has("bcd")) type = "DOUBLE 2";
    if (has("bool")) type = "BOOLEAN";
    if (has("time")) type = "TIME";
    if (has("date")) type = "DATE";
    if (has("datetime")) type = "TIMESTAMP";
    if (has("memo")) type = "LONGVARCHAR";
    if (has("blob")) type = "LONGVARBINARY";
    return type;
}

}  // namespace

int FieldDefinitionLines(TDataSet& dataSet, std::vector<std::string>& lines, bool sqlForm) {
    lines.clear();
    const int n = dataSet.FieldCount();
    for (int i = 0; i < n; ++i) {
        const TField& f = dataSet.Fields(i);
        if (sqlForm) {
            std::string line = f.FieldName() + "  " + SqlType(f);
            if (f.Required) line += " NOT NULL";
            // No comma follows the last field, so the lines fit between the parentheses of a table
            // definition as they are.
            if (i + 1 < n) line += ",";
            lines.push_back(line);
        } else {
            // Positions count from 1 although Fields counts from 0. A required string field NAME
            // of size 30 and precision 0 in first place gives "1;NAME;String;30.0;-1".
            lines.push_back(std::to_string(i + 1) + ";" + f.FieldName() + ";" + TypeName(f.DataType()) + ";" +
                            std::to_string(f.Size()) + "." + std::to_string(f.Precision()) + ";" +
                            (f.Required ? "-1" : "0"));
        }
    }
    return n;
}

int FieldDefinitionDocument(TDataSet& dataSet, std::vector<std::string>& lines) {
    lines.clear();
    lines.push_back("Tabelle");
    lines.push_back("");
    lines.push_back(PadRight("Nr", 6) + PadRight("Name", 20) + PadRight("Typ", 20) + PadRight("Size", 20) + "Null");
    lines.push_back(std::string(70, '-'));
    const int n = dataSet.FieldCount();
    for (int i = 0; i < n; ++i) {
        const TField& f = dataSet.Fields(i);
        const std::string type = TypeName(f.DataType());
        // A type without a size shows its first letter instead, and a precision follows that too:
        // size 0 and precision 2 on a Float field give "F.2".
        std::string size = f.Size() == 0 ? type.substr(0, 1) : std::to_string(f.Size());
        if (f.Precision() > 0) size += "." + std::to_string(f.Precision());
        // The last column tells whether null is allowed, so it is the reverse of Required.
        lines.push_back(PadRight(std::to_string(i + 1), 6) + PadRight(f.FieldName(), 20) + PadRight(type, 20) +
                        PadRight(size, 20) + (f.Required ? "no" : "yes"));
    }
    return n;
}

}  // namespace traxel
