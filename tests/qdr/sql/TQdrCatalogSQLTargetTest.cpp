// Statements against an open database file through its catalogue: what the
// catalogue carries, what it refuses with a native error (entering and
// reading records), and that a refused or failing statement leaves the file
// as it was.
#include <gtest/gtest.h>

#include <string>

#include "qdr/schema/QdrDefConversions.h"
#include "qdr/dataset/QdrTableIntegrity.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/sql/TQdrSQLProcessor.h"
#include "qdr/sql/TQdrCatalogSQLTarget.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

class TQdrCatalogSQLTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("t.qdb");
        ::qdrtest::CreateEmptyDatabase(path_);
        TQdrDatabaseOpenParams params;
        params.FileName = path_;
        db_.OpenDatabase(params);
        session_ = db_.ConnectSession();
        target_ = std::make_unique<TQdrCatalogSQLTarget>(db_, session_);
    }
    void TearDown() override { Close(); }
    void Close() {
        if (!target_) return;
        target_.reset();
        db_.DisconnectSession(session_);
        if (db_.IsOpen()) db_.CloseDatabase();
    }
    // Closes the database and checks the table's trees and counters.
    qdrtest::TableIntegrity ClosedTable(const std::string& table) {
        Close();
        return qdrtest::CheckTableIntegrity(path_, table);
    }
    void Run(const std::string& script) {
        TQdrLocalSQLProcessor p(*target_);
        p.SetText(script);
        p.Execute();
    }
    int32_t ErrorOf(const std::string& script, std::string* message = nullptr) {
        try {
            Run(script);
        } catch (const EQdrException& e) {
            if (message) *message = e.Message();
            return e.NativeError;
        }
        return 0;
    }
    int64_t RecordCount(const std::string& table) {
        TQdrDiskTableData t(db_, table);
        t.OpenTable(session_, false);
        int64_t n = t.RecordManager().RecordCount;
        t.CloseTable(session_);
        return n;
    }

    TempDir dir_;
    std::string path_;
    TQdrDiskDatabaseData db_;
    int32_t session_ = 0;
    std::unique_ptr<TQdrCatalogSQLTarget> target_;
};

TEST_F(TQdrCatalogSQLTargetTest, RefusesWhatItDoesNotCarryAndKeepsTheFile) {
    Run("CREATE TABLE T (a INTEGER, Pic BLOB)");
    std::string message;
    // Records are entered through a table component only (the database's
    // target); storage alone offers no way around record entry.
    EXPECT_EQ(ErrorOf("INSERT INTO T (a) VALUES (1)", &message), 30906);
    EXPECT_NE(message.find("inserting records"), std::string::npos) << message;
    EXPECT_EQ(ErrorOf("ALTER TABLE T ADD (b INTEGER)", &message), 30265);
    EXPECT_NE(message.find("Restructure table error"), std::string::npos) << message;
    EXPECT_EQ(ErrorOf("CREATE TABLE 'other.qdb'.U (a INTEGER)", &message), 30248);
    EXPECT_NE(message.find("other.qdb"), std::string::npos);
    EXPECT_EQ(db_.GetTableNames(), std::vector<std::string>{"T"});
    EXPECT_EQ(RecordCount("T"), 0);
    TQdrSQLTableRef ref;
    ref.TableName = "T";
    TQdrAdvFieldDefs fields;
    TQdrAdvIndexDefs indexes;
    target_->ReadTableDefs(ref, fields, indexes);
    EXPECT_EQ(FieldNamesOf(fields), (std::vector<std::string>{"a", "Pic"}));
    const qdrtest::TableIntegrity t = ClosedTable("T");
    EXPECT_TRUE(t.Rows.empty());
    EXPECT_EQ(t.ChangeCounter, 0);
}

TEST_F(TQdrCatalogSQLTargetTest, TruncateAndRenameAnEmptyTable) {
    Run("CREATE TABLE T (a INTEGER)");
    Run("TRUNCATE TABLE T");
    EXPECT_EQ(RecordCount("T"), 0);
    EXPECT_EQ(ErrorOf("START TRANSACTION; CREATE TABLE U (a INTEGER)"), 30248);
    Run("ROLLBACK");
    Run("RENAME TABLE T TO V");
    EXPECT_EQ(db_.GetTableNames(), std::vector<std::string>{"V"});
    EXPECT_TRUE(ClosedTable("V").Rows.empty());
}

}  // namespace
}  // namespace traxel
