#pragma once
// The values a script can write as DEFAULT or as INSERT value: integer and
// float literals (optionally signed), quoted texts, NULL, TRUE, FALSE, NOW
// (the current date and time, read when the value is evaluated) and
// parameters. The rest of the expression language belongs to the query
// processor.
#include <cstdint>
#include <string>

#include "qdr/schema/TQdrVariant.h"

namespace traxel {

struct TQdrSQLValue {
    enum class Kind { Null, Integer, Float, Text, Boolean, Now, Param };
    Kind ValueKind = Kind::Null;
    int64_t Integer = 0;
    double Float = 0;
    bool Boolean = false;
    std::string Text;   // Kind::Text
    TQdrVariant Param;  // Kind::Param

    // The typed value; NOW is read at the moment of the call.
    TQdrVariant Evaluate() const;
    // The value as text, the form a column default keeps until the table is
    // created ("NOW" for the current date and time).
    std::string ValueText() const;
};

}  // namespace traxel
