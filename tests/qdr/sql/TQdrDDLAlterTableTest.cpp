// ALTER TABLE on a table that holds records: every kind of column change
// restructures the table with its records (each column keeps the values of
// the column it comes from, a new column its default), its indexes and its
// constraints; what cannot be done is refused and leaves the table as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qdr/dataset/QdrTableIntegrity.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

struct AlterCase {
    const char* name;
    const char* alter;
    const char* error;  // part of the message when the change is refused; "" when it succeeds
    std::vector<std::string> rows;
    const char* after;  // a statement that must then succeed ("" for none)
    const char* refused;  // a statement the table's rules must then refuse ("" for none)
};

constexpr char kCreate[] =
    "CREATE TABLE T (Nr AUTOINC, Name VARCHAR(10) NOT NULL, Menge INTEGER MINVALUE 0, PRIMARY KEY (Nr), "
    "UNIQUE INDEX UName (Name));"
    "INSERT INTO T (Name, Menge) VALUES ('a', 1), ('b', 2), ('c', 3)";

std::vector<AlterCase> Cases() {
    return {
        {"AddColumnTakesItsDefault", "ALTER TABLE T ADD (Ort VARCHAR(20) DEFAULT 'Bern')", "",
         {"1|a|1|Bern", "2|b|2|Bern", "3|c|3|Bern"}, "INSERT INTO T (Name) VALUES ('d')",
         "INSERT INTO T (Name) VALUES ('a')"},
        {"AddExistingColumnIsRefused", "ALTER TABLE T ADD (Menge INTEGER)", "Field by name 'Menge' already exists",
         {"1|a|1", "2|b|2", "3|c|3"}, "", ""},
        {"DropColumnKeepsTheOthers", "ALTER TABLE T DROP Menge", "", {"1|a", "2|b", "3|c"},
         "INSERT INTO T (Name) VALUES ('d')", "INSERT INTO T (Name) VALUES ('b')"},
        {"DropMissingColumnIsRefused", "ALTER TABLE T DROP Gibtsnicht", "Gibtsnicht", {"1|a|1", "2|b|2", "3|c|3"}, "", ""},
        {"ModifyWidensAColumnWithItsValues", "ALTER TABLE T MODIFY (Menge LARGEINT)", "",
         {"1|a|1", "2|b|2", "3|c|3"}, "INSERT INTO T (Name, Menge) VALUES ('d', 5000000000)", ""},
        {"RenameColumnKeepsValuesAndIndexes", "ALTER TABLE T RENAME COLUMN Name TO Bez", "",
         {"1|a|1", "2|b|2", "3|c|3"}, "INSERT INTO T (Bez) VALUES ('d')", "INSERT INTO T (Bez) VALUES ('a')"},
    };
}

class TQdrDDLAlterTable : public ::testing::TestWithParam<AlterCase> {};

TEST_P(TQdrDDLAlterTable, ChangesAFilledTableWithItsRecordsAndRules) {
    const AlterCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("alter.qdb");
    std::string failure, afterFailure, refusal;
    {
        TQdrDatabase db;
        db.SetDatabaseName("sqlalter");
        db.SetDatabaseFileName(path);
        db.MultiUser = true;
        db.CreateDatabase();
        auto run = [&](const std::string& sql) {
            TQdrQuery q;
            q.SetDatabaseName("sqlalter");
            q.SetSQLText(sql);
            q.Execute();
        };
        run(kCreate);
        try {
            run(c.alter);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        const qdrtest::TableIntegrity t = [&] {
            db.Close();
            return qdrtest::CheckTableIntegrity(path, "T");
        }();
        EXPECT_EQ(t.Rows, c.rows);
        db.Open();
        if (*c.after) {
            try {
                run(c.after);
            } catch (const std::exception& e) {
                afterFailure = e.what();
            }
        }
        if (*c.refused) {
            try {
                run(c.refused);
            } catch (const std::exception& e) {
                refusal = e.what();
            }
        }
        db.Close();
    }
    if (*c.error)
        EXPECT_NE(failure.find(c.error), std::string::npos) << "message: " << failure;
    else
        EXPECT_EQ(failure, "");
    EXPECT_EQ(afterFailure, "");
    if (*c.refused) EXPECT_NE(refusal, "") << c.refused << " was accepted";
    // Trees and counters of the table are whole after everything.
    const qdrtest::TableIntegrity t = qdrtest::CheckTableIntegrity(path, "T");
    EXPECT_EQ(t.CounterRecords, int64_t(c.rows.size() + (*c.after ? 1 : 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, TQdrDDLAlterTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AlterCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace traxel
