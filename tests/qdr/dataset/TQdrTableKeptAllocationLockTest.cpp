// A post that commits at its end holds the allocation lock from its start
// to its commit: afterwards the lock is free again for other handles, and
// the header the commit wrote from memory matches the file.
#include <gtest/gtest.h>

#include <string>

#include "qdr/file/QdrTestDb.h"
#include "platform/OsFile.h"
#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrQuery.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

TEST(TQdrTableKeptAllocationLock, LockIsFreeAfterEveryPostAndHeaderMatchesTheFile) {
    TempDir dir;
    const std::string path = dir.File("kept.qdb");
    {
        TQdrDatabase db;
        db.SetDatabaseName("keptcreate");
        db.SetDatabaseFileName(path);
        db.MaxConnections = 10;
        db.CreateDatabase();
        TQdrQuery q;
        q.SetDatabaseName("keptcreate");
        // Wide records: a new record page every few posts, and the index
        // grows by page splits.
        q.SetSQLText("CREATE TABLE W (Nr AUTOINC, Txt VARCHAR(1500), PRIMARY KEY (Nr), INDEX iTxt (Txt));");
        q.Execute();
    }
    qdrtest::ShortLockWaits shortWaits;
    TQdrDatabase db;
    db.SetDatabaseName("keptpost");
    db.SetDatabaseFileName(path);
    db.MultiUser = true;
    db.Open();
    TQdrTable t;
    t.SetDatabaseName("keptpost");
    t.SetTableName("W");
    t.Open();
    // A second handle on the file conflicts with this one as another
    // process would.
    auto other = qdrtest::OpenDatabase(path);
    const int32_t pagesBefore = other->GetTotalPageCount();
    for (int i = 0; i < 40; ++i) {
        t.Append();
        t.FieldByName("Txt").SetValue(std::string(1400, char('a' + i % 26)) + std::to_string(i));
        t.Post();
        ASSERT_NO_THROW(other->LockAllocation(qdrerr::kDatabaseLockedAllocate)) << "after post " << i;
        other->UnlockAllocation();
    }
    TQdrDiskPageManager& pm = db.DiskData().PageManager();
    EXPECT_GT(other->GetTotalPageCount(), pagesBefore);
    // The header the other handle reads is the one this process holds.
    other->ReadMainHeader();
    EXPECT_EQ(other->MainHeader().TotalPageCount, pm.MainHeader().TotalPageCount);
    EXPECT_EQ(other->MainHeader().LastUsedPageNo, pm.MainHeader().LastUsedPageNo);
    EXPECT_EQ(other->MainHeader().CommitCounter, pm.MainHeader().CommitCounter);
    EXPECT_EQ(other->MainHeader().FileState, 2);
    EXPECT_EQ(OsFile(path, OpenMode::ReadOnly).Size(),
              other->PageOffset(0) + uint64_t(other->MainHeader().TotalPageCount) * other->PageSize());
    EXPECT_EQ(t.RecordCount(), 40);
}

}  // namespace
}  // namespace traxel
