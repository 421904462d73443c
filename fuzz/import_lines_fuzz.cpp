// Fuzz target: ImportLines, the reading of records from text. The input is
// split into lines (at LF, a CR before it dropped) and imported into an
// in-memory table with text, number, date, boolean and memo columns, once
// without a map and once with a renaming map. Every line must end in a
// posted record or a line in the log; nothing may crash or read outside
// the text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datautil/DBModState.h"
#include "datautil/Import.h"
#include "platform/TClientDataSet.h"
#include "platform/Exception.h"
#include "platform/TextLines.h"

using namespace traxel;

namespace {
constexpr size_t kMaxLines = 200;

std::unique_ptr<TClientDataSet> MakeTable() {
    auto t = std::make_unique<TClientDataSet>();
    t->FieldDefs().Add("Name", TFieldType::ftString, 20);
    t->FieldDefs().Add("Nr", TFieldType::ftInteger);
    t->FieldDefs().Add("Betrag", TFieldType::ftFloat);
    t->FieldDefs().Add("Datum", TFieldType::ftDate);
    t->FieldDefs().Add("Aktiv", TFieldType::ftBoolean);
    t->FieldDefs().Add("Notiz", TFieldType::ftMemo);
    t->CreateDataSet();
    return t;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines = SplitLines(std::string_view(reinterpret_cast<const char*>(data), size),
                                                TLastLineEnd::StartsEmptyLine);
    if (lines.size() > kMaxLines) lines.resize(kMaxLines);
    for (const char* map : {"", "A->Name,B->Nr,Betrag,Datum=1.1.2000"}) {
        auto table = MakeTable();
        try {
            ImportLines(lines, *table, map, true);
        } catch (const Exception&) {
            // A heading that names no column, a refused post: a clean error.
        }
    }
    DBLog().Clear();  // the refused lines of this input only
    return 0;
}
