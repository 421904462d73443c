/*
 * Holds message texts and error numbers as compile-time constants. Names ending in Text are
 * printf-style texts, and the int32_t constants are numbers. Nothing here ties a number to its
 * text: the code that raises an error has to pair them and supply one value for each placeholder,
 * in the text's order. Being inline, the constants can be included by many source files without
 * clashing at link time.
 */
#pragma once
// Native error numbers and message texts of the SQL lexer, the statement
// parsers and the statement executors. Where several raise sites share one
// text, each site has its own number, so a message names the exact place.
#include <cstdint>

namespace traxel::sqlerr {

// --- lexer ---------------------------------------------------------------
inline constexpr char kMissingCloseParenText[] = "Missing symbol ')' at line %d, column %d";
inline constexpr int32_t kMissingCloseParen = 30059;
inline constexpr char kUnexpectedCloseParenText[] = "Unexpected symbol ')' found at line %d, column %d";
inline constexpr int32_t kUnexpectedCloseParen = 30060;
inline constexpr char kUnterminatedStringText[] = "Unterminated string at line %d, column %d";
inline constexpr int32_t kUnterminatedString = 30061;
// The placeholders fix the arguments: first the symbol as a string, then line and column as
// integers.
inline constexpr char kInvalidNumericSymbolText[] = "Invalid numeric symbol '%s' at line %d, column %d";
inline constexpr int32_t kInvalidNumericSymbol = 30062;
inline constexpr char kParamNotFoundText[] = "Value for parameter '%s' not found";
inline constexpr int32_t kParamNotFound = 30358;
// Takes a single integer and has no number constant of its own in this header.
inline constexpr char kListIndexText[] = "List index out of bounds (%d)";

// --- shared texts of the parsers ------------------------------------------
inline constexpr char kUnexpectedEndText[] = "Unexpected end of SQL command found at line %d, column %d";
inline constexpr char kBlankCommandText[] = "Blank SQL command";
inline constexpr char kTokenExpectedText[] = "Token '%s' expected, but '%s' found at line %d, column %d";
inline constexpr char kTableNameExpectedText[] = "Table name expected, but '%s' found at line %d, column %d";
inline constexpr char kFieldNameExpectedText[] = "Field name expected, but '%s' found at line %d, column %d";
inline constexpr char kCloseOrCommaExpectedText[] = "')' or ',' symbol expected, but '%s' found at line %d, column %d";
inline constexpr char kOpenParenExpectedText[] = "'(' symbol expected, but '%s' found at line %d, column %d";
inline constexpr char kUnexpectedTokenText[] = "Unexpected token '%s' found at line %d, column %d";
inline constexpr char kErrorParsingParamText[] = "Error parsing parameter '%s' at line %d, column %d";
inline constexpr char kIndexKeywordExpectedText[] = "'INDEX' keyword expected, but '%s' found at line %d, column %d";
inline constexpr char kIndexNameExpectedText[] = "index name expected, but '%s' found at line %d, column %d";
// The escaped quotes belong to the message and show the user the form to write.
inline constexpr char kQuotedPasswordText[] =
    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d";
inline constexpr char kFieldNotFoundText[] = "Field '%s' not found";
// Takes only a name, without line and column: whether a table exists turns out when a statement
// runs, not while its tokens are read.
inline constexpr char kTableNotFoundText[] = "Table '%s' not found";

// Stands apart from the end numbers of single statements, such as kCreateEnd, kInsertEnd and
// kStartEnd.
inline constexpr int32_t kUnexpectedEnd = 30161;

// --- script and dispatcher --------------------------------------------------
inline constexpr int32_t kBlankScript = 30145;
inline constexpr int32_t kBlankStatement = 30146;
inline constexpr char kObjectTypeExpectedText[] = "Object type keyword expected, but '%s' found at line %d, column %d";
inline constexpr int32_t kCreateObjectType = 30147;
inline constexpr int32_t kCreateEnd = 30148;
inline constexpr int32_t kDropObjectType = 30149;
inline constexpr int32_t kDropEnd = 30150;
inline constexpr int32_t kAlterObjectType = 30151;
inline constexpr int32_t kAlterEnd = 30152;
inline constexpr char kSqlTokenExpectedText[] = "SQL token expected, but '%s' found at line %d, column %d";
inline constexpr int32_t kUnknownFirstKeyword = 30153;
inline constexpr int32_t kUnknownFirstToken = 30154;
inline constexpr int32_t kRenameEnd = 30353;

// Statements that belong to the query processor, which this engine does not
// carry: they are recognised and refused with their own numbers.
inline constexpr char kNotSupportedText[] =
    "%s statements are not supported: this engine runs data definition scripts only";
// The placeholder of the text above takes the statement word, as in "SELECT statements are not
// supported".
inline constexpr int32_t kSelectNotSupported = 30901;
inline constexpr int32_t kUpdateNotSupported = 30902;
inline constexpr int32_t kDeleteNotSupported = 30903;
inline constexpr int32_t kInsertSelectNotSupported = 30904;
// A table reference that names another database file, refused by targets
// that only run against their own database.
inline constexpr char kExternalDatabaseText[] = "Table references to other database files are not allowed: '%s'";
// The numbers 30901 to 30905 are taken without a gap, and no other constant here lies in the 309xx
// range.
inline constexpr int32_t kExternalDatabase = 30905;

// --- table reference ------------------------------------------------------
inline constexpr int32_t kTableRefName = 30230;
inline constexpr int32_t kTableRefAfterMemory = 30231;
inline constexpr char kAliasExpectedText[] = "Field pseudonym expected, but '%s' found at line %d, column %d";
// The numbers do not rise with the order of the list: 30177 stands between 30231 and 30238. Search
// the whole header before giving out a new one.
inline constexpr int32_t kTableRefAlias = 30177;
inline constexpr int32_t kTableRefPassword = 30238;
inline constexpr int32_t kUnexpectedTokenAtEnd = 30246;

// --- CREATE TABLE ------------------------------------------------------------
inline constexpr int32_t kCreateTableBlank = 30249;
inline constexpr int32_t kCreateTableIfNot = 30486;
inline constexpr int32_t kCreateTableIfExists = 30487;
inline constexpr int32_t kColumnListOpen = 30226;
inline constexpr int32_t kColumnName = 30227;
inline constexpr char kFieldTypeExpectedText[] = "Field type expected, but '%s' found at line %d, column %d";
inline constexpr int32_t kColumnType = 30228;
inline constexpr int32_t kColumnAttribute = 30229;
inline constexpr char kUnknownFieldTypeText[] = "Unknown field type '%s' at line %d, column %d";
inline constexpr int32_t kUnknownFieldType = 30232;
inline constexpr int32_t kSizeOpenParen = 30233;
inline constexpr char kDecimalExpectedText[] = "Decimal constant expected, but '%s' found at line %d, column %d";
// 30234 is not used here. Gaps are harmless, whereas renumbering to close them would change the
// numbers that errors report.
inline constexpr int32_t kSizeNumber = 30235;
inline constexpr int32_t kSizeCloseParen = 30236;
// The column's IF NOT EXISTS has its own pair, 30488 and 30489, beside 30486 and 30487 for the
// table.
inline constexpr int32_t kColumnIfNot = 30488;
inline constexpr int32_t kColumnIfExists = 30489;
inline constexpr char kNotNullExpectedText[] = "'NULL' expected (for NOT NULL), but '%s' found at line %d, column %d";
// Lies outside the 30xxx range, as do kInsertFieldName, kInsertSelectClose and kInsertValueCount,
// so these errors cannot be recognised by a range test.
inline constexpr int32_t kNotNull = 2011;
// This number and the next two, 30267 to 30269, are also those of kCreateIndexKeywordMissing,
// kCreateIndexKeywordWrong and kCreateIndexName. The number alone therefore does not tell an index
// clause inside CREATE TABLE from a CREATE INDEX statement.
inline constexpr int32_t kTableIndexKeywordMissing = 30267;
inline constexpr int32_t kTableIndexKeywordWrong = 30268;
inline constexpr int32_t kTableIndexName = 30269;
inline constexpr char kIntegerExpectedText[] = "Integer expected, but '%s' found at line %d, column %d";
inline constexpr int32_t kAutoincInteger = 30292;
inline constexpr int32_t kAutoincIntegerRange = 30291;
inline constexpr int32_t kAutoincUnexpectedToken = 30294;
inline constexpr char kUnsupportedAutoincText[] = "Unsupported Autoinc DataType (%s) found at line %d, column %d";
inline constexpr int32_t kUnsupportedAutoinc = 30295;
inline constexpr int32_t kAutoincEnd = 30290;
inline constexpr int32_t kDefaultEnd = 30297;
// Has the same value as kDefaultEnd, so the two cannot both be case labels of one switch.
inline constexpr int32_t kDefaultParse = 30297;
inline constexpr char kDefaultTwiceText[] = "default value for column '%s' declared twice";
inline constexpr int32_t kDefaultTwice = 30299;
inline constexpr char kTableExistsText[] = "Cannot create table. Table '%s' already exists";
inline constexpr int32_t kTableExists = 30247;
inline constexpr char kErrorCreatingTableText[] = "Error creating table: '%s'";
inline constexpr int32_t kErrorCreatingTable = 30248;

// --- DROP TABLE / TRUNCATE ----------------------------------------------------
inline constexpr int32_t kDropTableIfExists = 30485;
// The placeholder takes the text of the error that stopped the drop, so the message keeps the
// cause.
inline constexpr char kErrorDroppingTableText[] = "Error dropping table: '%s'";
inline constexpr int32_t kErrorDroppingTable = 30250;
inline constexpr char kErrorTruncatingTableText[] = "Error truncating table: '%s'";
inline constexpr int32_t kErrorTruncatingTable = 30491;

// --- INSERT -------------------------------------------------------------------
inline constexpr int32_t kInsertBlank = 30204;
inline constexpr int32_t kInsertInto = 30206;
inline constexpr int32_t kInsertTableName = 30207;
inline constexpr int32_t kInsertTableAfterMemory = 30208;
inline constexpr int32_t kInsertTableAfterDot = 30493;
inline constexpr int32_t kInsertFieldName = 2156;
inline constexpr int32_t kInsertFieldList = 30212;
inline constexpr int32_t kInsertValuesOpen = 30214;
inline constexpr int32_t kInsertValueParse = 30357;
// Takes four integers: names, values, line, column. Three field names with two values read "3 <>
// 2"; since the types are alike, only the order keeps the counts and the position apart.
inline constexpr char kValueCountText[] =
    "Number of field names doesn't equal to the number of field values: %d <> %d. Found at line %d, column %d";
inline constexpr int32_t kInsertValueCount = 20259;
inline constexpr int32_t kInsertSelectClose = 20256;
// The end numbers interleave with the token numbers above: 30205 lies between kInsertBlank, 30204,
// and kInsertInto, 30206.
inline constexpr int32_t kInsertEndAfterInto = 30205;
inline constexpr int32_t kInsertEndTable = 30209;
inline constexpr int32_t kInsertEndFields = 30211;
inline constexpr int32_t kInsertEndValues = 30213;
inline constexpr int32_t kInsertEnd = 30203;
// Both placeholders are strings, the field name before the type, and no position is given.
inline constexpr char kValueUndefinedText[] = "Parameter Value undefined (FieldName='%s', Type='%s')";
inline constexpr int32_t kValueUndefined = 30356;

// --- CREATE INDEX / DROP INDEX --------------------------------------------------
inline constexpr int32_t kCreateIndexBlank = 30266;
inline constexpr int32_t kCreateIndexKeywordMissing = 30267;
inline constexpr int32_t kCreateIndexKeywordWrong = 30268;
inline constexpr int32_t kCreateIndexName = 30269;
inline constexpr char kOnExpectedText[] = "'ON' keyword expected, but '%s' found at line %d, column %d";
// Missing means that the statement ended before ON, so the found text is empty; the Wrong number
// below is for another token standing in its place.
inline constexpr int32_t kCreateIndexOnMissing = 30270;
inline constexpr int32_t kCreateIndexOnWrong = 30271;
inline constexpr int32_t kIndexListOpen = 30273;
inline constexpr int32_t kIndexFieldName = 30274;
inline constexpr int32_t kIndexPassword = 30275;
inline constexpr int32_t kIndexListClose = 30276;
inline constexpr int32_t kIndexListEnd = 30277;
// Covers several cases of DROP INDEX: no name at all, no name after a dot, and a single name where
// both table and index are needed.
inline constexpr int32_t kDropIndexTable = 30498;

// --- ALTER TABLE / RENAME -------------------------------------------------------
inline constexpr char kAlterActionText[] = "ADD, DROP or MODIFY keyword expected, but '%s' found at line %d, column %d";
inline constexpr int32_t kAlterActionMissing = 30252;
inline constexpr int32_t kAlterActionWrong = 30253;
inline constexpr int32_t kAlterRenameTo = 30352;
inline constexpr int32_t kRenameTableTo = 30355;
inline constexpr char kFieldExistsText[] = "Field by name '%s' already exists";
inline constexpr int32_t kFieldExists = 30351;
inline constexpr int32_t kModifyFieldNotFound = 30259;
inline constexpr int32_t kDropFieldNotFound = 30258;
inline constexpr char kRestructureErrorText[] = "Restructure table error: '%s'";
inline constexpr int32_t kRestructureError = 30347;
inline constexpr char kErrorAlteringTableText[] = "Error altering table: '%s'";
inline constexpr int32_t kErrorAlteringTable = 30265;

// --- transactions ----------------------------------------------------------------
inline constexpr int32_t kStartEnd = 30459;
inline constexpr int32_t kStartTransactionWord = 30460;

}  // namespace traxel::sqlerr
