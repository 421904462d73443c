// Creating and opening database files: the catalogue a new file holds.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/OsFile.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/multiuser/QdrInternalFileFormat.h"
#include "qdr/file/QdrPageFormat.h"
#include "support/QdrFixtures.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// The file header fills the first 380 bytes: NextObjectID sits at 376 and takes four. Page n
// therefore starts at 380 + n * 4096, so page 2 begins at 8572.
constexpr uint64_t kPage0 = 380;
constexpr uint64_t kPageSize = 4096;

// The result points into the caller's buffer, which must outlive it, and pageNo is not checked
// against the file size. The cast makes the offset 64 bits wide before the multiplication.
const uint8_t* PageAt(const Bytes& file, int pageNo) { return file.data() + kPage0 + uint64_t(pageNo) * kPageSize; }
int16_t PageTypeAt(const Bytes& file, int pageNo) { return le::getI16(PageAt(file, pageNo) + qdrpage::kOffPageType); }
const uint8_t* DataAt(const Bytes& file, int pageNo) { return PageAt(file, pageNo) + qdrpage::kHeaderSize; }

}  // namespace

TEST(TQdrDiskDatabaseData, NewDatabaseWithDefaultSettingsIsTheFixedLayout) {
    TempDir dir;
    std::string path = dir.File("new.qdr");
    qdrtest::CreateEmptyDatabase(path);
    Bytes file = OsFile(path, OpenMode::ReadOnly).ReadAll();
    // 380 + 6 * 4096 = 24956, which agrees with a TotalPageCount of 6. Pages 0 to 4 are in use, so
    // page 5 exists in the file but is still free.
    ASSERT_EQ(file.size(), 24956u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 16), "QUADERDATABASE01");
    EXPECT_EQ(le::getI32(&file[30]), 6);   // TotalPageCount
    EXPECT_EQ(le::getI32(&file[34]), 4);   // LastUsedPageNo
    EXPECT_EQ(le::getI32(&file[38]), 1);   // CommitCounter
    EXPECT_EQ(file[42], 2);                // FileState
    EXPECT_EQ(le::getI32(&file[376]), 0);  // NextObjectID
    int16_t expectedTypes[] = {ptPFS, ptEAM, ptFileSystemDirectory, ptActiveSessionList, ptTableList};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(PageTypeAt(file, p), expectedTypes[p]) << p;
    EXPECT_EQ(DataAt(file, 0)[0], 0x1F);  // PFS bits 0..4
    EXPECT_EQ(DataAt(file, 0)[1], 0);
    EXPECT_EQ(DataAt(file, 1)[0], 1);     // extent 0 partly used
    // System directory: (2, sessions at 3), (1, table list at 4).
    const uint8_t* dirData = DataAt(file, 2);
    EXPECT_EQ(dirData[0], qdrifile::kHeaderSize);
    // Two entries of five bytes: one byte for the kind, then the page number as a 32-bit integer.
    // The second entry therefore starts at entries[5].
    EXPECT_EQ(le::getI32(dirData + qdrifile::kOffStoredSize), 10);
    const uint8_t* entries = dirData + qdrifile::kHeaderSize;
    EXPECT_EQ(entries[0], 2);
    EXPECT_EQ(le::getI32(entries + 1), 3);
    EXPECT_EQ(entries[5], 1);
    EXPECT_EQ(le::getI32(entries + 6), 4);
    // Sessions file: 500 bytes; table list: empty.
    EXPECT_EQ(le::getI32(DataAt(file, 3) + qdrifile::kOffStoredSize), 500);
    EXPECT_EQ(le::getI32(DataAt(file, 4) + qdrifile::kOffStoredSize), 0);
    EXPECT_EQ(le::getI32(DataAt(file, 4) + qdrifile::kOffUncompressedSize), 0);
}

TEST(TQdrDiskDatabaseData, OpensTheCatalogueThroughTheSystemDirectory) {
    TempDir dir;
    std::string path = dir.File("open.qdr");
    qdrtest::CreateEmptyDatabase(path, 50);
    TQdrDiskDatabaseData db;
    db.OpenDatabase({path, {}, false, false, false});
    EXPECT_EQ(db.Directory().FindEntry(TQdrDirectoryEntryKind::ActiveSessions), 3);
    EXPECT_EQ(db.Directory().FindEntry(TQdrDirectoryEntryKind::TableList), 4);
    EXPECT_EQ(db.MaxConnections(), 50);
    EXPECT_TRUE(db.GetTableNames().empty());
    EXPECT_FALSE(db.NeedsRepair());
    EXPECT_EQ(db.ConnectSession(), 0);
    db.DisconnectSession(0);
    EXPECT_FALSE(db.IsOpen());  // the last connection closes the database
}

TEST(TQdrDiskDatabaseData, AFileWithoutCatalogueEntriesIsRefused) {
    TempDir dir;
    std::string path = dir.File("bad.qdr");
    qdrtest::CreateEmptyDatabase(path);
    {
        // Damage the directory: its stored size says it holds no entries.
        OsFile f(path, OpenMode::ReadWrite);
        uint8_t zero[4] = {};
        // Both sizes are cleared so that they agree on an empty directory. The pages of the
        // sessions file and the table list stay untouched, but no entry leads to them.
        f.WriteAt(kPage0 + 2 * kPageSize + qdrpage::kHeaderSize + qdrifile::kOffStoredSize, zero, 4);
        f.WriteAt(kPage0 + 2 * kPageSize + qdrpage::kHeaderSize + qdrifile::kOffUncompressedSize, zero, 4);
    }
    TQdrDiskDatabaseData db;
    try {
        db.OpenDatabase({path, {}, false, false, false});
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 20237);
    }
    EXPECT_FALSE(db.IsOpen());
}

TEST(TQdrDiskDatabaseData, ProcessSharesOneDatabaseObjectPerFile) {
    TempDir dir;
    std::string path = dir.File("shared.qdr");
    qdrtest::CreateEmptyDatabase(path);
    auto a = AcquireDiskDatabase({path, {}, true, false, false});
    // The "/./" spells the same file differently, so comparing the path strings as they stand
    // would produce a second object.
    auto b = AcquireDiskDatabase({dir.Path() + "/./shared.qdr", {}, true, false, false});
    EXPECT_EQ(a.get(), b.get());
    // Same file, but the first flag differs from the one the shared object was opened with: the
    // request is refused instead of being handed that object.
    EXPECT_THROW(AcquireDiskDatabase({path, {}, false, false, false}), EQdrException);
    int32_t s1 = a->ConnectSession();
    int32_t s2 = b->ConnectSession();
    EXPECT_NE(s1, s2);
    a->DisconnectSession(s1);
    b->DisconnectSession(s2);
    // a and b still point to the object here, so being found depends on connected sessions, not on
    // remaining pointers.
    EXPECT_EQ(FindDiskDatabase(path), nullptr);
}
