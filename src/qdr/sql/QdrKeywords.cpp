/*
 * Translates between the keywords of the SQL dialect and their numbers. One array holds the words,
 * and a number is the array position plus one. KeywordText reads the array directly, while
 * KeywordNumber searches a hash table built from the same array, so the two directions cannot
 * disagree.
 */
#include "qdr/sql/QdrKeywords.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_map>

namespace traxel {

namespace {

// In list order: the position of a word is its keyword number. The order is
// part of the dialect and must not change.
constexpr std::array<const char*, kKeywordCount> kKeywords = {
    "ACTION", "ADD", "ALL", "ALLOCATE", "ALTER", "AND",
    "ANY", "ARE", "AS", "ASC", "ASSERTION", "AT",
    "AUTHORIZATION", "AVG", "BEGIN", "BETWEEN", "BIT", "BIT_LENGTH",
    "BOTH", "BY", "CASCADE", "CASCADED", "CASE", "CAST",
    "CATALOG", "CHAR", "CHARACTER", "CHAR_LENGTH", "CHARACTER_LENGTH", "CHECK",
    "CLOSE", "COALESCE", "COLLATE", "COLLATION", "COLUMN", "COMMIT",
    "CONNECT", "CONNECTION", "CONSTRAINT", "CONSTRAINTS", "CONTINUE", "CONVERT",
    "CORRESPONDING", "COUNT", "CREATE", "CROSS", "CURRENT", "CURRENT_DATE",
    "CURRENT_TIME", "CURRENT_TIMESTAMP", "CURRENT_USER", "CURSOR", "DATE", "DAY",
    "DEALLOCATE", "DEC", "DECIMAL", "DECLARE", "DEFAULT", "DEFERRABLE",
    "DEFERRED", "DELETE", "DESC", "DESCRIBE", "DESCRIPTOR", "DIAGNOSTICS",
    "DISCONNECT", "DISTINCT", "DOMAIN", "DOUBLE", "DROP", "ELSE",
    "END", "END-EXEC", "ESCAPE", "EXCEPT", "EXCEPTION", "EXEC",
    "EXECUTE", "EXISTS", "EXTERNAL", "EXTRACT", "FALSE", "FETCH",
    "FIRST", "FLOAT", "FOR", "FOREIGN", "FOUND", "FROM",
    "FULL", "GET", "GLOBAL", "GO", "GOTO", "GRANT",
    "GROUP", "HAVING", "HOUR", "IDENTITY", "IMMEDIATE", "IN",
    "INDICATOR", "INITIALLY", "INNER", "INPUT", "INSENSITIVE", "INSERT",
    "INT", "INTEGER", "INTERSECT", "INTERVAL", "INTO", "IS",
    "ISOLATION", "JOIN", "KEY", "LANGUAGE", "LAST", "LEADING",
    "LEFT", "LEVEL", "LIKE", "LOCAL", "LOWER", "MATCH",
    "MAX", "MEMORY", "MIN", "MINUS", "MINUTE", "MODULE",
    "MONTH", "NAMES", "NATIONAL", "NATURAL", "NCHAR", "NEXT",
    "NO", "NOT", "NULL", "NULLIF", "NUMERIC", "OCTET_LENGTH",
    "OF", "ON", "ONLY", "OPEN", "OPTION", "OR",
    "ORDER", "OUTER", "OUTPUT", "OVERLAPS", "PAD", "PARTIAL",
    "POSITION", "PRECISION", "PREPARE", "PRESERVE", "PRIMARY", "PRIOR",
    "PRIVILEGES", "PROCEDURE", "PUBLIC", "READ", "REAL", "REFERENCES",
    "RELATIVE", "RESTRICT", "REVOKE", "RIGHT", "ROLLBACK", "ROWS",
    "SCHEMA", "SCROLL", "SECOND", "SECTION", "SELECT", "SESSION",
    "SESSION_USER", "SET", "SIZE", "SMALLINT", "SOME", "SPACE",
    "SQL", "SQLCODE", "SQLERROR", "SQLSTATE", "SUBSTRING", "SUM",
    "SYSTEM_USER", "TABLE", "TEMPORARY", "THEN", "TIME", "TIMESTAMP",
    "TIMEZONE_HOUR", "TIMEZONE_MINUTE", "TO", "TOP", "TRAILING", "TRANSACTION",
    "TRANSLATE", "TRANSLATION", "TRIM", "TRUE", "UNION", "UNIQUE",
    "UNKNOWN", "UPDATE", "UPPER", "USAGE", "USER", "USING",
    "VALUE", "VALUES", "VARCHAR", "VARYING", "VIEW", "WHEN",
    "WHENEVER", "WHERE", "WITH", "WORK", "WRITE", "YEAR",
    "ZONE", "PASSWORD", "BLOBBLOCKSIZE", "BLOBCOMPRESSIONMODE", "BLOBCOMPRESSIONALGORITHM", "LASTAUTOINC",
    "MODIFY", "NEW", "INDEX", "NOCASE", "LTRIM", "RTRIM",
    "POS", "LENGTH", "SYSDATE", "NOW", "TODATE", "TOSTRING",
    "AUTOINDEXES", "NOAUTOINDEXES", "INCREMENT", "LASTVALUE", "MAXVALUE", "MINVALUE",
    "CYCLED", "NOMAXVALUE", "NOMINVALUE", "NOCYCLED", "INITIALVALUE", "STARTVALUE",
    "RENAME", "START", "FLUSH", "AUTOINC", "MIMETOBIN", "ROWNUM",
    "IF", "TRUNCATE", "ABS", "ACOS", "ASIN", "ATAN",
    "CEIL", "COS", "EXP", "FLOOR", "LOG", "POWER",
    "RAND", "ROUND", "SIGN", "SIN", "SQR", "SQRT",
    "HALFEVEN", "HALFPOS", "HALFNEG", "HALFDOWN", "HALFUP", "RNDNEG",
    "RNDPOS", "RNDDOWN", "RNDUP",
};

// The table is built on the first call and then shared; C++ guarantees that a static local is
// initialised once, even with several threads calling.
const std::unordered_map<std::string_view, int>& KeywordTable() {
    static const std::unordered_map<std::string_view, int> table = [] {
        std::unordered_map<std::string_view, int> t;
        // The keys are views of string literals, which live as long as the program, so no text is
        // copied. kKeywordCount must equal the number of words listed: a larger count would
        // compile but leave null pointers at the end, and making a view from one is undefined. The
        // added one turns position 0, ACTION, into number 1.
        for (size_t i = 0; i < kKeywords.size(); ++i) t.emplace(kKeywords[i], int(i + 1));
        return t;
    }();
    return table;
}

}  // namespace

// Returns a pointer to static text that the caller must not free. Numbers outside 1 to
// kKeywordCount give an empty string, not null, so the result can go straight into a message.
// KeywordText(2) reads position 1 and gives ADD.
const char* KeywordText(uint16_t number) {
    if (number < 1 || number > kKeywordCount) return "";
    return kKeywords[number - 1];
}

// Ignores the case of ASCII letters but otherwise needs the exact word: "add" becomes ADD and
// gives 2, while " add" with a leading blank gives -1.
int KeywordNumber(const std::string& text) {
    std::string upper = text;
    // Only ASCII letters are upper-cased: no keyword holds other letters.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; });
    auto it = KeywordTable().find(upper);
    // A word that is no keyword gives -1, not 0. Test for it before narrowing to uint16_t, where
    // it would turn into 65535.
    return it == KeywordTable().end() ? -1 : it->second;
}

}  // namespace traxel
