// Fuzz target: the filter language of dataset Filter texts. The input is
// parsed as a filter and, when it parses, evaluated against every record of
// a small in-memory table with text, number, date, boolean and empty values,
// with and without case-insensitive comparison. A parse must end in a
// filter or an EDatabaseError; evaluation in true, false or an error.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/TClientDataSet.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/FilterExpression.h"

using namespace traxel;

namespace {
std::unique_ptr<TClientDataSet> MakeTable() {
    auto t = std::make_unique<TClientDataSet>();
    t->FieldDefs().Add("Name", TFieldType::ftString, 20);
    t->FieldDefs().Add("Nr", TFieldType::ftInteger);
    t->FieldDefs().Add("Betrag", TFieldType::ftFloat);
    t->FieldDefs().Add("Datum", TFieldType::ftDate);
    t->FieldDefs().Add("Aktiv", TFieldType::ftBoolean);
    t->CreateDataSet();
    const char* names[] = {"Müller", "", "a%b_c'd"};
    for (int i = 0; i < 3; ++i) {
        t->Append();
        if (names[i][0]) t->FieldByName("Name").SetAsString(names[i]);
        if (i != 1) t->FieldByName("Nr").SetValue(Variant(i * 7 - 3));
        t->FieldByName("Betrag").SetValue(Variant(12.5 * i));
        if (i != 2) t->FieldByName("Datum").SetValue(Variant::FromDateTime(EncodeDate(2020, 2, 29 - i)));
        t->FieldByName("Aktiv").SetValue(Variant(i % 2 == 0));
        t->Post();
    }
    return t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<TClientDataSet> table = MakeTable();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<FilterExpression> filter;
    try {
        filter = FilterExpression::Parse(text);
    } catch (const Exception&) {
        return 0;  // not a filter: the error is the answer
    }
    for (unsigned options : {0u, unsigned(foCaseInsensitive), unsigned(foNoPartialCompare)}) {
        for (table->First(); !table->Eof(); table->Next()) {
            try {
                (void)filter->Evaluate(*table, options);
            } catch (const Exception&) {
            }
        }
    }
    return 0;
}
