/*
 * Reads whole tables from ODBC sources into memory. Open builds an environment handle and a
 * connection handle, and TableNames and LoadTable then run their statements on that connection, so
 * Open has to come first. LoadTable checks its name against TableNames, turns the column
 * descriptions into field definitions and copies the rows. On the way each cell passes through
 * ReadColumn as text or raw bytes and becomes a Variant in ReadValue. Failing calls that go
 * through Check surface as EDatabaseError with the driver's own messages.
 */
#include "app/gui/OdbcDataSet.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "platform/CodePage.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/TField.h"
#include "platform/Number.h"

namespace traxel {

namespace {

constexpr char kAccessDriver[] = "MDBTools";
constexpr size_t kChunk = 4096;
constexpr SQLSMALLINT kNameBufferSize = 256;
// Text columns that report no size get this many characters.
constexpr int kDefaultTextSize = 255;
constexpr int kMaxTextSize = 8192;

bool Ok(SQLRETURN r) { return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO; }

// ODBC keeps its messages as records on the handle, numbered from 1, so the loop counts up until
// no further record comes back and joins them with line breaks. The fixed text stands in when
// there is none, so an exception never carries an empty message. The handle must still be alive.
std::string Diagnostics(SQLSMALLINT type, SQLHANDLE handle) {
    std::string text;
    SQLCHAR state[8];
    SQLCHAR message[1024];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1; SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length) ==
                            SQL_SUCCESS;
         ++i) {
        if (!text.empty()) text += "\n";
        text += reinterpret_cast<char*>(message);
    }
    return text.empty() ? "ODBC-Fehler" : text;
}

// The handle is the one that holds the messages. When a child handle is allocated, that is its
// parent, because after a failure the child does not exist. SQL_SUCCESS_WITH_INFO passes, so
// warnings are dropped.
void Check(SQLRETURN r, SQLSMALLINT type, SQLHANDLE handle) {
    if (!Ok(r)) throw EDatabaseError(Diagnostics(type, handle));
}

// Drivers hand out 8-bit text in their own code page; anything that is
// not UTF-8 is read as Windows-1252.
std::string AsUtf8(std::string text) { return IsValidUtf8(text) ? text : Cp1252ToUtf8(text); }

// Owns one statement handle for a scope, so a throwing Check further down still frees it and
// closes its cursor. It must end before the connection is closed. If the constructor throws, the
// destructor does not run, and there is no handle to free.
struct Statement {
    SQLHSTMT handle = SQL_NULL_HSTMT;
    explicit Statement(SQLHDBC dbc) { Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &handle), SQL_HANDLE_DBC, dbc); }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, handle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
};

// The whole value of a column (long values come in several pieces); false
// for null.
bool ReadColumn(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::string& out) {
    out.clear();
    char buffer[kChunk];
    // SQL_C_CHAR ends every piece with a zero byte, so a buffer of 4096 bytes carries 4095
    // characters; binary data uses all of it.
    const size_t terminator = cType == SQL_C_CHAR ? 1 : 0;
    for (;;) {
        SQLLEN indicator = 0;
        SQLRETURN r = SQLGetData(stmt, column, cType, buffer, sizeof buffer, &indicator);
        // The call before this one had already delivered the last piece, so the value collected so
        // far is complete.
        if (r == SQL_NO_DATA) return true;
        Check(r, SQL_HANDLE_STMT, stmt);
        if (indicator == SQL_NULL_DATA) return false;
        // The indicator holds the length still left before this call, not the length delivered. A
        // text of 10000 characters reports 10000, 5905 and 1810, and the pieces taken are 4095,
        // 4095 and 1810. SQL_NO_TOTAL means the driver does not know the length, and the buffer is
        // then full.
        size_t got = (indicator == SQL_NO_TOTAL || size_t(indicator) > sizeof buffer - terminator)
                         ? sizeof buffer - terminator
                         : size_t(indicator);
        out.append(buffer, got);
        if (r == SQL_SUCCESS) return true;
    }
}

// Decides both the field's type in the dataset and how ReadValue parses the text. Exact decimals
// become floating point, and types not listed, such as SQL_VARCHAR, are kept as strings.
TFieldType FieldTypeOf(SQLSMALLINT sqlType) {
    switch (sqlType) {
        case SQL_SMALLINT: case SQL_TINYINT: return TFieldType::ftSmallint;
        case SQL_INTEGER: return TFieldType::ftInteger;
        case SQL_BIGINT: return TFieldType::ftLargeint;
        case SQL_REAL: case SQL_FLOAT: case SQL_DOUBLE: case SQL_NUMERIC: case SQL_DECIMAL: return TFieldType::ftFloat;
        case SQL_BIT: return TFieldType::ftBoolean;
        case SQL_TYPE_DATE: case SQL_DATE: return TFieldType::ftDate;
        case SQL_TYPE_TIME: case SQL_TIME: return TFieldType::ftTime;
        case SQL_TYPE_TIMESTAMP: case SQL_TIMESTAMP: return TFieldType::ftDateTime;
        case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: return TFieldType::ftMemo;
        case SQL_BINARY: case SQL_VARBINARY: case SQL_LONGVARBINARY: return TFieldType::ftBlob;
        default: return TFieldType::ftString;
    }
}

// Everything except blobs is fetched as characters, which leaves the conversion from the column's
// type to the driver. Null columns end here, before any parsing.
Variant ReadValue(SQLHSTMT stmt, SQLUSMALLINT column, TFieldType type) {
    std::string raw;
    const bool binary = type == TFieldType::ftBlob;
    if (!ReadColumn(stmt, column, binary ? SQL_C_BINARY : SQL_C_CHAR, raw)) return Variant::Null();
    switch (type) {
        case TFieldType::ftSmallint: case TFieldType::ftInteger: case TFieldType::ftLargeint: return Variant(int64_t(std::strtoll(raw.c_str(), nullptr, 10)));
        case TFieldType::ftFloat: {
            // The driver writes numbers with "."; read them without the
            // process locale, which on a German desktop expects ",".
            double value = 0;
            return TryStrToFloat(raw, value) ? Variant(value) : Variant::Null();
        }
        case TFieldType::ftBoolean: return Variant(raw == "1" || raw == "true" || raw == "TRUE");
        case TFieldType::ftDate: case TFieldType::ftTime: case TFieldType::ftDateTime: {
            // The driver's text form: "YYYY-MM-DD", "HH:MM:SS" or both.
            int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
            // sscanf stops at the first missing part and leaves the rest at zero: "2006-08-30"
            // gives 2006, 8, 30 and midnight. Fractions of a second are not read. A pure time
            // keeps the date at 0, and a date that cannot be encoded becomes null.
            TDateTime date = 0, time = 0;
            if (type == TFieldType::ftTime) std::sscanf(raw.c_str(), "%d:%d:%d", &h, &mi, &s);
            else std::sscanf(raw.c_str(), "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s);
            if (type != TFieldType::ftTime && !TryEncodeDate(y, mo, d, date)) return Variant::Null();
            TryEncodeTime(h, mi, s, 0, time);
            return Variant::FromDateTime(date + time);
        }
        case TFieldType::ftBlob: return Variant(Bytes(raw.begin(), raw.end()));
        default: return Variant(AsUtf8(std::move(raw)));
    }
}

}  // namespace

// The header only declares this type, so users of the class do not need the ODBC headers. The flag
// is separate because the connection handle exists before the connection does.
struct TADOConnection::Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;
};

TADOConnection::TADOConnection() : h_(std::make_unique<Handles>()) {}
TADOConnection::~TADOConnection() { Close(); }

bool TADOConnection::Connected() const { return h_->connected; }

// Closing first lets the same object be opened again with another ConnectionString without losing
// the old handles. New handles go straight into h_, so after an exception the next Close or the
// destructor finds and frees them.
void TADOConnection::Open() {
    Close();
    Check(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env), SQL_HANDLE_ENV, h_->env);
    // The version has to be set before a connection handle is allocated; the driver manager
    // refuses the allocation otherwise. The number itself travels in the pointer argument.
    SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    Check(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc), SQL_HANDLE_ENV, h_->env);
    // The ODBC call takes a non-const pointer, hence the local copy. With SQL_DRIVER_NOPROMPT a
    // missing setting makes the connection fail instead of opening a driver dialog.
    std::string text = ConnectionString;
    SQLRETURN r = SQLDriverConnect(h_->dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQLSMALLINT(text.size()),
                                   nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!Ok(r)) {
        // The messages belong to the connection handle, so they are read before Close frees it.
        std::string message = Diagnostics(SQL_HANDLE_DBC, h_->dbc);
        Close();
        throw EDatabaseError(message);
    }
    h_->connected = true;
}

// ODBC demands this order: disconnect, free the connection, then free the environment. Resetting
// the handles makes a second Close harmless, which Open and the destructor rely on.
void TADOConnection::Close() {
    if (h_->connected) SQLDisconnect(h_->dbc);
    h_->connected = false;
    if (h_->dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, h_->dbc);
    if (h_->env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, h_->env);
    h_->dbc = SQL_NULL_HDBC;
    h_->env = SQL_NULL_HENV;
}

std::vector<std::string> TADOConnection::TableNames() {
    if (!Connected()) throw EDatabaseError("Keine Verbindung");
    Statement stmt(h_->dbc);
    SQLCHAR tableType[] = "TABLE";
    Check(SQLTables(stmt.handle, nullptr, 0, nullptr, 0, nullptr, 0, tableType, SQL_NTS), SQL_HANDLE_STMT,
          stmt.handle);
    std::vector<std::string> names;
    // SQLTables returns catalog, schema and table name as its first three columns. Rows with a
    // null name are skipped.
    const SQLUSMALLINT kTableNameColumn = 3;
    while (Ok(SQLFetch(stmt.handle))) {
        std::string name;
        if (ReadColumn(stmt.handle, kTableNameColumn, SQL_C_CHAR, name)) names.push_back(AsUtf8(name));
    }
    return names;
}

void TADOConnection::LoadTable(const std::string& name, TADOTable& table) {
    const std::vector<std::string> known = TableNames();
    // Only a name the source itself listed reaches the statement.
    if (std::find(known.begin(), known.end(), name) == known.end())
        throw EDatabaseError("Tabelle nicht gefunden: " + name);
    // The zeroed buffer makes a failed SQLGetInfo look like a source without a quote character,
    // and QuoteSqlIdentifier then applies its strict check.
    SQLCHAR quote[8] = {0};
    SQLSMALLINT quoteLength = 0;
    SQLGetInfo(h_->dbc, SQL_IDENTIFIER_QUOTE_CHAR, quote, sizeof quote, &quoteLength);
    std::string sql = "SELECT * FROM " + QuoteSqlIdentifier(name, reinterpret_cast<char*>(quote));
    Statement stmt(h_->dbc);
    Check(SQLExecDirect(stmt.handle, reinterpret_cast<SQLCHAR*>(sql.data()), SQLINTEGER(sql.size())),
          SQL_HANDLE_STMT, stmt.handle);
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(stmt.handle, &columns), SQL_HANDLE_STMT, stmt.handle);

    // Until here the table is untouched, so an unknown name or a failing query leaves the earlier
    // contents in place. ReadOnly is lifted because a previous load has set it.
    table.Close();
    table.ReadOnly = false;
    table.FieldDefs().Clear();
    std::vector<TFieldType> types;
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c) {
        SQLCHAR columnName[kNameBufferSize];
        SQLSMALLINT nameLength = 0, sqlType = 0, decimals = 0, nullable = 0;
        SQLULEN size = 0;
        Check(SQLDescribeCol(stmt.handle, c, columnName, sizeof columnName, &nameLength, &sqlType, &size, &decimals,
                             &nullable),
              SQL_HANDLE_STMT, stmt.handle);
        TFieldType type = FieldTypeOf(sqlType);
        int fieldSize = 0;
        // A reported size of 0 becomes 255, 50 stays 50 and 100000 is cut to 8192. The minimum is
        // taken before the cast, so a huge size cannot overflow int.
        if (type == TFieldType::ftString) fieldSize = size == 0 ? kDefaultTextSize : int(std::min<SQLULEN>(size, kMaxTextSize));
        table.FieldDefs().Add(AsUtf8(reinterpret_cast<char*>(columnName)), type, fieldSize);
        types.push_back(type);
    }
    table.CreateDataSet();
    while (Ok(SQLFetch(stmt.handle))) {
        table.Append();
        // Many drivers let SQLGetData read columns only in ascending order. ODBC counts columns
        // from 1, the fields and the types from 0.
        for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(columns); ++c)
            table.Fields(c - 1).SetValue(ReadValue(stmt.handle, c, types[c - 1]));
        table.Post();
    }
    table.TableName = name;
    table.ReadOnly = true;
    table.First();
}

// Uses an environment of its own, so it works without an open connection. If that cannot be
// allocated, the list is empty.
std::vector<std::string> TADOConnection::DataSources() {
    std::vector<std::string> names;
    SQLHENV env = SQL_NULL_HENV;
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return names;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[kNameBufferSize];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (Ok(SQLDataSources(env, direction, name, sizeof name, &nameLength, description, sizeof description,
                             &descriptionLength))) {
        names.push_back(reinterpret_cast<char*>(name));
        // Without this switch each round would return the first source again and the loop would
        // not end.
        direction = SQL_FETCH_NEXT;
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return names;
}

// Inside braces only a closing brace is special, and it is doubled: a path a}b.mdb becomes
// {a}}b.mdb}.
std::string AccessConnectionString(const std::string& path) {
    std::string braced;
    for (char c : path) {
        braced += c;
        if (c == '}') braced += '}';
    }
    return std::string("DRIVER={") + kAccessDriver + "};DBQ={" + braced + "};";
}

std::string QuoteSqlIdentifier(const std::string& name, const std::string& quote) {
    if (quote.empty() || quote == " ") {
        // Without quoting, "Tab 1" passes unchanged while "a-b" and an empty name throw. The
        // unsigned char parameter keeps bytes above 127 in the range isalnum accepts.
        bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
            return std::isalnum(c) || c == '_' || c == ' ';
        });
        if (!plain) throw EDatabaseError("Tabellenname nicht zulässig: " + name);
        return name;
    }
    std::string out = quote;
    for (char c : name) {
        out += c;
        // With a double quote as the quote character, the name a"b becomes "a""b", so the quote
        // inside does not end the identifier.
        if (quote.size() == 1 && c == quote[0]) out += c;
    }
    return out + quote;
}

}  // namespace traxel
