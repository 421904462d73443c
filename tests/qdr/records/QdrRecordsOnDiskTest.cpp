// Records, BLOBs and an index written through the disk page manager into a
// real database file, committed, and read back after the file is reopened.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/blobs/TQdrDiskBlobManager.h"
#include "qdr/file/TQdrDiskPageManager.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/records/TQdrDiskRecordManager.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

constexpr int32_t kSession = 0;
constexpr int32_t kTableID = 1;

struct Schema {
    TQdrFieldDefs defs;
    TQdrIndexDef index;
    Schema() {
        auto add = [&](const char* name, TQdrColumnType t, int32_t size) {
            auto& f = static_cast<TQdrFieldDef&>(defs.CreateAndAdd());
            f.Name = name;
            f.SetType(t, size);
        };
        add("Nr", TQdrColumnType::ctInteger, 0);
        add("Name", TQdrColumnType::ctString, 30);
        add("Notiz", TQdrColumnType::ctMemo, 0);
        defs.ComputeLayout();
        index.Name = "ixName";
        index.Columns.push_back({"Name", false, true, 20});
    }
};

// 7919 shares no factor with 1000, so the numbers 0 to 999 come up in scattered order and then
// repeat: record 1 gives "Kunde 919", record 2 "Kunde 838", and record 1001 "Kunde 919" again. The
// 1500 records therefore hold 500 pairs of equal index keys.
std::string NameOf(int i) { return "Kunde " + std::to_string((i * 7919) % 1000); }
// Every seventh memo has 5000 bytes, the others 50 to 149. Record 8 gets 58 times 'i', record 7
// gets 5000 times 'h', so a mixed-up BLOB shows in its length or its letter.
Bytes MemoOf(int i) { return Bytes(size_t(i % 7 == 0 ? 5000 : 50 + i % 100), uint8_t('a' + i % 26)); }

}  // namespace

TEST(QdrRecordsOnDisk, RecordsBlobsAndIndexSurviveReopening) {
    TempDir dir;
    const std::string path = dir.File("kunden.qdr");
    Schema s;
    const TQdrRecordLayout layout(s.defs);
    // The roots outlive the block below because the managers built after reopening take them as
    // constructor arguments.
    int32_t recordRoot, blobRoot;
    std::vector<TQdrRecordID> ids;
    {
        // Declared before the managers that refer to it, so it is destroyed after them.
        TQdrDiskPageManager pm;
        pm.CreateDatabaseFile(path, {});
        TQdrDiskRecordManager rm(pm, kTableID);
        rm.InitLayout(layout);
        recordRoot = rm.CreatePageIndex(kSession);
        TQdrDiskBlobManager bm(pm, kTableID);
        bm.SetFields(s.defs);
        blobRoot = bm.CreateIndex(kSession);
        TQdrBTreeRecordIndex ix(pm, s.index, s.defs, TQdrBTreeRecordIndex::ReaderOf(rm));
        ix.Create(kSession);
        pm.Commit(kSession);
        for (int i = 0; i < 1500; ++i) {
            // The zeros mark each field as not null and also supply the string terminator, since
            // only the characters of the name are copied in.
            Bytes mem(size_t(layout.MemoryRecordSize()), 0);
            le::put32(mem.data() + s.defs[0].MemorySlotOffset, uint32_t(i));
            std::string name = NameOf(i);
            std::memcpy(mem.data() + s.defs[1].MemorySlotOffset, name.data(), name.size());
            TQdrRecordLayout::SetNull(mem.data(), 2, true);
            bm.SetBlobValue(mem.data(), 2, MemoOf(i));
            // The BLOBs are written before the record because the stored record carries the BLOB
            // reference. The index key comes last, as it needs the identifier that InsertRecord
            // hands out.
            bm.WriteRecordBlobs(kSession, mem.data());
            TQdrRecordID id;
            ASSERT_TRUE(rm.InsertRecord(kSession, mem.data(), id)) << rm.LastError();
            ix.InsertKey(kSession, mem.data(), id);
            ids.push_back(id);
            pm.Commit(kSession);  // one commit per record, as the conversion posts them
        }
        // Delete every third record with its BLOB and key.
        for (int i = 0; i < 1500; i += 3) {
            Bytes mem(size_t(layout.MemoryRecordSize()));
            // The record is read back first: its image supplies both the key to remove and the
            // reference to the BLOB. The identifier goes along to DeleteKey because two records
            // can have the same name.
            ASSERT_TRUE(rm.ReadRecord(kSession, ids[size_t(i)], mem.data()));
            ASSERT_TRUE(ix.DeleteKey(kSession, mem.data(), ids[size_t(i)]));
            bm.DeleteRecordBlobs(kSession, mem.data());
            ASSERT_TRUE(rm.DeleteRecord(kSession, ids[size_t(i)]));
        }
        pm.Commit(kSession);
        // The loop removes records 0, 3, up to 1497, which is 500 of 1500.
        EXPECT_EQ(rm.RecordCount, 1000);
        pm.CloseDatabaseFile();
    }
    TQdrDiskPageManager pm;
    bool multiUser = false, needsRepair = false, readOnly = false;
    pm.OpenDatabaseFile(path, {}, multiUser, true, needsRepair, readOnly);
    EXPECT_FALSE(needsRepair);
    TQdrDiskRecordManager rm(pm, kTableID, recordRoot);
    rm.InitLayout(layout);
    TQdrDiskBlobManager bm(pm, kTableID, blobRoot);
    bm.SetFields(s.defs);
    // No root is passed here. The definition in s.index is what carries over from the index
    // created above.
    TQdrBTreeRecordIndex ix(pm, s.index, s.defs, TQdrBTreeRecordIndex::ReaderOf(rm));
    // The new manager gets the expected count by hand before it is checked.
    rm.RecordCount = 1000;
    rm.CheckRecordCount(kSession);
    int n = 0;
    Bytes mem(size_t(layout.MemoryRecordSize()));
    TQdrRecordID at;
    for (bool ok = rm.Navigate(kSession, TQdrNavigateRequest::nrFirst, at, mem.data()); ok;
         ok = rm.Navigate(kSession, TQdrNavigateRequest::nrNext, at, mem.data())) {
        // Nr holds the loop number of the insert, from which the expected identifier, name and
        // memo are worked out again.
        int i = le::getI32(mem.data() + s.defs[0].MemorySlotOffset);
        EXPECT_NE(i % 3, 0);
        EXPECT_EQ(at, ids[size_t(i)]);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(mem.data() + s.defs[1].MemorySlotOffset)), NameOf(i));
        EXPECT_EQ(bm.GetBlobValue(kSession, mem.data(), 2), MemoOf(i));
        bm.ReleaseRecordBlobs(mem.data());
        ++n;
    }
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(CheckBTree(kSession, ix.Tree()).LeafEntries, 1000);
    // The page index has one entry per record page, so its size must equal the number of distinct
    // pages among the surviving records.
    std::set<int32_t> pages;
    for (int i = 0; i < 1500; ++i)
        if (i % 3) pages.insert(ids[size_t(i)].PageNo);
    EXPECT_EQ(CheckBTree(kSession, rm.PageIndex().Tree()).LeafEntries, int64_t(pages.size()));
    // Rebuilding the record page index from the file's pages finds them all.
    rm.RebuildPageIndex(kSession);
    EXPECT_EQ(rm.RecordCount, 1000);
    // Drops the changes made by the rebuild before the file is closed.
    pm.Rollback(kSession);
    pm.CloseDatabaseFile();
}
