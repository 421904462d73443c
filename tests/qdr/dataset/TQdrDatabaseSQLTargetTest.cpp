// Scripts against a database through the dataset layer's target: every
// INSERT row is entered through a table component (defaults, auto-increment
// values, the required-field check), the catalogue statements reach the
// file, and the transaction statements are the database's own transaction.
// Afterwards every tree and the counters of the table are whole.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qdr/dataset/QdrTableIntegrity.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrDatabaseSQLTarget.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/sql/TQdrSQLProcessor.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

class TQdrDatabaseSQLTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        db_.SetDatabaseName("sqltarget");
        db_.SetDatabaseFileName(path_);
        db_.MaxConnections = 10;
        db_.MultiUser = true;
        db_.CreateDatabase();
        db_.Open();
        target_ = std::make_unique<TQdrDatabaseSQLTarget>(db_, "");
    }
    void TearDown() override { Close(); }
    void Close() {
        target_.reset();
        db_.Close();
    }
    void Run(const std::string& script) {
        TQdrLocalSQLProcessor p(*target_);
        p.SetText(script);
        p.Execute();
    }
    int32_t ErrorOf(const std::string& script) {
        return ::qdrtest::NativeErrorOf([&] { Run(script); });
    }
    int RecordCount(const std::string& table) {
        TQdrTable t;
        t.SetDatabaseName("sqltarget");
        t.SetTableName(table);
        t.Open();
        int n = t.RecordCount();
        t.Close();
        return n;
    }
    // Closes the database and checks the table's trees and counters.
    qdrtest::TableIntegrity ClosedTable(const std::string& table) {
        Close();
        return qdrtest::CheckTableIntegrity(path_, table);
    }

    TempDir dir_;
    std::string path_ = dir_.File("t.qdb");
    TQdrDatabase db_;
    std::unique_ptr<TQdrDatabaseSQLTarget> target_;
};

TEST_F(TQdrDatabaseSQLTargetTest, AutoincValuesDefaultsAndRequiredColumns) {
    Run("CREATE TABLE T (Nr AUTOINC(INCREMENT 10, INITIALVALUE 100), Name VARCHAR(10) NOT NULL, "
        "Menge FLOAT DEFAULT 100 NOT NULL)");
    Run("INSERT INTO T (Name) VALUES ('a'), ('b')");
    // An empty text is no value for a required column; nothing is stored.
    try {
        Run("INSERT INTO T (Name) VALUES ('')");
        ADD_FAILURE() << "an empty required text was stored";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("Feld 'Name' muss einen Wert haben"), std::string::npos) << e.what();
    }
    EXPECT_EQ(RecordCount("T"), 2);
    const qdrtest::TableIntegrity t = ClosedTable("T");
    EXPECT_EQ(t.Rows, (std::vector<std::string>{"110|a|100", "120|b|100"}));
    ASSERT_EQ(t.Autoinc.size(), 3u);
    EXPECT_EQ(t.Autoinc[0], 120);
}

TEST_F(TQdrDatabaseSQLTargetTest, TruncateRenameAndTransactions) {
    Run("CREATE TABLE T (a INTEGER); INSERT INTO T VALUES (1), (2)");
    Run("TRUNCATE TABLE T");
    EXPECT_EQ(RecordCount("T"), 0);
    Run("START TRANSACTION; INSERT INTO T VALUES (3); COMMIT");
    EXPECT_EQ(RecordCount("T"), 1);
    Run("START TRANSACTION; INSERT INTO T VALUES (4); ROLLBACK");
    EXPECT_EQ(RecordCount("T"), 1);
    EXPECT_EQ(ErrorOf("START TRANSACTION; CREATE TABLE U (a INTEGER)"), 30248);
    Run("ROLLBACK");
    Run("RENAME TABLE T TO V");
    EXPECT_EQ(db_.DiskData().GetTableNames(), std::vector<std::string>{"V"});
    EXPECT_EQ(RecordCount("V"), 1);
    const qdrtest::TableIntegrity v = ClosedTable("V");
    EXPECT_EQ(v.Rows, std::vector<std::string>{"3"});
}

}  // namespace
}  // namespace traxel
