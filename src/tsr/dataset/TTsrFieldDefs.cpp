/*
 * Turns the columns of an opened table's header into field definitions that can be looked up by
 * name. Assign walks the header in column order and lets FieldDefSizes work out each size and
 * precision, so entry i describes column i until the list is edited.
 */
#include "tsr/dataset/TTsrFieldDefs.h"

#include "platform/CodePage.h"

namespace traxel {

namespace {

constexpr int kEnumFieldSize = 20;
constexpr int kLinkFieldSize = 255;
constexpr int kRelationFieldSize = 8192;
constexpr int kGuidFieldSize = 38;

std::string JoinComma(const std::vector<std::string>& items) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += items[i];
    }
    return out;
}

}  // namespace

int TTsrFieldDefs::IndexOf(const std::string& name) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (SameText(items_[i].Name, name)) return int(i);
    return -1;
}

// Both outputs are reset first, so a type without a case reports 0 for each.
void FieldDefSizes(const TColumnDefinition& c, int& size, int& precision) {
    size = 0;
    precision = 0;
    switch (c.DataType()) {
        // The length prefix is taken off: a value size of 21 gives 20, 256 gives 255, and 258,
        // with its two-byte prefix, gives 256.
        case TTsrDataType::dtString: size = c.ValueSize() - (c.ValueSize() > 256 ? 2 : 1); break;
        case TTsrDataType::dtWideString: size = (c.ValueSize() - 2) / 2; break;
        case TTsrDataType::dtFloat:
        case TTsrDataType::dtTime: precision = c.Precision; break;
        case TTsrDataType::dtEnum: size = kEnumFieldSize; break;
        case TTsrDataType::dtLink: size = kLinkFieldSize; break;
        case TTsrDataType::dtRelation: size = kRelationFieldSize; break;
        case TTsrDataType::dtGuid: size = kGuidFieldSize; break;
        default: break;
    }
}

void TTsrFieldDefs::Assign(const TTsrTableHeader& header) {
    items_.clear();
    // Belongs to the table, not to a column, so it is fetched once before the loop.
    const std::string indication = header.AutoIncIndication();
    for (size_t i = 0; i < header.Columns.size(); ++i) {
        const TColumnDefinition& c = header.Columns[i];
        // This reference holds only until the next Add, which may move the vector's storage.
        TTsrFieldDef& d = Add();
        d.Name = c.Name;
        d.DataTypeTsr = c.DataType();
        d.TypeCode = c.TypeCode;
        d.Required = c.Required();
        d.CalcExpression = c.CalcText;
        FieldDefSizes(c, d.Size, d.Precision);
        switch (d.DataTypeTsr) {
            case TTsrDataType::dtEnum: d.Specification = JoinComma(c.EnumValues); break;
            case TTsrDataType::dtAutoInc: d.Specification = indication; break;
            case TTsrDataType::dtLink:
            case TTsrDataType::dtRelation: d.Specification = c.RefTable; break;
            default: break;
        }
        d.ColumnNumber = int(i) + 1;
        d.Offset = c.Offset;
        d.SlotSize = c.SlotSize;
        d.Flags = c.Flags;
    }
}

}  // namespace traxel
