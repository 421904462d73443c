// Feeds arbitrary text to the SQL lexer and parses every statement it
// yields. Any input must end in a native error or a parsed statement: never
// a crash, a hang or a read outside the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "qdr/sql/TQdrLexer.h"
#include "qdr/sql/TQdrSQLProcessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    traxel::TQdrSQLParams params;
    traxel::TQdrVariant value;
    value.SetAsInt64(1);
    params.Add("p", value);
    try {
        traxel::TQdrLexer lexer(text, &params);
        while (lexer.NextStatement()) {
            try {
                traxel::ParseSqlStatement(lexer);
            } catch (const traxel::Exception&) {
                // A statement that does not parse: its native error is the answer.
            }
        }
    } catch (const traxel::Exception&) {
        // A lexical error.
    }
    return 0;
}
