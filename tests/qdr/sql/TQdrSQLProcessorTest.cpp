// The SQL statements of the data definition scripts, run through the
// processor against an in-memory database: their grammar, their native
// errors, and what they create, drop, insert and change.
#include <gtest/gtest.h>

#include <string>

#include "platform/DateTime.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/sql/TQdrDDLCreateTable.h"
#include "qdr/sql/TQdrSQLProcessor.h"
#include "qdr/sql/MemorySQLTarget.h"

namespace traxel {
namespace {

using test::MemorySQLTarget;
using test::MemTable;

// Each call uses a new processor, so whatever lasts from one script to the next, such as tables or
// an open transaction, lives in db. The returned count covers this script alone, and exceptions
// pass through to the caller.
int64_t RunScript(MemorySQLTarget& db, const std::string& script) {
    TQdrLocalSQLProcessor processor(db);
    processor.SetText(script);
    processor.Execute();
    return processor.RowsAffected();
}

// The native error a script raises (0 when it runs), with its message.
int32_t ErrorOf(MemorySQLTarget& db, const std::string& script, std::string* message = nullptr) {
    // Catches EQdrException and nothing else; another exception type leaves the helper and fails
    // the calling test.
    try {
        RunScript(db, script);
    } catch (const EQdrException& e) {
        // Written on failure only. After a script that runs, the caller's string still holds the
        // text of an earlier error.
        if (message) *message = e.Message();
        return e.NativeError;
    }
    return 0;
}

// Gives nullptr for an unknown name, so callers assert before they dereference. The pointer leads
// into the table's own index list; look it up again after a statement that changes the table.
const TQdrAdvIndexDef* IndexNamed(MemTable& t, const std::string& name) {
    int i = t.AdvIndexes.IndexOf(name);
    return i < 0 ? nullptr : &t.AdvIndexes[i];
}

// Checks the defaults twice: first as stored in the column definitions, then as they arrive in a
// record inserted with one column given.
TEST(TQdrSQLProcessorCreateTable, BuildsColumnsTypesSizesRequiredAndDefaults) {
    MemorySQLTarget db;
    RunScript(db,
        "CREATE TABLE Solltag (\n"
        "  [Datum] DATE NOT NULL,\n"
        "  [Sollzeit] FLOAT DEFAULT 0 NOT NULL,\n"
        "  [Font] VARCHAR(20) DEFAULT 'Arial',\n"
        "  [Stamp] DATETIME DEFAULT now,\n"
        "  [Neg] INTEGER DEFAULT -5,\n"
        "  [Half] FLOAT DEFAULT 2.5,\n"
        "  [Nothing] INTEGER DEFAULT NULL,\n"
        "  Notiz MEMO,\n"
        "  [AHV-Nr] VARCHAR(20) NULL\n"
        ");");
    // The table was created as Solltag, so finding it in lower case shows that the lookup ignores
    // case.
    MemTable* t = db.Table("solltag");
    ASSERT_NE(t, nullptr);
    // Must stop the test on a wrong count, since the lines below index the columns from 0 to 8.
    ASSERT_EQ(t->AdvFields.Count(), 9);
    const auto& f = t->AdvFields;
    EXPECT_EQ(f[0].Name, "Datum");
    EXPECT_EQ(f[0].ColumnType, TQdrColumnType::ctDate);
    EXPECT_TRUE(f[0].Required);
    EXPECT_EQ(f[1].ColumnType, TQdrColumnType::ctDouble);
    EXPECT_TRUE(f[1].Required);
    // The script writes the integer literal 0, but the default takes the storage type of its FLOAT
    // column.
    EXPECT_EQ(f[1].DefaultValue.DataType(), TQdrStorageType::stDouble);
    EXPECT_EQ(f[1].DefaultValue.AsDouble(), 0.0);
    EXPECT_EQ(f[2].ColumnType, TQdrColumnType::ctString);
    EXPECT_EQ(f[2].Size, 20);
    EXPECT_FALSE(f[2].Required);
    EXPECT_EQ(f[4].DefaultValue.AsInt64(), -5);
    EXPECT_EQ(f[5].DefaultValue.AsDouble(), 2.5);
    // DEFAULT NULL leaves a null default value, and the insert below then leaves the column null.
    EXPECT_TRUE(f[6].DefaultValue.IsNull());
    EXPECT_EQ(f[7].ColumnType, TQdrColumnType::ctMemo);
    EXPECT_EQ(f[7].Size, 0);
    // The brackets let a name contain a hyphen and are not part of the stored name.
    EXPECT_EQ(f[8].Name, "AHV-Nr");

    // Defaults reach new records: Arial as text, now as the moment of Insert.
    double before = Now();
    // Datum is required and has no default, so it must be given. Sollzeit is required as well, but
    // its default 0 satisfies the rule.
    RunScript(db, "INSERT INTO Solltag ([Datum]) VALUES ('07.03.2005');");
    double after = Now();
    ASSERT_EQ(t->Rows.size(), 1u);
    EXPECT_EQ(t->Value(0, "Font").AsText(), "Arial");
    EXPECT_EQ(t->Value(0, "Sollzeit").AsDouble(), 0.0);
    double stamp = t->Value(0, "Stamp").AsDateTime();
    // Date values count in days, so 1.0 / 86400 is one second. That slack on both sides keeps the
    // test from failing when the stored stamp is rounded a little against the clock.
    EXPECT_GE(stamp, before - 1.0 / 86400);
    EXPECT_LE(stamp, after + 1.0 / 86400);
    EXPECT_TRUE(t->Value(0, "Nothing").IsNull());
    EXPECT_EQ(t->Value(0, "Neg").AsInt64(), -5);
}

// Covers the three ways an index gets its name: given in the clause, built from the columns of an
// unnamed INDEX, or taken from the constraint when a key has no name.
TEST(TQdrSQLProcessorCreateTable, IndexClausesGetTheirNamesFlagsAndColumns) {
    MemorySQLTarget db;
    RunScript(db,
        "CREATE TABLE Adresse (\n"
        "  [Adrnr] AUTOINC,\n"
        "  [Name] VARCHAR(30),\n"
        "  [Vorname] VARCHAR(30),\n"
        "  [Code] VARCHAR(3) NOT NULL, \n"
        "  PRIMARY KEY Adresse ([Adrnr]), \n"
        "  INDEX AdrName ([Name] NOCASE, [Vorname] NOCASE), \n"
        "  INDEX ([Name], [Vorname] DESC), \n"
        "  UNIQUE INDEX Code ([Code])\n"
        ");\n"
        "CREATE TABLE Status (Nr INTEGER NOT NULL, PRIMARY KEY (Nr));\n"
        "CREATE TABLE Kat (ID VARCHAR(3) PRIMARY KEY, Titel VARCHAR(20) UNIQUE);");
    MemTable* t = db.Table("Adresse");
    ASSERT_NE(t, nullptr);
    const TQdrAdvIndexDef* pk = IndexNamed(*t, "Adresse");
    ASSERT_NE(pk, nullptr);
    EXPECT_TRUE(pk->Options.Primary);
    // A primary key is marked by Primary alone; code that looks for unique indexes by the Unique
    // flag will not find it.
    EXPECT_FALSE(pk->Options.Unique);
    const TQdrAdvIndexDef* name = IndexNamed(*t, "AdrName");
    ASSERT_NE(name, nullptr);
    EXPECT_FALSE(name->Options.Primary || name->Options.Unique);
    EXPECT_EQ(SplitFieldList(name->Fields), (std::vector<std::string>{"Name", "Vorname"}));
    EXPECT_EQ(SplitFieldList(name->CaseInsFields), (std::vector<std::string>{"Name", "Vorname"}));
    // An unnamed index is called i$ plus its columns joined by $, so Name and Vorname give
    // i$Name$Vorname. DESC leaves no trace in the name.
    const TQdrAdvIndexDef* unnamed = IndexNamed(*t, "i$Name$Vorname");
    ASSERT_NE(unnamed, nullptr);
    // DESC applies to the column it follows, so Name stays ascending.
    EXPECT_EQ(SplitFieldList(unnamed->DescFields), (std::vector<std::string>{"Vorname"}));
    EXPECT_TRUE(unnamed->CaseInsFields.empty());
    const TQdrAdvIndexDef* code = IndexNamed(*t, "Code");
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(code->Options.Unique);

    // The engine definitions carry the case-insensitive columns and the constraints.
    int ix = t->Engine.Indexes.FindByName("AdrName");
    ASSERT_GE(ix, 0);
    EXPECT_TRUE(t->Engine.Indexes[ix].Columns[0].CaseInsensitive);
    // The constraint is named after the column, not the index: the index is called Adresse, but
    // its key column Adrnr gives C_PK$Adrnr.
    EXPECT_GE(t->Engine.Constraints.FindByName("C_PK$Adrnr"), 0);
    EXPECT_GE(t->Engine.Constraints.FindByName("C_Unique$Code"), 0);

    // Without a name in the clause, the index itself takes the constraint's name, here C_PK$ plus
    // the column Nr.
    EXPECT_NE(IndexNamed(*db.Table("Status"), "C_PK$Nr"), nullptr);
    MemTable* kat = db.Table("Kat");
    // PRIMARY KEY and UNIQUE written behind a column create the same kind of index, under the same
    // naming rule, as a separate clause would.
    ASSERT_NE(IndexNamed(*kat, "C_PK$ID"), nullptr);
    EXPECT_TRUE(IndexNamed(*kat, "C_PK$ID")->Options.Primary);
    ASSERT_NE(IndexNamed(*kat, "C_Unique$Titel"), nullptr);
    EXPECT_TRUE(IndexNamed(*kat, "C_Unique$Titel")->Options.Unique);
}

// The script drops the table before it was ever created, which must pass without an error. An
// index may also bear the name of its table, as 'User' does here.
TEST(TQdrSQLProcessorCreateTable, QuotedNamesBecomePlainNames) {
    MemorySQLTarget db;
    RunScript(db,
        "DROP TABLE 'User';\n"
        "CREATE TABLE 'User' (\n  ID AUTOINC,\n  'Value' VARCHAR(255),\n  \"Date\" DATETIME,\n  Date2 DATE, \n"
        "  INDEX 'User' (ID)\n);");
    MemTable* t = db.Table("User");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name, "User");
    EXPECT_EQ(t->AdvFields[1].Name, "Value");
    EXPECT_EQ(t->AdvFields[2].Name, "Date");
    EXPECT_NE(IndexNamed(*t, "User"), nullptr);
}

// Options may be separated by commas or by blanks alone. A type word in the parentheses picks the
// column type, so AUTOINC(SMALLINT ...) becomes ctAutoIncSmallInt, while AUTOINCWORD names its
// type directly.
TEST(TQdrSQLProcessorCreateTable, AutoincOptionsReachTheDefinition) {
    MemorySQLTarget db;
    RunScript(db,
        "CREATE TABLE T (Nr AUTOINC(INCREMENT 10, INITIALVALUE 100), "
        "S AUTOINC(SMALLINT MAXVALUE 2 CYCLED), L AUTOINC(LARGEINT NOMAXVALUE NOCYCLED), W AUTOINCWORD(STARTVALUE 5))");
    MemTable* t = db.Table("T");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->AdvFields[0].ColumnType, TQdrColumnType::ctAutoInc);
    EXPECT_EQ(t->AdvFields[0].AutoincIncrement, 10);
    EXPECT_EQ(t->AdvFields[0].AutoincInitialValue, 100);
    EXPECT_EQ(t->AdvFields[1].ColumnType, TQdrColumnType::ctAutoIncSmallInt);
    EXPECT_EQ(t->AdvFields[1].AutoincMaxValue, 2);
    EXPECT_TRUE(t->AdvFields[1].AutoincCycled);
    EXPECT_EQ(t->AdvFields[2].ColumnType, TQdrColumnType::ctAutoIncLargeInt);
    EXPECT_EQ(t->AdvFields[3].ColumnType, TQdrColumnType::ctAutoIncWord);
    // STARTVALUE is stored in the same member as INITIALVALUE.
    EXPECT_EQ(t->AdvFields[3].AutoincInitialValue, 5);
    RunScript(db, "INSERT INTO T (Nr) VALUES (NULL)");
    // An explicit NULL still draws a number. The initial value is the counter's state before the
    // first record, so the first number is 100 + 10 = 110, not 100.
    EXPECT_EQ(t->Value(0, "Nr").AsInt64(), 110);
}

// The algorithm is accepted in lower case and stored as the number 1. NOMINVALUE is stored as a
// null bound, which is also how the absence of a limit is told apart from a limit of 0.
TEST(TQdrSQLProcessorCreateTable, BlobOptionsAndBoundsReachTheDefinition) {
    MemorySQLTarget db;
    RunScript(db,
        "CREATE TABLE B (Pic BLOB BLOBBLOCKSIZE 4096 BLOBCOMPRESSIONALGORITHM zlib BLOBCOMPRESSIONMODE 6, "
        "N INTEGER MINVALUE 1 MAXVALUE 9, M INTEGER NOMINVALUE)");
    MemTable* t = db.Table("B");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->AdvFields[0].BlobBlockSize, 4096);
    EXPECT_EQ(t->AdvFields[0].BlobCompressionAlgorithm, 1);
    EXPECT_EQ(t->AdvFields[0].BlobCompressionMode, 6);
    EXPECT_EQ(t->AdvFields[1].MinValue.AsInt64(), 1);
    EXPECT_EQ(t->AdvFields[1].MaxValue.AsInt64(), 9);
    EXPECT_TRUE(t->AdvFields[2].MinValue.IsNull());
}

TEST(TQdrSQLProcessorCreateTable, SecondCreateFailsUnlessIfNotExists) {
    MemorySQLTarget db;
    RunScript(db, "CREATE TABLE T (a INTEGER)");
    std::string message;
    // T and t are the same table, and the message repeats the name as the failing statement spells
    // it.
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE t (b INTEGER)", &message), 30247);
    EXPECT_NE(message.find("Table 't' already exists"), std::string::npos);
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE IF NOT EXISTS t (b INTEGER)"), 0);
    // IF NOT EXISTS skips the whole statement when the table is there: the first definition with
    // column a remains, and b is not merged in.
    EXPECT_EQ(db.Table("T")->AdvFields[0].Name, "a");
}

// Errors found while building the definition all surface as 30248, with the inner text quoted in
// the message. The cause can therefore be told from the message, not from the code.
TEST(TQdrSQLProcessorCreateTable, DefinitionErrorsAreWrappedAsCreateErrors) {
    MemorySQLTarget db;
    std::string message;
    // An index over a column the table does not have.
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE T (a INTEGER, INDEX X (b))", &message), 30248);
    EXPECT_NE(message.find("Error creating table: 'Cannot find index field 'b'"), std::string::npos) << message;
    // The failed CREATE leaves no table, so the next statements can use the name T again without
    // running into 30247.
    EXPECT_EQ(db.Table("T"), nullptr);
    // A BLOB compressed without a valid mode.
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE T (p BLOB BLOBCOMPRESSIONALGORITHM ZLIB)"), 30248);
    // Another database file is not this database.
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE 'other.qdb'.T (a INTEGER)", &message), 30248);
    EXPECT_NE(message.find("other.qdb"), std::string::npos);
}

// A script with a single faulty statement, and the code and message fragment it must raise.
struct ScriptError {
    const char* script;
    int32_t code;
    const char* text;  // expected part of the message, "" for none
};

// Adds nothing to the gtest base; it exists to carry the ScriptError parameter.
class TQdrSQLProcessorParseErrors : public ::testing::TestWithParam<ScriptError> {};

TEST_P(TQdrSQLProcessorParseErrors, RaiseTheirNativeError) {
    MemorySQLTarget db;
    // Gives the statements below a real table to name, so they fail for their wording and not for
    // a missing table. The duplicate CREATE case depends on it too.
    RunScript(db, "CREATE TABLE Existing (a INTEGER)");
    const ScriptError& c = GetParam();
    std::string message;
    // The message is printed on a mismatch; by then ErrorOf has filled it, since the streamed part
    // is evaluated after the comparison.
    EXPECT_EQ(ErrorOf(db, c.script, &message), c.code) << c.script << " -> " << message;
    EXPECT_NE(message.find(c.text), std::string::npos) << message;
    // Nothing but the first table exists: a failing statement ran nothing.
    EXPECT_EQ(db.TableNames(), std::vector<std::string>{"Existing"});
}

// Codes matter because texts repeat: CHANGE and SET raise the same wording as 30252 and 30253.
// Columns count from 1: in "CREATE TABLE T (a VARCHAR, ..." the comma is the 26th character. A
// wrong number of values is reported at the row's opening bracket, column 36. In "CREATE INDEX ON
// Existing (a)" the word ON is taken as the index name, so the error falls on Existing. Tests are
// numbered by position, so a case added in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TQdrSQLProcessorParseErrors,
    ::testing::Values(
        ScriptError{"   -- nothing\n", 30145, "Blank SQL command"},
        ScriptError{"CREATE TABLE T (a VARCHAR, b INTEGER)", 30233, "'(' symbol expected, but ',' found at line 1, column 26"},
        ScriptError{"CREATE TABLE T (a FLOAT(10))", 30229, "but '10' found at line 1, column 25"},
        ScriptError{"CREATE TABLE T (a VARCHAR(x))", 30235, "Decimal constant expected, but 'x'"},
        ScriptError{"CREATE TABLE T (a VARCHAR(5 6))", 30236, "but '6' found"},
        ScriptError{"CREATE TABLE T (a NUMERIC)", 30232, "Unknown field type 'NUMERIC' at line 1, column 19"},
        ScriptError{"CREATE TABLE T (a INTEGER, UNIQUE (a))", 30267, "'INDEX' keyword expected, but '('"},
        ScriptError{"CREATE TABLE T (a INTEGER, UNIQUE KEY (a))", 30268, "but 'KEY' found"},
        ScriptError{"CREATE TABLE T (a INTEGER, INDEX , (a))", 30269, "index name expected, but ','"},
        ScriptError{"CREATE TABLE T (a INTEGER,)", 30227, "Field name expected, but ')'"},
        ScriptError{"CREATE TABLE T (a 5)", 30228, "Field type expected, but '5'"},
        ScriptError{"CREATE TABLE T a INTEGER", 30226, "Token '(' expected, but 'INTEGER' found"},
        ScriptError{"CREATE TABLE", 30249, "Blank SQL command"},
        ScriptError{"CREATE TABLE IF EXISTS T (a INTEGER)", 30486, "Token 'NOT' expected, but 'EXISTS'"},
        ScriptError{"CREATE TABLE IF NOT T (a INTEGER)", 30487, "Token 'EXISTS' expected, but 'T'"},
        ScriptError{"CREATE TABLE T (IF EXISTS a INTEGER)", 30488, "Token 'NOT' expected"},
        ScriptError{"CREATE TABLE T (a INTEGER NOT 5)", 2011, "'NULL' expected (for NOT NULL), but '5'"},
        ScriptError{"CREATE TABLE T (a INTEGER DEFAULT 1 DEFAULT 2)", 30299, "default value for column 'a' declared twice"},
        ScriptError{"CREATE TABLE T (a INTEGER DEFAULT Foo)", 30297, "Error parsing parameter 'Foo'"},
        ScriptError{"CREATE TABLE T (a AUTOINC(VARCHAR))", 30295, "Unsupported Autoinc DataType (VARCHAR)"},
        ScriptError{"CREATE TABLE T (a AUTOINC(FOO))", 30294, "Unexpected token 'FOO'"},
        ScriptError{"CREATE TABLE T (a AUTOINCINTEGER(SMALLINT))", 30294, "Unexpected token 'SMALLINT'"},
        ScriptError{"CREATE TABLE T (a AUTOINC(INCREMENT x))", 30292, "Integer expected, but 'x'"},
        ScriptError{"CREATE TABLE T (a AUTOINC(INCREMENT 99999999999999999999))", 30291, "Integer expected"},
        ScriptError{"CREATE TABLE T (a INTEGER) extra", 30246, "Unexpected token 'extra' found at line 1, column 28"},
        ScriptError{"CREATE TABLE Existing (a INTEGER)", 30247, "Table 'Existing' already exists"},
        ScriptError{"CREATE VIEW V", 30147, "Object type keyword expected, but 'VIEW'"},
        ScriptError{"CREATE", 30148, "Unexpected end of SQL command found at line 1, column 1"},
        ScriptError{"DROP VIEW V", 30149, "Object type keyword expected"},
        ScriptError{"DROP", 30150, "Unexpected end of SQL command"},
        ScriptError{"ALTER INDEX x", 30151, "Object type keyword expected"},
        ScriptError{"ALTER", 30152, "Unexpected end of SQL command"},
        ScriptError{"RENAME", 30353, "Unexpected end of SQL command"},
        ScriptError{"GRANT x", 30153, "SQL token expected, but 'GRANT'"},
        ScriptError{"Foo x", 30154, "SQL token expected, but 'Foo'"},
        ScriptError{"SELECT * FROM Existing", 30901, "SELECT statements are not supported"},
        ScriptError{"(SELECT 1)", 30901, "SELECT statements are not supported"},
        ScriptError{"UPDATE Existing SET a = 1", 30902, "UPDATE statements are not supported"},
        ScriptError{"DELETE FROM Existing", 30903, "DELETE statements are not supported"},
        ScriptError{"INSERT INTO Existing SELECT * FROM Existing", 30904, "INSERT ... SELECT"},
        ScriptError{"INSERT", 30204, "Blank SQL command"},
        ScriptError{"INSERT Existing (a) VALUES (1)", 30206, "Token 'INTO' expected, but 'Existing'"},
        ScriptError{"INSERT INTO", 30205, "Unexpected end of SQL command"},
        ScriptError{"INSERT INTO (a) VALUES (1)", 30207, "Table name expected, but '('"},
        ScriptError{"INSERT INTO Existing (a, 5) VALUES (1, 2)", 2156, "Field name expected, but '5'"},
        ScriptError{"INSERT INTO Existing (a b) VALUES (1)", 30212, "')' or ',' symbol expected, but 'b'"},
        ScriptError{"INSERT INTO Existing (a) VALUES 1", 30214, "'(' symbol expected, but '1'"},
        ScriptError{"INSERT INTO Existing (a) VALUES (x)", 30357, "Error parsing parameter 'x'"},
        ScriptError{"INSERT INTO Existing (a, b) VALUES (1)", 20259,
                    "Number of field names doesn't equal to the number of field values: 2 <> 1. Found at line 1, column 36"},
        ScriptError{"DROP TABLE IF NOT Existing", 30485, "Token 'EXISTS' expected, but 'NOT'"},
        ScriptError{"DROP TABLE ,", 30230, "Table name expected, but ','"},
        ScriptError{"DROP TABLE Existing PASSWORD 5", 30238, "Quoted password expected"},
        ScriptError{"DROP INDEX Existing", 30498, "Table name expected"},
        ScriptError{"CREATE INDEX ON Existing (a)", 30271, "'ON' keyword expected, but 'Existing'"},
        ScriptError{"CREATE INDEX X Existing (a)", 30271, "'ON' keyword expected, but 'Existing'"},
        ScriptError{"CREATE UNIQUE X ON Existing (a)", 30267, "'INDEX' keyword expected, but 'X'"},
        ScriptError{"CREATE INDEX X ON Existing a", 30273, "'(' symbol expected, but 'a'"},
        ScriptError{"CREATE INDEX X ON Existing (a b)", 30276, "but 'b' found"},
        ScriptError{"CREATE INDEX X ON Existing (5)", 30274, "Field name expected, but '5'"},
        ScriptError{"ALTER TABLE Existing CHANGE a", 30252, "ADD, DROP or MODIFY keyword expected, but 'CHANGE'"},
        ScriptError{"ALTER TABLE Existing SET a", 30253, "ADD, DROP or MODIFY keyword expected, but 'SET'"},
        ScriptError{"ALTER TABLE Existing RENAME a b", 30352, "Token 'TO' expected, but 'b'"},
        ScriptError{"RENAME TABLE Existing AS x", 30355, "Token 'TO' expected"},
        ScriptError{"START", 30459, "Unexpected end of SQL command"},
        ScriptError{"START WORK", 30460, "Token 'TRANSACTION' expected, but 'WORK'"}));

// A script with 60 statements, shaped like a setup script that drops each table before creating
// it.
TEST(TQdrSQLProcessorScript, DropOfMissingTableIsNoErrorAndThirtyPairsRun) {
    MemorySQLTarget db;
    std::string script;
    for (int i = 0; i < 30; ++i) {
        std::string t = "T" + std::to_string(i);
        script += "DROP TABLE " + t + ";\nCREATE TABLE " + t + " (\n  [a] INTEGER\n);\n\n";
    }
    RunScript(db, script);
    EXPECT_EQ(db.TableNames().size(), 30u);
    // The log would start with a drop entry if DROP had reached the target for a table that does
    // not exist.
    EXPECT_EQ(db.Log.front(), "create T0");  // no drop was attempted
    // T1 and T2 go, and Missing is passed over, so 30 tables become 28. A plain DROP TABLE and one
    // with IF EXISTS treat an existing table alike.
    RunScript(db, "DROP TABLE T1; DROP TABLE IF EXISTS T2; DROP TABLE IF EXISTS Missing");
    EXPECT_EQ(db.Table("T1"), nullptr);
    EXPECT_EQ(db.Table("T2"), nullptr);
    EXPECT_EQ(db.TableNames().size(), 28u);
}

// Separates two kinds of failure. Text that cannot be split into tokens is found before the first
// statement runs; a statement that is well formed but cannot be carried out is found when its turn
// comes.
TEST(TQdrSQLProcessorScript, LexicalErrorAnywhereRunsNothingSemanticErrorKeepsEarlierStatements) {
    MemorySQLTarget db;
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE A (x INTEGER);\nCREATE TABLE B (x INTEGER);\nINSERT INTO A VALUES ('open"),
              30059);
    // 12x is neither a number nor a name. It stands in the third statement, yet the first two have
    // not run either.
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE A (x INTEGER);\nINSERT INTO A VALUES (1);\nINSERT INTO A VALUES (12x)"), 30062);
    // The empty log covers both scripts above, and it also means that the next script can create A
    // without a conflict.
    EXPECT_TRUE(db.Log.empty());
    // The second CREATE of A fails at run time, when A and B already exist; nothing undoes them.
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE A (x INTEGER);\nCREATE TABLE B (x INTEGER);\nCREATE TABLE A (y INTEGER);"),
              30247);
    EXPECT_NE(db.Table("A"), nullptr);
    EXPECT_NE(db.Table("B"), nullptr);
}

// Tokens are checked for the whole script at once, but grammar is checked statement by statement.
// The last CREATE lacks the size of its VARCHAR and would raise 30233; seeing 30247 proves that
// parsing had not got that far.
TEST(TQdrSQLProcessorScript, StatementsAfterAFailingOneAreNeverParsed) {
    MemorySQLTarget db;
    // The third statement would be a parse error; the second fails first.
    EXPECT_EQ(ErrorOf(db, "CREATE TABLE A (x INTEGER); CREATE TABLE A (x INTEGER); CREATE TABLE B (x VARCHAR)"), 30247);
    EXPECT_EQ(db.Table("B"), nullptr);
}

// Date is also a type keyword: the CREATE uses it bare as a column name, and the INSERT quotes it.
// Both must reach the same column.
TEST(TQdrSQLProcessorInsert, PostsRowsWithNowNullAndQuotedColumnNames) {
    MemorySQLTarget db;
    RunScript(db,
        "CREATE TABLE Version (\n  ID INTEGER DEFAULT 0,\n  Bez VARCHAR(20),\n  Nr FLOAT DEFAULT 0,\n"
        "  Date DATETIME DEFAULT now\n);");
    double before = Now();
    EXPECT_EQ(RunScript(db, "INSERT INTO Version (ID, Bez, Nr, 'Date') values (1, 'X', 2.8, now);"), 1);
    // One statement with two rows counts 2. The row of the script before is not included, because
    // the count starts anew with each processor.
    EXPECT_EQ(RunScript(db, "INSERT INTO Version (ID, Bez, Nr, 'Date') values (2, 'Y', 4, NULL), (3, 'Z', -1.5, NULL)"), 2);
    MemTable* t = db.Table("Version");
    ASSERT_EQ(t->Rows.size(), 3u);
    EXPECT_EQ(t->Value(0, "ID").AsInt64(), 1);
    EXPECT_EQ(t->Value(0, "Bez").AsText(), "X");
    EXPECT_EQ(t->Value(0, "Nr").AsDouble(), 2.8);
    EXPECT_GE(t->Value(0, "Date").AsDateTime(), before - 1.0 / 86400);
    // An explicit NULL clears the default the record got when initialised.
    EXPECT_TRUE(t->Value(1, "Date").IsNull());
    // The integer literal 4 is converted to the FLOAT column's type, and the minus sign of -1.5
    // belongs to the value.
    EXPECT_EQ(t->Value(1, "Nr").AsDouble(), 4.0);
    EXPECT_EQ(t->Value(2, "Nr").AsDouble(), -1.5);
}

// Without a column list, fewer values than columns are allowed: 7 goes to a, 'ab' to b, and c
// stays null. With a list the counts must match, or the statement raises 20259.
TEST(TQdrSQLProcessorInsert, ValuesWithoutColumnListGoByPosition) {
    MemorySQLTarget db;
    RunScript(db, "CREATE TABLE T (a INTEGER, b VARCHAR(5), c FLOAT)");
    RunScript(db, "INSERT INTO T VALUES (7, 'ab')");
    EXPECT_EQ(db.Table("T")->Value(0, "a").AsInt64(), 7);
    EXPECT_EQ(db.Table("T")->Value(0, "b").AsText(), "ab");
    EXPECT_TRUE(db.Table("T")->Value(0, "c").IsNull());
}

// Rows are posted one by one. Keys 1 and 2 are stored, the second 1 violates the key, and 3 is
// never tried, which leaves two records.
TEST(TQdrSQLProcessorInsert, FailingRowIsCancelledAndEarlierRowsStay) {
    MemorySQLTarget db;
    RunScript(db, "CREATE TABLE T (a INTEGER NOT NULL, PRIMARY KEY (a))");
    try {
        RunScript(db, "INSERT INTO T (a) VALUES (1), (2), (1), (3)");
        // Reached only if no exception came. FAIL records the failure and returns, so the catch
        // block does not swallow it.
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_NE(e.Message().find("C_PK$a"), std::string::npos);
    }
    ASSERT_EQ(db.Table("T")->Rows.size(), 2u);
    // A missing required value and an unknown column are caught as EDatabaseError. Neither may
    // leave a half-filled record, so the count below is still 2.
    EXPECT_THROW(RunScript(db, "INSERT INTO T (a) VALUES (NULL)"), EDatabaseError);
    EXPECT_THROW(RunScript(db, "INSERT INTO T (zz) VALUES (4)"), EDatabaseError);
    EXPECT_EQ(db.Table("T")->Rows.size(), 2u);
}

// Uses the processor directly, because RunScript has no way to pass parameters.
TEST(TQdrSQLProcessorInsert, ParametersGiveValues) {
    MemorySQLTarget db;
    RunScript(db, "CREATE TABLE T (a INTEGER, b VARCHAR(10))");
    TQdrLocalSQLProcessor processor(db);
    TQdrVariant n, s;
    n.SetAsInt64(42);
    s.SetText("param", TQdrStorageType::stString);
    // Added as N and S but written :n and :s, so names match without regard to case. The order of
    // adding matters as well: the first ? takes N and the second takes S.
    processor.Params().Add("N", n);
    processor.Params().Add("S", s);
    processor.SetText("INSERT INTO T (a, b) VALUES (:n, :s); INSERT INTO T VALUES (?, ?)");
    processor.Execute();
    // The count adds up over the script: one row from each of the two statements.
    EXPECT_EQ(processor.RowsAffected(), 2);
    // Row 1 comes from the second INSERT, so these lines check the values bound by position.
    EXPECT_EQ(db.Table("T")->Value(1, "a").AsInt64(), 42);
    EXPECT_EQ(db.Table("T")->Value(1, "b").AsText(), "param");
}

// NOCASE and DESC are kept per column, in lists beside the key columns. Both follow b here, so a
// appears in neither, and the key order b, a is that of the statement.
TEST(TQdrSQLProcessorIndex, CreateAndDropIndex) {
    MemorySQLTarget db;
    RunScript(db, "CREATE TABLE T (a INTEGER, b VARCHAR(9))");
    RunScript(db, "CREATE UNIQUE INDEX Ix ON T (b NOCASE DESC, a)");
    const TQdrAdvIndexDef* ix = IndexNamed(*db.Table("T"), "Ix");
    ASSERT_NE(ix, nullptr);
    EXPECT_TRUE(ix->Options.Unique);
    EXPECT_EQ(SplitFieldList(ix->Fields), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(SplitFieldList(ix->CaseInsFields), (std::vector<std::string>{"b"}));
    EXPECT_EQ(SplitFieldList(ix->DescFields), (std::vector<std::string>{"b"}));
    // An index is dropped by table and index name together; a bare index name raises 30498.
    RunScript(db, "DROP INDEX T.Ix");
    EXPECT_EQ(IndexNamed(*db.Table("T"), "Ix"), nullptr);
}

TEST(TQdrSQLProcessorTruncate, EmptiesAnExistingTableOnly) {
    MemorySQLTarget db;
    RunScript(db, "CREATE TABLE T (a AUTOINC, b INTEGER); INSERT INTO T (b) VALUES (1), (2)");
    // The word TABLE is optional, as the next TRUNCATE shows. Unlike DROP TABLE, truncating a
    // missing table is an error.
    RunScript(db, "TRUNCATE TABLE T");
    EXPECT_TRUE(db.Table("T")->Rows.empty());
    std::string message;
    EXPECT_EQ(ErrorOf(db, "TRUNCATE Missing", &message), 30491);
    EXPECT_NE(message.find("Table 'Missing' not found"), std::string::npos);
}

// Runs a chain of changes on one table, each step building on the last, so the order of the blocks
// matters.
TEST(TQdrSQLProcessorAlter, AddDropModifyAndRenameKeepTheRecords) {
    MemorySQLTarget db;
    RunScript(db,
        "CREATE TABLE T (ID AUTOINC, Name VARCHAR(10), Old INTEGER, INDEX Nm (Name NOCASE), INDEX Od (Old));"
        "INSERT INTO T (Name, Old) VALUES ('eins', 1), ('zwei', 2)");
    // Name exists, so IF NOT EXISTS skips that entry and its VARCHAR(3) is ignored, while Neu is
    // still added. Three columns become four.
    RunScript(db, "ALTER TABLE T ADD (Neu FLOAT DEFAULT 5, IF NOT EXISTS Name VARCHAR(3))");
    MemTable* t = db.Table("T");
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->AdvFields.Count(), 4);
    ASSERT_EQ(t->Rows.size(), 2u);
    EXPECT_EQ(t->Value(1, "Name").AsText(), "zwei");
    // The records keep their auto-increment values; they are not numbered again.
    EXPECT_EQ(t->Value(1, "ID").AsInt64(), 2);
    EXPECT_EQ(t->Value(1, "Neu").AsDouble(), 5.0);  // new column gets its default

    RunScript(db, "ALTER TABLE T DROP Old");
    // Fetched again after each ALTER, since the old pointer must not be relied on once the table
    // has been restructured.
    t = db.Table("T");
    EXPECT_EQ(t->FieldIndex("Old"), -1);
    EXPECT_EQ(IndexNamed(*t, "Od"), nullptr);  // the index over the dropped column went with it
    EXPECT_NE(IndexNamed(*t, "Nm"), nullptr);

    RunScript(db, "ALTER TABLE T MODIFY (Name VARCHAR(30) NOT NULL)");
    t = db.Table("T");
    EXPECT_EQ(t->AdvFields[t->FieldIndex("Name")].Size, 30);
    EXPECT_TRUE(t->AdvFields[t->FieldIndex("Name")].Required);

    RunScript(db, "ALTER TABLE T RENAME COLUMN Name TO Titel");
    t = db.Table("T");
    EXPECT_EQ(t->Value(0, "Titel").AsText(), "eins");
    // The index keeps its name Nm, but its column list follows the renamed column.
    EXPECT_EQ(SplitFieldList(IndexNamed(*t, "Nm")->Fields), std::vector<std::string>{"Titel"});

    // Both spellings of a table rename, chained: T becomes U, then V, with the records carried
    // along.
    RunScript(db, "ALTER TABLE T RENAME TO U; RENAME TABLE U TO V");
    ASSERT_NE(db.Table("V"), nullptr);
    EXPECT_EQ(db.Table("V")->Rows.size(), 2u);
    // Only T's successor is left: no temporary table stays behind.
    EXPECT_EQ(db.TableNames(), std::vector<std::string>{"V"});
}

// Every failure in ALTER TABLE reaches the caller as 30265; the actual cause stands in the
// message.
TEST(TQdrSQLProcessorAlter, ErrorsAreWrappedAndLeaveTheTableAsItWas) {
    MemorySQLTarget db;
    // The null in b is what makes the later change to NOT NULL fail.
    RunScript(db, "CREATE TABLE T (a INTEGER, b INTEGER); INSERT INTO T VALUES (1, NULL)");
    std::string message;
    EXPECT_EQ(ErrorOf(db, "ALTER TABLE T ADD (a INTEGER)", &message), 30265);
    EXPECT_NE(message.find("Field by name 'a' already exists"), std::string::npos);
    EXPECT_EQ(ErrorOf(db, "ALTER TABLE T DROP zz", &message), 30265);
    EXPECT_NE(message.find("Field 'zz' not found"), std::string::npos);
    EXPECT_EQ(ErrorOf(db, "ALTER TABLE T MODIFY (zz INTEGER)", &message), 30265);
    // The inner error's number appears in the message text, while NativeError holds the outer
    // 30265.
    EXPECT_NE(message.find("30259"), std::string::npos);
    // A record that does not fit the new structure stops the restructure.
    EXPECT_EQ(ErrorOf(db, "ALTER TABLE T MODIFY (b INTEGER NOT NULL)", &message), 30265);
    EXPECT_NE(message.find("Restructure table error"), std::string::npos);
    // The failed restructure must remove what it built: T alone is left, with its record and with
    // b still optional.
    EXPECT_EQ(db.TableNames(), std::vector<std::string>{"T"});
    EXPECT_EQ(db.Table("T")->Rows.size(), 1u);
    EXPECT_FALSE(db.Table("T")->AdvFields[1].Required);
}

TEST(TQdrSQLProcessorTransaction, StartCommitRollbackReachTheDatabase) {
    MemorySQLTarget db;
    RunScript(db, "CREATE TABLE T (a INTEGER)");
    // The transaction spans statements of one script. FLUSH is passed on to the target, which
    // records it for the latest commit.
    RunScript(db, "START TRANSACTION; INSERT INTO T VALUES (1); COMMIT WORK FLUSH");
    EXPECT_EQ(db.Commits, 1);
    EXPECT_TRUE(db.LastCommitFlushed);
    RunScript(db, "START TRANSACTION; INSERT INTO T VALUES (2); ROLLBACK");
    // The rollback takes back the record with 2; the one committed before remains.
    EXPECT_EQ(db.Table("T")->Rows.size(), 1u);
    RunScript(db, "START TRANSACTION; COMMIT");
    EXPECT_FALSE(db.LastCommitFlushed);
    // Transactions do not nest. The second START throws, but the first one stays open, as the next
    // line checks, and ending it is left to the caller.
    EXPECT_THROW(RunScript(db, "START TRANSACTION; START TRANSACTION"), EDatabaseError);
    EXPECT_TRUE(db.InTransaction());
}

// Parses without a target and executes nothing, so T need not exist. Optional words such as
// UNIQUE, or TABLE after RENAME, must not change the class chosen.
TEST(TQdrSQLProcessorDispatch, FirstTokensPickTheStatementObject) {
    const std::pair<const char*, const char*> cases[] = {
        {"CREATE TABLE T (a INTEGER)", "TQdrDDLCreateTable"},
        {"CREATE INDEX I ON T (a)", "TQdrDDLCreateIndex"},
        {"CREATE UNIQUE INDEX I ON T (a)", "TQdrDDLCreateIndex"},
        {"DROP TABLE T", "TQdrDDLDropTable"},
        {"DROP INDEX T.I", "TQdrDDLDropIndex"},
        {"ALTER TABLE T DROP a", "TQdrDDLAlterTable"},
        {"RENAME TABLE T TO U", "TQdrDDLRenameTable"},
        {"RENAME T TO U", "TQdrDDLRenameTable"},
        {"TRUNCATE T", "TQdrDDLTruncateTable"},
        {"INSERT INTO T VALUES (1)", "TQdrSQLInsert"},
        {"START TRANSACTION", "TQdrSQLStartTransaction"},
        {"COMMIT", "TQdrSQLCommit"},
        {"ROLLBACK", "TQdrSQLRollback"},
    };
    for (const auto& [text, cls] : cases) {
        TQdrLexer lexer(text, nullptr);
        // The lexer has to be moved to its first statement before ParseSqlStatement can read
        // tokens from it.
        ASSERT_TRUE(lexer.NextStatement());
        EXPECT_EQ(ParseSqlStatement(lexer)->ClassName(), cls) << text;
    }
}

}  // namespace
}  // namespace traxel
