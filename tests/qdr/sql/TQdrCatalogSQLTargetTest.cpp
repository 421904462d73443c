// Statements against an open database file through its catalogue: what the
// catalogue carries, what it refuses with a native error, and that a refused
// or failing statement leaves the file as it was.
#include <gtest/gtest.h>

#include <string>

#include "platform/ByteIO.h"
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
        qdrtest::CreateEmptyDatabase(path_);
        TQdrDatabaseOpenParams params;
        params.FileName = path_;
        db_.OpenDatabase(params);
        session_ = db_.ConnectSession();
        target_ = std::make_unique<TQdrCatalogSQLTarget>(db_, session_);
    }
    void TearDown() override {
        target_.reset();
        db_.DisconnectSession(session_);
        if (db_.IsOpen()) db_.CloseDatabase();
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

TEST_F(TQdrCatalogSQLTargetTest, AutoincValuesDefaultsAndRequiredColumns) {
    Run("CREATE TABLE T (Nr AUTOINC(INCREMENT 10, INITIALVALUE 100), Name VARCHAR(10) NOT NULL, "
        "Menge FLOAT DEFAULT 100 NOT NULL)");
    Run("INSERT INTO T (Name) VALUES ('a'), ('b')");
    EXPECT_EQ(RecordCount("T"), 2);
    TQdrDiskTableData t(db_, "T");
    t.OpenTable(session_, false);
    ASSERT_EQ(t.AutoincValues().size(), 3u);
    EXPECT_EQ(t.AutoincValues()[0], 120);
    TQdrFieldDefs& f = t.FieldDefs();
    f.ComputeLayout();
    std::vector<uint8_t> image(size_t(f.MemoryRecordSize()));
    ASSERT_TRUE(t.RecordManager().ReadRecord(session_, t.RecordManager().GetRecordByNumber(session_, 1), image.data()));
    EXPECT_EQ(le::get32(image.data() + f[0].MemorySlotOffset), 110u);
    TQdrVariant menge;
    menge.SetData(TQdrStorageType::stDouble,
                  Bytes(image.begin() + f[2].MemorySlotOffset, image.begin() + f[2].MemorySlotOffset + 8));
    EXPECT_EQ(menge.AsDouble(), 100.0);
    t.CloseTable(session_);
    // An empty text is no value for a required column.
    EXPECT_THROW(Run("INSERT INTO T (Name) VALUES ('')"), EDatabaseError);
    EXPECT_EQ(RecordCount("T"), 2);
}

TEST_F(TQdrCatalogSQLTargetTest, RefusesWhatItDoesNotCarryAndKeepsTheFile) {
    Run("CREATE TABLE T (a INTEGER, Pic BLOB); INSERT INTO T (a) VALUES (1)");
    std::string message;
    EXPECT_EQ(ErrorOf("ALTER TABLE T ADD (b INTEGER)", &message), 30265);
    EXPECT_NE(message.find("Restructure table error"), std::string::npos) << message;
    EXPECT_EQ(ErrorOf("CREATE TABLE 'other.qdb'.U (a INTEGER)", &message), 30248);
    EXPECT_NE(message.find("other.qdb"), std::string::npos);
    EXPECT_EQ(db_.GetTableNames(), std::vector<std::string>{"T"});
    EXPECT_EQ(RecordCount("T"), 1);
}

TEST_F(TQdrCatalogSQLTargetTest, TruncateRenameAndTransactions) {
    Run("CREATE TABLE T (a INTEGER); INSERT INTO T VALUES (1), (2)");
    Run("TRUNCATE TABLE T");
    EXPECT_EQ(RecordCount("T"), 0);
    Run("START TRANSACTION; INSERT INTO T VALUES (3); COMMIT");
    EXPECT_EQ(RecordCount("T"), 1);
    EXPECT_EQ(ErrorOf("START TRANSACTION; CREATE TABLE U (a INTEGER)"), 30248);
    Run("ROLLBACK");
    Run("RENAME TABLE T TO V");
    EXPECT_EQ(db_.GetTableNames(), std::vector<std::string>{"V"});
    EXPECT_EQ(RecordCount("V"), 1);
}

}  // namespace
}  // namespace traxel
