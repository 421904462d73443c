// The normalisation of a definition after reading, the same for all levels.
#include <algorithm>

#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/table/TsrHeaderReader.h"
#include "tsr/table/TsrNames.h"

namespace traxel {

namespace {

constexpr int kStringPrecisionBase = 77;

// Reduces data/Orders.dat to Orders, accepting either slash. The size test keeps a file called
// just .dat from ending up with an empty name.
std::string OwnTableName(const std::string& fileName) {
    std::string name = fileName;
    size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    if (name.size() > 4 && TsrSameName(name.substr(name.size() - 4), ".dat")) name.resize(name.size() - 4);
    return name;
}

// Reverses StringValueSize: a value of 256 bytes holds 255 characters, one of 258 bytes holds 256.
int StringChars(const TColumnDefinition& c) {
    int v = c.ValueSize();
    return v <= 256 ? v - 1 : v - 2;
}

// A name equal to an earlier one becomes name_2, name_3, ..., shortened so
// that the result stays within the name length.
void MakeNamesUnique(TTableDefinition& cols) {
    // Comparing with earlier columns alone lets the first of several equal names stay. A made-up
    // name may meet a later column, which is then renamed in its turn: Name, Name, Name_2 become
    // Name, Name_2, Name_2_2.
    for (size_t i = 0; i < cols.size(); ++i) {
        auto clashes = [&](const std::string& name) {
            for (size_t j = 0; j < i; ++j)
                if (TsrSameName(cols[j].Name, name)) return true;
            return false;
        };
        if (!clashes(cols[i].Name)) continue;
        for (int n = 2;; ++n) {
            std::string suffix = "_" + std::to_string(n);
            std::string candidate = CutToChars(cols[i].Name, kTsrMaxNameLength - suffix.size()) + suffix;
            if (!clashes(candidate)) {
                cols[i].Name = candidate;
                break;
            }
        }
    }
}

}  // namespace

// Offsets are running sums of the slot sizes, so slots of 5, 9 and 4 bytes start at 0, 5 and 14.
// Call it again after columns are removed or resized. With several AutoInc columns, AutoIncColumn
// is the first.
void ComputeColumnLayout(TTsrTableHeader& h) {
    int offset = 0;
    h.HasMemo = h.HasAutoInc = h.HasBlobFile = false;
    h.AutoIncColumn = -1;
    for (size_t i = 0; i < h.Columns.size(); ++i) {
        auto& c = h.Columns[i];
        c.Offset = offset;
        offset += c.SlotSize;
        if (c.TypeCode == tsrcode::Memo) h.HasMemo = true;
        if (c.TypeCode == tsrcode::Blob || c.TypeCode == tsrcode::WideMemo) h.HasBlobFile = true;
        if (c.TypeCode == tsrcode::AutoInc && !h.HasAutoInc) {
            h.HasAutoInc = true;
            h.AutoIncColumn = int(i);
        }
    }
}

void NormalizeDefinition(TTsrTableHeader& h, const std::string& fileName) {
    auto& cols = h.Columns;
    // Dropped columns take no room in the record, so this has to precede the layout. The remaining
    // ones keep their StoredNumber, by which ReadClassicHeader still finds them.
    std::erase_if(cols, [](const TColumnDefinition& c) {
        return c.TypeCode == tsrcode::Unused14 || c.TypeCode == tsrcode::Unused15;
    });
    if (cols.empty()) throw ETsrEngine(tsr_reason::UnknownTableVersion, fileName);
    for (size_t i = 0; i < cols.size(); ++i) {
        auto& c = cols[i];
        if (c.TypeCode == tsrcode::Memo && c.SlotSize != 4) throw ETsrEngine(tsr_reason::OldTableVersion, fileName);
        if ((c.TypeCode == tsrcode::Link || c.TypeCode == tsrcode::Relation) && c.RefTable == "@")
            c.RefTable = OwnTableName(fileName);
        if (c.Name.empty()) c.Name = "Column" + std::to_string(i + 1);
        // Replacing spaces can make two names equal (A B and A_B), so MakeNamesUnique has to run
        // after this loop.
        if (h.TableLevel <= 3 && (c.Precision != 0 || c.TypeCode == tsrcode::Relation))
            std::replace(c.Name.begin(), c.Name.end(), ' ', '_');
        if (c.TypeCode == tsrcode::String) {
            int size = StringChars(c);
            int limit = kStringPrecisionBase - c.LayoutByte - int(CharCount(c.Name));
            // A precision that merely repeats the string's length is cut to the limit. With
            // LayoutByte 10 and a name of 8 characters the limit is 77 - 10 - 8 = 59, so a
            // 100-character string with precision 100 gets 59. A negative limit leaves the
            // precision alone.
            if (c.Precision == size && size > limit && limit >= 0) c.Precision = uint16_t(limit);
        }
    }
    MakeNamesUnique(cols);
    ComputeColumnLayout(h);
    // A slot outside the record would make every read of that column leave
    // the record buffer: such a header is damaged.
    for (const auto& c : cols)
        if (c.SlotSize < 0 || c.Offset + c.SlotSize > h.RecordSize)
            throw ETsrEngine(tsr_reason::UnknownTableVersion, fileName);
}

}  // namespace traxel
