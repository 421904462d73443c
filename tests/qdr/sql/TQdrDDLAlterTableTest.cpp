// ALTER TABLE on a table that holds records: every kind of column change
// restructures the table with its records (each column keeps the values of
// the column it comes from, a new column its default), its indexes, its
// constraints and its auto-increment counters (which never go back, also
// when the records with the highest values were deleted); what cannot be
// done is refused and leaves the table as it was.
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
    if (*c.refused) {
        EXPECT_NE(refusal, "") << c.refused << " was accepted";
    }
    // Trees and counters of the table are whole after everything.
    const qdrtest::TableIntegrity t = qdrtest::CheckTableIntegrity(path, "T");
    EXPECT_EQ(t.CounterRecords, int64_t(c.rows.size() + (*c.after ? 1 : 0)));
}

INSTANTIATE_TEST_SUITE_P(Cases, TQdrDDLAlterTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<AlterCase>& p) { return std::string(p.param.name); });

// The counter cases start from a table whose records 1 to 10 were inserted
// and 6 to 10 deleted again: the counter stands at 10, the highest value
// left in the records is 5.
struct CounterCase {
    const char* name;
    const char* alter;
    int64_t counterAfter;  // the counter of the first field after the change
    int64_t next;          // the value the next record gets
};

std::vector<CounterCase> CounterCases() {
    return {
        {"AddColumn", "ALTER TABLE T ADD (Ort VARCHAR(20))", 10, 11},
        {"DropColumn", "ALTER TABLE T DROP Menge", 10, 11},
        {"ModifyOtherColumn", "ALTER TABLE T MODIFY (Menge LARGEINT)", 10, 11},
        {"ModifyIncrementOfTheCounter", "ALTER TABLE T MODIFY (Nr AUTOINC(INCREMENT 5))", 10, 15},
        {"ModifyStartAboveTheCounter", "ALTER TABLE T MODIFY (Nr AUTOINC(INITIALVALUE 100))", 100, 101},
        {"RenameTheCounterColumn", "ALTER TABLE T RENAME COLUMN Nr TO Id", 10, 11},
    };
}

void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

class TQdrDDLAlterTableCounter : public ::testing::TestWithParam<CounterCase> {
protected:
    void Run(const std::string& sql) {
        TQdrQuery q;
        q.SetDatabaseName("sqlaltercount");
        q.SetSQLText(sql);
        q.Execute();
    }
    TempDir dir_;
    const std::string path_ = dir_.File("altercount.qdb");
};

std::vector<std::string> FirstColumn(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const std::string& r : rows) out.push_back(r.substr(0, r.find('|')));
    return out;
}

TEST_P(TQdrDDLAlterTableCounter, NextValueContinuesAfterTheHighestEverHandedOut) {
    const CounterCase& c = GetParam();
    TQdrDatabase db;
    db.SetDatabaseName("sqlaltercount");
    db.SetDatabaseFileName(path_);
    db.MultiUser = true;
    db.CreateDatabase();
    std::string fill = "CREATE TABLE T (Nr AUTOINC, Name VARCHAR(10), Menge INTEGER, PRIMARY KEY (Nr));"
                       "INSERT INTO T (Name, Menge) VALUES ";
    for (int i = 1; i <= 10; ++i) fill += (i > 1 ? ", ('r" : "('r") + std::to_string(i) + "', " + std::to_string(i) + ")";
    Run(fill);
    {
        TQdrTable t;
        t.SetDatabaseName("sqlaltercount");
        t.SetTableName("T");
        t.Open();
        t.First();
        while (!t.Eof()) {
            if (t.FieldByName("Nr").AsInteger() > 5)
                t.Delete();
            else
                t.Next();
        }
        t.Close();
    }
    Run(c.alter);
    db.Close();
    const qdrtest::TableIntegrity altered = qdrtest::CheckTableIntegrity(path_, "T");
    EXPECT_EQ(FirstColumn(altered.Rows), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    ASSERT_FALSE(altered.Autoinc.empty());
    EXPECT_EQ(altered.Autoinc[0], c.counterAfter);

    db.Open();
    Run("INSERT INTO T (Name) VALUES ('neu')");
    db.Close();
    const qdrtest::TableIntegrity after = qdrtest::CheckTableIntegrity(path_, "T");
    ASSERT_EQ(after.Rows.size(), 6u);
    EXPECT_EQ(FirstColumn(after.Rows).back(), std::to_string(c.next));
    EXPECT_EQ(after.Autoinc[0], c.next);
}

INSTANTIATE_TEST_SUITE_P(Cases, TQdrDDLAlterTableCounter, ::testing::ValuesIn(CounterCases()),
                         [](const ::testing::TestParamInfo<CounterCase>& p) { return std::string(p.param.name); });

// A table open in a dataset cannot be replaced: the change is refused
// before anything is copied (the old table cannot be had exclusively), no
// copy is left and the table stays as it was; once the dataset is closed
// the same change goes through.
TEST(TQdrDDLAlterTableOpenTable, RefusedWhileOpenAndLeavesNoCopyBehind) {
    TempDir dir;
    const std::string path = dir.File("alteropen.qdb");
    TQdrDatabase db;
    db.SetDatabaseName("sqlalteropen");
    db.SetDatabaseFileName(path);
    db.MultiUser = true;
    db.CreateDatabase();
    auto run = [](const std::string& sql) {
        TQdrQuery q;
        q.SetDatabaseName("sqlalteropen");
        q.SetSQLText(sql);
        q.Execute();
    };
    run("CREATE TABLE T (Nr AUTOINC, Name VARCHAR(10), PRIMARY KEY (Nr)); INSERT INTO T (Name) VALUES ('a'), ('b')");
    std::string failure;
    {
        TQdrTable open;
        open.SetDatabaseName("sqlalteropen");
        open.SetTableName("T");
        open.Open();
        try {
            run("ALTER TABLE T ADD (Ort VARCHAR(20))");
        } catch (const std::exception& e) {
            failure = e.what();
        }
        EXPECT_EQ(db.DiskData().GetTableNames(), std::vector<std::string>{"T"});
        open.Close();
    }
    EXPECT_NE(failure.find("Cannot access table 'T' in exclusive mode"), std::string::npos) << failure;
    db.Close();
    EXPECT_EQ(qdrtest::CheckTableIntegrity(path, "T").Rows, (std::vector<std::string>{"1|a", "2|b"}));
    db.Open();
    run("ALTER TABLE T ADD (Ort VARCHAR(20))");
    db.Close();
    EXPECT_EQ(qdrtest::CheckTableIntegrity(path, "T").Rows, (std::vector<std::string>{"1|a|<null>", "2|b|<null>"}));
}

}  // namespace
}  // namespace traxel
