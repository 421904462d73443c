// Record image, record pages and the record manager over an in-memory page
// manager: layout rules, page filling, navigation, record numbers, deletes
// that free pages, and a randomized run against a model.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "qdr/btree/TMemoryPageManager.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/records/TQdrDiskRecordManager.h"
#include "qdr/records/TQdrSmallRecordPage.h"

using namespace traxel;
using traxel::testing::TMemoryPageManager;
using ST = TQdrStorageType;

namespace {

constexpr int32_t kSession = 0;
// This number must turn up again as the owner of the record pages.
constexpr int32_t kTableID = 7;

// One string field of 98 characters: 1 null byte + 99-byte slot = 100 bytes.
TQdrRecordLayout HundredByteLayout() { return TQdrRecordLayout({{ST::stString, 98}}); }

// The zeroed buffer leaves the null flag clear and ends the string. The text must fit the 98
// characters of the field, as the copy itself has no limit.
Bytes TextRecord(const TQdrRecordLayout& layout, const std::string& text) {
    Bytes mem(size_t(layout.MemoryRecordSize()), 0);
    std::memcpy(mem.data() + layout.Field(0).MemoryOffset, text.data(), text.size());
    return mem;
}

// Reads up to the first zero byte, so it relies on the terminator inside the slot.
std::string TextOf(const TQdrRecordLayout& layout, const Bytes& mem) {
    return std::string(reinterpret_cast<const char*>(mem.data() + layout.Field(0).MemoryOffset));
}

// Walks the page index from first to last and returns each record page's number with the record
// count stored for it, in index order.
std::vector<std::pair<int32_t, int>> IndexEntries(TQdrDiskRecordManager& rm) {
    std::vector<std::pair<int32_t, int>> out;
    TQdrKeyPath path;
    for (bool ok = rm.PageIndex().First(kSession, path); ok; ok = rm.PageIndex().Next(kSession, path))
        out.push_back({rm.PageIndex().GetPageNo(kSession, path), rm.PageIndex().GetValue(kSession, path)});
    return out;
}

// The page manager is declared before the record manager, which is constructed from it. The layout
// is set before the page index is created, so a test can insert at once.
struct Table {
    TMemoryPageManager pm;
    TQdrDiskRecordManager rm{pm, kTableID};
    explicit Table(const TQdrRecordLayout& layout) {
        rm.InitLayout(layout);
        rm.CreatePageIndex(kSession);
    }
    TQdrRecordID Insert(const Bytes& mem) {
        TQdrRecordID id;
        EXPECT_TRUE(rm.InsertRecord(kSession, mem.data(), id)) << rm.LastError();
        return id;
    }
};

}  // namespace

TEST(TQdrDiskRecordManagerLayout, RecordsPerPageFollowsTheFormula) {
    // The expected values agree with 4055 * 8 / (8 * size + 1) rounded down, which is one bit per
    // record beside its bytes. For 100 bytes that is 32440 / 801 = 40, for 4054 it is 32440 /
    // 32433 = 1, and for 4055 it drops to 0.
    struct Case {
        int recordSize, expected;
    } cases[] = {{100, 40}, {4054, 1}, {4055, 0}, {1, 3604}, {2027, 2}};
    for (const Case& c : cases) EXPECT_EQ(RecordsPerPageFor(4056, c.recordSize), c.expected) << c.recordSize;
}

TEST(TQdrDiskRecordManagerLayout, TooLargeRecordIsRefused) {
    TMemoryPageManager pm;
    TQdrDiskRecordManager rm(pm, kTableID);
    // 1 null byte + 4054-byte slot = 4055 bytes: R = 0.
    try {
        rm.InitLayout(TQdrRecordLayout({{ST::stBytes, 4053}}));
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 20174);
    }
    // The same manager must still accept a valid layout after the refusal. One null byte and a
    // 4053-byte slot make 4054 bytes, the largest record that fits a page.
    rm.InitLayout(TQdrRecordLayout({{ST::stBytes, 4052}}));
    EXPECT_EQ(rm.RecordsPerPage(), 1);
}

TEST(TQdrDiskRecordManagerLayout, SlotsAndImageConversion) {
    // In memory the slots take 6, 10, 4 and 8 bytes after the null byte, on disk 6, 6, 4 and 8.
    // Only the memo differs, so the two images have the same offsets up to the memo and are
    // shifted by four bytes after it.
    TQdrRecordLayout layout({{ST::stString, 5}, {ST::stMemo, 0}, {ST::stInteger, 0}, {ST::stWideString, 3}});
    EXPECT_EQ(layout.NullBytes(), 1);
    EXPECT_EQ(layout.Field(1).MemorySize, 10);
    EXPECT_EQ(layout.Field(1).DiskSize, 6);
    EXPECT_EQ(layout.Field(2).MemoryOffset, 1 + 6 + 10);
    EXPECT_EQ(layout.Field(2).DiskOffset, 1 + 6 + 6);
    EXPECT_EQ(layout.DiskRecordSize(), 1 + 6 + 6 + 4 + 8);
    EXPECT_EQ(layout.MemoryRecordSize(), 1 + 6 + 10 + 4 + 8);

    // The filler is not zero, so bytes that the conversion should clear or leave behind can be
    // told from bytes it merely copied.
    Bytes mem(size_t(layout.MemoryRecordSize()), 0xEE);
    // The filler would otherwise set null flags; clearing the byte makes all four fields non-null
    // until the last one is set to null below.
    mem[0] = 0;
    std::memcpy(mem.data() + layout.Field(0).MemoryOffset, "ab\0zz", 6);  // garbage after the terminator
    // The reference fills the first six of the slot's ten bytes. The remaining four keep the
    // filler and must not reach the disk image.
    PutBlobRef(mem.data() + layout.Field(1).MemoryOffset, {12, 3});
    le::put32(mem.data() + layout.Field(2).MemoryOffset, 4711);
    TQdrRecordLayout::SetNull(mem.data(), 3, true);  // null wide string: slot zeroed on disk
    Bytes disk(size_t(layout.DiskRecordSize()), 0);
    layout.MemoryToDisk(mem.data(), disk.data());
    EXPECT_EQ(Bytes(disk.begin() + 1, disk.begin() + 7), (Bytes{'a', 'b', 0, 0, 0, 0}));
    EXPECT_EQ(GetBlobRef(disk.data() + layout.Field(1).DiskOffset), (TQdrBlobRef{12, 3}));
    EXPECT_EQ(le::getI32(disk.data() + layout.Field(2).DiskOffset), 4711);
    // The slot in memory is still full of 0xEE, so these zeros can only come from the treatment of
    // null fields.
    EXPECT_EQ(Bytes(disk.end() - 8, disk.end()), Bytes(8, 0));
    EXPECT_TRUE(TQdrRecordLayout::IsNull(disk.data(), 3));

    // Filled again so that the zero expected in the handle part proves that DiskToMemory writes
    // it.
    Bytes back(size_t(layout.MemoryRecordSize()), 0xEE);
    layout.DiskToMemory(disk.data(), back.data());
    EXPECT_EQ(GetBlobRef(back.data() + layout.Field(1).MemoryOffset), (TQdrBlobRef{12, 3}));
    EXPECT_EQ(le::getI32(back.data() + layout.Field(1).MemoryOffset + 6), 0);  // handle part is not stored
    EXPECT_EQ(le::getI32(back.data() + layout.Field(2).MemoryOffset), 4711);
}

TEST(TQdrDiskRecordManagerSmallPage, RefusesACountThatDoesNotFit) {
    Bytes data(4056, 0);
    // 41 records of 100 bytes need 4100 bytes, more than the 4056 of the page.
    EXPECT_THROW(TQdrSmallRecordPage(data.data(), 4056, 41, 100, 3), EQdrException);
    // A page of zero bytes is a valid empty page; the last argument is the page number that
    // identifiers are compared with.
    TQdrSmallRecordPage page(data.data(), 4056, 40, 100, 3);
    EXPECT_EQ(page.CountRecords(), 0);
    EXPECT_THROW(page.FirstRecord(), EQdrException);
    Bytes rec(100, 1);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(page.AddRecord(rec.data()).SlotNo, i);
    EXPECT_THROW(page.AddRecord(rec.data()), EQdrException);
    EXPECT_TRUE(page.DeleteRecord({3, 5}));
    // The slot is already free, so a repeated delete reports false and does not throw.
    EXPECT_FALSE(page.DeleteRecord({3, 5}));
    EXPECT_FALSE(page.DeleteRecord({4, 6}));   // another page's identifier
    EXPECT_FALSE(page.DeleteRecord({3, 200}));  // beyond the slots
    // All 40 slots were taken, which makes the one just deleted the only free one.
    EXPECT_EQ(page.FindFreeSlot(), 5);
    // An index counts used slots only. With slot 5 free, slots 0 to 4 and 6 lie before slot 7, so
    // its index is 6, and the record at index 5 sits in slot 6.
    EXPECT_EQ(page.IndexOf({3, 7}), 6);
    EXPECT_EQ(page.RecordAt(5), 6);
}

TEST(TQdrDiskRecordManager, FortyOneRecordsTakeTwoPages) {
    Table t(HundredByteLayout());
    EXPECT_EQ(t.rm.RecordsPerPage(), 40);
    std::vector<TQdrRecordID> ids;
    for (int i = 0; i < 41; ++i) ids.push_back(t.Insert(TextRecord(t.rm.Layout(), "rec" + std::to_string(i))));
    auto entries = IndexEntries(t.rm);
    // The first page is full with 40 records and the 41st opens a second page, which gets its own
    // index entry.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(ids[0].PageNo, 40));
    EXPECT_EQ(entries[1], std::make_pair(ids[40].PageNo, 1));
    EXPECT_EQ(ids[39].PageNo, ids[0].PageNo);
    EXPECT_EQ(ids[39].SlotNo, 39);
    EXPECT_EQ(t.rm.RecordCount, 41);
    EXPECT_EQ(t.rm.ChangeCounter, 41);
    t.rm.CheckRecordCount(kSession);
    {
        // The inner block ends the life of the page holder before the commit.
        TQdrPageHolder h(t.pm.GetPage(kSession, ids[40].PageNo));
        EXPECT_EQ(h->PageType(), ptTableRecord);
        EXPECT_EQ(h->OwnerID(), kTableID);
    }
    t.pm.Commit(kSession);
}

// The count by walking the pages reads what the pages hold: a wrong stored
// counter does not change it, and a listed page that is no longer one of
// the table's record pages (overwritten by something else) holds none of
// its records.
TEST(TQdrDiskRecordManager, CountingByWalkTrustsNoCounter) {
    Table t(HundredByteLayout());
    std::vector<TQdrRecordID> ids;
    for (int i = 0; i < 95; ++i) ids.push_back(t.Insert(TextRecord(t.rm.Layout(), "rec" + std::to_string(i))));
    // The 95 records fill pages of 40, 40 and 15. Record 3 leaves the first page, 41 and 42 the
    // second and 90 the third, so 39 + 38 + 14 = 91 remain.
    for (int i : {3, 41, 42, 90}) ASSERT_TRUE(t.rm.DeleteRecord(kSession, ids[size_t(i)]));
    EXPECT_EQ(t.rm.CountRecordsByWalk(kSession), 91);
    // A false counter on purpose: the walk must still find 91.
    t.rm.RecordCount = 7;
    EXPECT_EQ(t.rm.CountRecordsByWalk(kSession), 91);
    {
        TQdrPageHolder h(t.pm.GetPage(kSession, ids[50].PageNo));
        // Record 50 lies on the second page. Once its type is changed, the index still lists the
        // page, but its 38 records no longer count, leaving 53.
        h->SetPageType(ptTableBlob);
    }
    EXPECT_EQ(t.rm.CountRecordsByWalk(kSession), 91 - 38) << "the second page held 38 of the records";
}

TEST(TQdrDiskRecordManager, NavigationAndRecordNumbers) {
    Table t(HundredByteLayout());
    std::vector<TQdrRecordID> ids;
    for (int i = 0; i < 100; ++i) ids.push_back(t.Insert(TextRecord(t.rm.Layout(), "r" + std::to_string(i))));
    Bytes mem(size_t(t.rm.Layout().MemoryRecordSize()));
    TQdrRecordID at;
    int n = 0;
    // The identifier is both input and output: nrNext starts from the record found last. Since
    // nothing was deleted, natural order is the order of insertion across three pages.
    for (bool ok = t.rm.Navigate(kSession, TQdrNavigateRequest::nrFirst, at, mem.data()); ok;
         ok = t.rm.Navigate(kSession, TQdrNavigateRequest::nrNext, at, mem.data())) {
        EXPECT_EQ(at, ids[size_t(n)]);
        EXPECT_EQ(TextOf(t.rm.Layout(), mem), "r" + std::to_string(n));
        // Record numbers start at 1, while positions in ids start at 0. Both directions of the
        // mapping are checked for each record.
        EXPECT_EQ(t.rm.GetRecordNumber(kSession, at), n + 1);
        EXPECT_EQ(t.rm.GetRecordByNumber(kSession, n + 1), at);
        ++n;
    }
    EXPECT_EQ(n, 100);
    // Walking back needs no record image, so the buffer may be null. The counter runs down from
    // 100 and must end at 0, which shows that no record was skipped.
    for (bool ok = t.rm.Navigate(kSession, TQdrNavigateRequest::nrLast, at, nullptr); ok;
         ok = t.rm.Navigate(kSession, TQdrNavigateRequest::nrPrior, at, nullptr))
        EXPECT_EQ(at, ids[size_t(--n)]);
    EXPECT_EQ(n, 0);
    // A number past the last record raises an exception instead of returning an empty identifier.
    EXPECT_THROW(t.rm.GetRecordByNumber(kSession, 101), EQdrException);
    t.pm.Commit(kSession);
}

TEST(TQdrDiskRecordManager, DeletingAPagesLastRecordFreesThePage) {
    Table t(HundredByteLayout());
    std::vector<TQdrRecordID> ids;
    for (int i = 0; i < 45; ++i) ids.push_back(t.Insert(TextRecord(t.rm.Layout(), "x")));
    t.pm.Commit(kSession);
    size_t used = t.pm.UsedPageCount();
    // Records 40 to 44 are all that the second page holds, so the fifth delete empties it.
    for (int i = 40; i < 45; ++i) ASSERT_TRUE(t.rm.DeleteRecord(kSession, ids[size_t(i)]));
    EXPECT_FALSE(t.rm.DeleteRecord(kSession, ids[40]));
    // Committed before counting, as the earlier figure was also taken right after a commit.
    t.pm.Commit(kSession);
    EXPECT_EQ(t.pm.UsedPageCount(), used - 1);
    EXPECT_EQ(IndexEntries(t.rm).size(), 1u);
    // Navigation from a record whose page is gone moves on to the end.
    TQdrRecordID at = ids[39];
    EXPECT_FALSE(t.rm.Navigate(kSession, TQdrNavigateRequest::nrNext, at, nullptr));
    EXPECT_FALSE(t.rm.ReadRecord(kSession, ids[44], nullptr));  // its page was freed
    t.rm.CheckRecordCount(kSession);
    t.pm.Commit(kSession);
}

TEST(TQdrDiskRecordManager, UpdateOfADeletedRecordFails) {
    Table t(HundredByteLayout());
    TQdrRecordID a = t.Insert(TextRecord(t.rm.Layout(), "a"));
    TQdrRecordID b = t.Insert(TextRecord(t.rm.Layout(), "b"));
    ASSERT_TRUE(t.rm.DeleteRecord(kSession, a));
    // Record b keeps the page alive, so the failure must come from the free slot and not from a
    // missing page.
    EXPECT_FALSE(t.rm.UpdateRecord(kSession, TextRecord(t.rm.Layout(), "c").data(), a));
    EXPECT_TRUE(t.rm.UpdateRecord(kSession, TextRecord(t.rm.Layout(), "d").data(), b));
    Bytes mem(size_t(t.rm.Layout().MemoryRecordSize()));
    ASSERT_TRUE(t.rm.ReadRecord(kSession, b, mem.data()));
    EXPECT_EQ(TextOf(t.rm.Layout(), mem), "d");
    // Two inserts, one delete and one successful update make four; the refused update does not
    // count.
    EXPECT_EQ(t.rm.ChangeCounter, 4);
    t.pm.Commit(kSession);
}

// Inserts, updates and deletes at random; natural order, counts, the page
// index and record numbers must always agree with the model.
TEST(TQdrDiskRecordManager, RandomOperationsMatchAModel) {
    Table t(HundredByteLayout());
    // The map sorts by page number and then by slot, which is the order that navigation is
    // expected to follow.
    std::map<std::pair<int32_t, int>, std::string> model;
    // A fixed seed makes each run perform the same operations.
    std::mt19937 rng(777);
    std::vector<TQdrRecordID> live;
    for (int step = 0; step < 6000; ++step) {
        // Values 0 to 5 insert, 6 and 7 update, 8 and 9 delete. With an insert three times as
        // likely as a delete, the table keeps growing over the run while slots still get freed and
        // reused.
        int op = int(rng() % 10);
        if (op < 6 || live.empty()) {
            std::string text = "t" + std::to_string(step);
            TQdrRecordID id = t.Insert(TextRecord(t.rm.Layout(), text));
            // A new record may take a freed slot but never one that the model still lists as
            // occupied.
            ASSERT_EQ(model.count({id.PageNo, id.SlotNo}), 0u);
            model[{id.PageNo, id.SlotNo}] = text;
            live.push_back(id);
        } else {
            size_t k = rng() % live.size();
            TQdrRecordID id = live[k];
            if (op < 8) {
                std::string text = "u" + std::to_string(step);
                ASSERT_TRUE(t.rm.UpdateRecord(kSession, TextRecord(t.rm.Layout(), text).data(), id));
                model[{id.PageNo, id.SlotNo}] = text;
            } else {
                ASSERT_TRUE(t.rm.DeleteRecord(kSession, id));
                model.erase({id.PageNo, id.SlotNo});
                // The last entry fills the gap, so removal needs no shifting; the order of live
                // does not matter, since it only serves for random picks.
                live[k] = live.back();
                live.pop_back();
            }
        }
        // True at steps 999, 1999 and so on up to 5999, so the full comparison runs six times, the
        // last time after the final operation.
        if (step % 1000 == 999) {
            t.pm.Commit(kSession);
            t.rm.CheckRecordCount(kSession);
            CheckBTree(kSession, t.rm.PageIndex().Tree());
            Bytes mem(size_t(t.rm.Layout().MemoryRecordSize()));
            TQdrRecordID at;
            auto it = model.begin();
            for (bool ok = t.rm.Navigate(kSession, TQdrNavigateRequest::nrFirst, at, mem.data()); ok;
                 ok = t.rm.Navigate(kSession, TQdrNavigateRequest::nrNext, at, mem.data()), ++it) {
                // Checked before the iterator is used, in case navigation returns more records
                // than the model has. The check after the loop covers the opposite case.
                ASSERT_NE(it, model.end());
                ASSERT_EQ(std::make_pair(at.PageNo, int(at.SlotNo)), it->first);
                ASSERT_EQ(TextOf(t.rm.Layout(), mem), it->second);
            }
            ASSERT_EQ(it, model.end());
            ASSERT_EQ(t.rm.RecordCount, int64_t(model.size()));
            ASSERT_EQ(t.rm.CountRecordsByWalk(kSession), int64_t(model.size()));
        }
    }
    // Rebuilding the page index from the pages gives the same entries.
    auto before = IndexEntries(t.rm);
    int64_t count = t.rm.RecordCount;
    t.rm.RebuildPageIndex(kSession);
    EXPECT_EQ(IndexEntries(t.rm), before);
    EXPECT_EQ(t.rm.RecordCount, count);
    t.rm.EmptyRecords(kSession);
    t.pm.Commit(kSession);
    EXPECT_EQ(t.pm.UsedPageCount(), 1u);  // only the index root is left
    TQdrRecordID at;
    EXPECT_FALSE(t.rm.Navigate(kSession, TQdrNavigateRequest::nrFirst, at, nullptr));
}
