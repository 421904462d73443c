// INSERT ... VALUES runs every row as record entry does: Insert, the values
// assigned, Post through the table component. So each rule of the table
// holds for rows a script inserts: defaults, auto-increment values (an
// explicit value moves the counter), limits, NOT NULL, check and key
// constraints. A row that fails stops the statement and leaves nothing; the
// rows before it stay; the table's trees and counters stay whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdr/dataset/QdrTableIntegrity.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

struct InsertCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold nothing
    // but letters, digits and underscores, as gtest demands.
    const char* name;
    const char* create;
    // Run in order, each as a statement of its own, until one fails.
    std::vector<const char*> inserts;
    const char* error;  // part of the message of the statement that fails; "" when none fails
    std::vector<std::string> rows;  // the table afterwards, fields joined by "|"
};

// Every case works on its own table T in a fresh file. Where a statement fails midway, the good
// rows before the bad one are expected in the result: with MAXVALUE 2, 'a' and 'b' get 1 and 2 and
// stay, while 'c' would need 3 and is refused. With CYCLED the same third row gets 0, the minimum,
// although counting began at 1.
std::vector<InsertCase> Cases() {
    return {
        {"ExplicitAutoincValueMovesTheCounter", "CREATE TABLE T (Nr AUTOINC, Name VARCHAR(10))",
         {"INSERT INTO T (Name) VALUES ('a'), ('b')", "INSERT INTO T (Nr, Name) VALUES (10, 'c')",
          "INSERT INTO T (Name) VALUES ('d')"},
         "",
         {"1|a", "2|b", "10|c", "11|d"}},
        {"AutoincBeyondMaximumFails", "CREATE TABLE T (Nr AUTOINC(MAXVALUE 2), Name VARCHAR(10))",
         {"INSERT INTO T (Name) VALUES ('a'), ('b'), ('c')"},
         "Autoinc max value exceeded for field 'Nr'",
         {"1|a", "2|b"}},
        {"CycledAutoincRestartsAtMinimum", "CREATE TABLE T (Nr AUTOINC(MAXVALUE 2, CYCLED), Name VARCHAR(10))",
         {"INSERT INTO T (Name) VALUES ('a'), ('b'), ('c')"},
         "",
         {"1|a", "2|b", "0|c"}},
        {"ValueBelowMinValueIsRefused", "CREATE TABLE T (a INTEGER MINVALUE 0, b VARCHAR(5))",
         {"INSERT INTO T VALUES (3, 'x'), (-5, 'y')"},
         "cannot be lower than '0'",
         {"3|x"}},
        {"ValueAboveMaxValueIsRefused", "CREATE TABLE T (a INTEGER MAXVALUE 10, b VARCHAR(5))",
         {"INSERT INTO T VALUES (10, 'x'), (11, 'y')"},
         "cannot be greater than '10'",
         {"10|x"}},
        {"NotNullColumnLeftEmptyIsRefused", "CREATE TABLE T (a INTEGER NOT NULL, b VARCHAR(5))",
         {"INSERT INTO T (b) VALUES ('x')"},
         "Feld 'a' muss einen Wert haben",
         {}},
        {"EmptyTextInNotNullTextColumnIsRefused", "CREATE TABLE T (a VARCHAR(5) NOT NULL, b INTEGER)",
         {"INSERT INTO T VALUES ('', 1)"},
         "Feld 'a' muss einen Wert haben",
         {}},
        {"DuplicatePrimaryKeyStopsTheStatement", "CREATE TABLE T (a INTEGER, b VARCHAR(5), PRIMARY KEY (a))",
         {"INSERT INTO T VALUES (1, 'x'), (1, 'y'), (2, 'z')"},
         "Primary Key constraint 'C_PK$a' violated",
         {"1|x"}},
        {"DuplicateUniqueKeyStopsTheStatement", "CREATE TABLE T (a INTEGER, b VARCHAR(5), UNIQUE INDEX U (b))",
         {"INSERT INTO T VALUES (1, 'x'), (2, 'x')"},
         "Constraint unique",
         {"1|x"}},
        {"DefaultsFillColumnsNotGiven", "CREATE TABLE T (a INTEGER DEFAULT 7, b VARCHAR(5) DEFAULT 'q', c FLOAT)",
         {"INSERT INTO T (c) VALUES (1.5)"},
         "",
         {"7|q|1.5"}},
        {"EmptyTextIsNullInTextColumns", "CREATE TABLE T (a VARCHAR(5), b INTEGER)",
         {"INSERT INTO T VALUES ('', 4)"},
         "",
         {"<null>|4"}},
        {"EmptyTextIsNoInteger", "CREATE TABLE T (a INTEGER, b VARCHAR(5))",
         {"INSERT INTO T VALUES (1, 'x'), ('', 'y')"},
         "Cannot convert value ''",
         {"1|x"}},
    };
}

class TQdrSQLInsert : public ::testing::TestWithParam<InsertCase> {};

TEST_P(TQdrSQLInsert, RowsKeepEveryRuleOfRecordEntry) {
    const InsertCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("insert.qdb");
    std::string failure;
    {
        // The block limits the life of db: it is closed and destroyed before the integrity check
        // below is given the same path.
        TQdrDatabase db;
        db.SetDatabaseName("sqlinsert");
        db.SetDatabaseFileName(path);
        db.MaxConnections = 10;
        db.MultiUser = true;
        db.CreateDatabase();
        // The query is tied to db by nothing but the shared name "sqlinsert", so both names must
        // stay equal. A new query per statement carries no state over from the one before.
        auto run = [&](const std::string& sql) {
            TQdrQuery q;
            q.SetDatabaseName("sqlinsert");
            q.SetSQLText(sql);
            q.Execute();
        };
        // Outside the try on purpose of the check: a CREATE that throws ends the test as an error
        // and is not mistaken for the expected INSERT failure.
        run(c.create);
        for (const char* sql : c.inserts) {
            // The first failing statement ends the run, and failure keeps its message; an empty
            // failure means that all statements ran.
            try {
                run(sql);
            } catch (const std::exception& e) {
                failure = e.what();
                break;
            }
        }
        db.Close();
    }
    // The empty case needs its own branch, because find("") returns 0 for any message and would
    // let an unexpected failure pass.
    if (std::string(c.error).empty())
        EXPECT_EQ(failure, "");
    else
        EXPECT_NE(failure.find(c.error), std::string::npos) << "message: " << failure;
    // Reads the table from the file by its path, so the rows compared are the stored ones. The
    // vectors must agree in order as well as content.
    const qdrtest::TableIntegrity table = qdrtest::CheckTableIntegrity(path, "T");
    EXPECT_EQ(table.Rows, c.rows);
}

// The first argument is a name prefix, while Cases() inside ValuesIn is the function above. A test
// is then called, for example,
// Cases/TQdrSQLInsert.RowsKeepEveryRuleOfRecordEntry/AutoincBeyondMaximumFails.
INSTANTIATE_TEST_SUITE_P(Cases, TQdrSQLInsert, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<InsertCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace traxel
