#pragma once
// The field-map grammar shared by the table copy, the exports and the
// imports. A map is a separated list of entries:
//   Name            copy source field Name into target field Name
//   Src->Dst        copy source field Src into target field Dst
//   Name=Value      set target field Name to the text Value
//   Src->Dst=Value  set target field Dst to the text Value
//   *               every field of the source
//   -Name           leave Name out (the comparison keeps letter case)
// Spaces belong to the names; nothing is trimmed.
#include <string>
#include <vector>

namespace traxel {

class TDataSet;

// The names of all fields of an open dataset, in field order.
void AllFieldNames(TDataSet& dataSet, std::vector<std::string>& list);
// The same names joined with ";". A name holding a control character, a
// blank or a ";" is wrapped in blanks with every blank inside doubled, so
// the joined text stays splittable and such a name matches no target field.
std::string FieldNamesText(TDataSet& dataSet);
// Fills list (cleared first) with the copy entries the map describes. The
// dataset must be open when the map is empty or holds "*".
void SplitFieldMap(TDataSet& dataSet, std::vector<std::string>& list, const std::string& map);
// The entries of SplitFieldMap joined with ",".
std::string FieldListText(TDataSet& dataSet, const std::string& map);

// One entry taken apart.
struct CopyEntry {
    std::string Name;      // the part before the first "=" (the whole entry without "=")
    std::string Value;     // the part after the first "="
    bool HasValue = false;  // the entry holds a "="
    std::string Source;    // Name before the first "->" (all of Name without "->")
    std::string Target;    // Name after the first "->" (all of Name without "->")
};
CopyEntry ParseCopyEntry(const std::string& entry);

// The constant of the first entry whose name part equals name (letter case
// ignored) and that holds a "="; empty when there is none.
std::string CopyEntryValue(const std::vector<std::string>& entries, const std::string& name);

// The pieces between the separators, empty ones included. A final
// separator only ends the last piece unless keepLastEmpty (values of a line
// keep their positions; entries of a map do not need a trailing empty one).
std::vector<std::string> SplitPieces(const std::string& text, const std::string& sep, bool keepLastEmpty);

// For the exports: the field an entry reads (the part before "->") and the
// heading of its column (the part after "->", or the whole entry).
std::string EntrySourceField(const std::string& entry);
std::string EntryHeading(const std::string& entry);

}  // namespace traxel
