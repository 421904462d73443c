// BLOB storage: compression, the block stream, shared and large BLOB pages,
// record-level values, and damaged BLOB data that must end in errors.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "qdr/btree/TMemoryPageManager.h"
#include "qdr/blobs/QdrBlobCompression.h"
#include "qdr/blobs/TQdrDiskBlobManager.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/records/TQdrDiskRecordManager.h"

using namespace traxel;
using traxel::testing::TMemoryPageManager;

namespace {

constexpr int32_t kSession = 0;
constexpr int32_t kTableID = 9;

// The same size and seed give the same bytes again, so tests rebuild the expected value instead of
// keeping it. The compressible form repeats a 15-byte text and adds one to roughly every third
// byte, which leaves some noise in it; the other form is plain random bytes.
Bytes Sample(size_t n, uint32_t seed, bool compressible = true) {
    Bytes b(n);
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) b[i] = compressible ? uint8_t("Lohnabrechnung "[i % 15] + (rng() % 3 == 0)) : uint8_t(rng());
    return b;
}

// One blob manager over memory pages, with its page index already created. The page manager is
// declared first because the blob manager is built on it and has to be destroyed before it.
struct Blobs {
    TMemoryPageManager pm;
    TQdrDiskBlobManager bm{pm, kTableID};
    Blobs() { bm.CreateIndex(kSession); }
    // Hands the bytes over as they are: the descriptor gets only the uncompressed size, and no
    // compression is set.
    TQdrBlobRef Write(const Bytes& stored) {
        TQdrBlobDescriptor d;
        d.UncompressedSize = int64_t(stored.size());
        return bm.WriteBlob(kSession, d, stored);
    }
    // The value the page index holds for a page, or -1 when the page has no entry, which keeps a
    // missing entry apart from one with value 0.
    int IndexValue(int32_t pageNo) {
        TQdrKeyPath path;
        if (!bm.PageIndex().Find(kSession, pageNo, path)) return -1;
        return bm.PageIndex().GetValue(kSession, path);
    }
};

// Returns the engine's error code so that the caller can compare it. Without an exception it
// records a failure and returns 0; an exception of another type passes through to the test
// framework.
int32_t ExpectThrowsCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const EQdrException& e) {
        return e.NativeError;
    }
    ADD_FAILURE() << "no EQdrException";
    return 0;
}

}  // namespace

TEST(QdrBlobsCompression, RoundTripAndRefusals) {
    Bytes in = Sample(50000, 1);
    for (uint8_t alg : {uint8_t(1), uint8_t(2)}) {
        for (uint8_t mode : {uint8_t(1), uint8_t(9)}) {
            Bytes packed = CompressBuffer(alg, mode, in.data(), in.size());
            EXPECT_LT(packed.size(), in.size());
            EXPECT_EQ(DecompressBuffer(alg, packed.data(), packed.size(), in.size()), in);
        }
    }
    Bytes z = CompressBuffer(1, 6, in.data(), in.size());
    EXPECT_EQ(z[0], 0x78);  // zlib stream header
    Bytes bz = CompressBuffer(2, 9, in.data(), in.size());
    // The fourth character of a bzip2 stream is its block size level, so this also shows that mode
    // 9 reached the library.
    EXPECT_EQ(std::string(bz.begin(), bz.begin() + 4), "BZh9");
    EXPECT_THROW(CompressBuffer(0, 1, in.data(), in.size()), EQdrException);
    EXPECT_THROW(CompressBuffer(1, 1, in.data(), 0), EQdrException);
    // Algorithm 3 is refused both ways, and the message on compressing has to name the method.
    try {
        CompressBuffer(3, 1, in.data(), in.size());
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_NE(e.Message().find("PPM"), std::string::npos);
    }
    EXPECT_THROW(DecompressBuffer(3, z.data(), z.size(), in.size()), EQdrException);
    // A truncated stream is a failure, never a short result.
    EXPECT_THROW(DecompressBuffer(1, z.data(), z.size() / 2, in.size()), EQdrException);
    EXPECT_THROW(DecompressBuffer(2, bz.data(), bz.size() / 2, in.size()), EQdrException);
}

TEST(QdrBlobsCompressedStream, BlocksHeadersAndPartialReads) {
    Bytes value = Sample(250000, 2);
    TQdrCompressedBLOBStream s(1, 5, 100000);
    s.Write(value.data(), value.size());
    Bytes stored = s.StoredBytes();
    // 250000 bytes in blocks of 100000 make blocks of 100000, 100000 and 50000.
    EXPECT_EQ(s.BlockCount(), 3);
    EXPECT_GT(s.CompressionRate(), 50.0);
    // First header: sizes, checksum, link to the next header.
    int32_t c0 = le::getI32(stored.data());
    EXPECT_EQ(le::getI32(stored.data() + 4), 100000);
    // A block header takes 20 bytes: compressed size at 0, uncompressed size at 4, checksum at 8
    // and the 64-bit offset of the next header at 12. The second header thus follows directly on
    // the first block's c0 data bytes.
    EXPECT_EQ(le::getI64(stored.data() + 12), 20 + c0);

    auto opened = TQdrCompressedBLOBStream::Open(stored, 3, 250000, 1, 5, 100000);
    EXPECT_EQ(opened.Size(), 250000);
    // The 30 bytes cross a block border: 10 come from the end of the first block and 20 from the
    // start of the second.
    opened.Seek(99990);
    Bytes part(30);
    ASSERT_EQ(opened.Read(part.data(), part.size()), 30u);
    EXPECT_EQ(part, Bytes(value.begin() + 99990, value.begin() + 100020));
    // ReadAll returns the whole value although the read before it left the position at 100020.
    EXPECT_EQ(opened.ReadAll(), value);
    EXPECT_THROW(opened.Seek(250001), EQdrException);
}

TEST(QdrBlobsCompressedStream, DamagedStoredBytesEndInErrors) {
    Bytes value = Sample(5000, 3);
    TQdrCompressedBLOBStream s(1, 6, 2000);
    s.Write(value.data(), value.size());
    const Bytes stored = s.StoredBytes();

    // One flipped checksum bit leaves sizes and links intact, so Open succeeds and the damage
    // shows when the block is read.
    Bytes badCrc = stored;
    le::put32(badCrc.data() + 8, le::get32(badCrc.data() + 8) ^ 1);
    auto a = TQdrCompressedBLOBStream::Open(badCrc, 3, 5000, 1, 6, 2000);
    try {
        a.ReadAll();
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_NE(e.Message().find("Decompress buffer failed. CheckSum = "), std::string::npos);
    }
    // Thirty bytes hold the first header and ten bytes of its data, so the link to the second
    // header leads past the end.
    Bytes shortBytes(stored.begin(), stored.begin() + 30);
    EXPECT_EQ(ExpectThrowsCode([&] { TQdrCompressedBLOBStream::Open(shortBytes, 3, 5000, 1, 6, 2000); }), 10082);
    Bytes loop = stored;
    le::put64(loop.data() + 12, 0);  // link back to itself
    EXPECT_EQ(ExpectThrowsCode([&] { TQdrCompressedBLOBStream::Open(loop, 3, 5000, 1, 6, 2000); }), 10083);
    EXPECT_THROW(TQdrCompressedBLOBStream::Open(stored, 3, 4999, 1, 6, 2000), EQdrException);
    // 1999 and 2001 still add up to the 4000 bytes of the first two blocks, so the total of 5000
    // that Open is given still holds. The mismatch appears when a block is unpacked.
    Bytes badSize = stored;
    le::put32(badSize.data() + 4, 1999);
    le::put32(badSize.data() + 4 + le::getI64(stored.data() + 12), 2001);
    auto b = TQdrCompressedBLOBStream::Open(badSize, 3, 5000, 1, 6, 2000);
    EXPECT_THROW(b.ReadAll(), EQdrException);
}

TEST(QdrBlobsSmallPage, TwoMemosShareAPageAndDeletionMovesEntriesDown) {
    Blobs t;
    TQdrBlobRef a = t.Write(Sample(100, 4));
    TQdrBlobRef b = t.Write(Sample(100, 5));
    EXPECT_EQ(a.PageNo, b.PageNo);
    EXPECT_EQ(a.BlobNo, 0);
    EXPECT_EQ(b.BlobNo, 1);
    // An entry costs its 22-byte descriptor plus its data, so two memos of 100 bytes give 2 * 122
    // = 244. The index counts the bytes in use, without the page's own 2-byte entry count.
    EXPECT_EQ(t.IndexValue(a.PageNo), 244);
    {
        TQdrPageHolder h(t.pm.GetPage(kSession, a.PageNo));
        EXPECT_EQ(h->PageType(), ptTableBlob);
        EXPECT_EQ(h->OwnerID(), -1);
    }
    t.bm.DeleteBlob(kSession, a);
    {
        TQdrPageHolder h(t.pm.GetPage(kSession, b.PageNo));
        TQdrSmallBlobPage page(h->Data(), 4056, b.PageNo);
        ASSERT_EQ(page.Count(), 1);
        // The remaining entry slides down to offset 2, right behind the entry count, but keeps its
        // number 1. References name the number and not the offset, so b stays readable after the
        // move.
        EXPECT_EQ(page.EntryAt(0).Offset, 2);
        EXPECT_EQ(page.EntryAt(0).Descriptor.BlobNo, 1);
    }
    EXPECT_EQ(t.IndexValue(b.PageNo), 122);
    EXPECT_EQ(t.bm.ReadBlob(kSession, b).Stored, Sample(100, 5));
    // A new entry takes the lowest free number counting from the entry count.
    TQdrBlobRef c = t.Write(Sample(10, 6));
    // One entry is left, so counting starts at 1; b still has that number and c gets 2, although 0
    // is free.
    EXPECT_EQ(c.BlobNo, 2);
    t.bm.DeleteBlob(kSession, b);
    t.bm.DeleteBlob(kSession, c);
    t.pm.Commit(kSession);
    // An emptied page loses its index entry altogether; it does not stay behind with value 0.
    EXPECT_EQ(t.IndexValue(b.PageNo), -1);
    EXPECT_EQ(t.pm.UsedPageCount(), 1u);  // the page went back; only the index root is left
}

// A small page has 4056 data bytes. A value of 4031 takes 2 + 22 + 4031 = 4055 of them; 4032 would
// fill the page to the last byte and already goes to the large form, which BlobNo -1 marks.
TEST(QdrBlobsLarge, SizeLimitBetweenSmallAndLarge) {
    Blobs t;
    EXPECT_GE(t.Write(Sample(4031, 7)).BlobNo, 0);
    EXPECT_EQ(t.Write(Sample(4032, 8)).BlobNo, -1);
    t.pm.Commit(kSession);
}

// The first page holds the 22-byte descriptor and a 10-byte locator, leaving 4024 bytes for data.
// The second page takes 4056 and the third the last 1920, followed by the list of the value's page
// numbers, four bytes each. The locator names the list's page, its offset there and its entry
// count: here the third page, 1920 and 3.
TEST(QdrBlobsLarge, TenThousandBytesSpreadOverThreePages) {
    Blobs t;
    Bytes value = Sample(10000, 9);
    TQdrBlobRef ref = t.Write(value);
    ASSERT_EQ(ref.BlobNo, -1);
    TQdrPageHolder first(t.pm.GetPage(kSession, ref.PageNo));
    const uint8_t* loc = first->Data() + 22;
    int32_t listPage = le::getI32(loc);
    EXPECT_EQ(le::get16(loc + 4), 1920);
    EXPECT_EQ(le::getI32(loc + 6), 3);
    EXPECT_EQ(TQdrBlobDescriptor::Read(first->Data()).StoredSize, 10000);
    EXPECT_EQ(Bytes(first->Data() + 32, first->Data() + 4056), Bytes(value.begin(), value.begin() + 4024));
    TQdrPageHolder third(t.pm.GetPage(kSession, listPage));
    EXPECT_EQ(Bytes(third->Data(), third->Data() + 1920), Bytes(value.begin() + 8080, value.end()));
    int32_t second = le::getI32(third->Data() + 1924);
    EXPECT_EQ(le::getI32(third->Data() + 1920), ref.PageNo);
    EXPECT_EQ(le::getI32(third->Data() + 1928), listPage);
    EXPECT_EQ(third->NextPageNo(), -1);
    TQdrPageHolder mid(t.pm.GetPage(kSession, second));
    EXPECT_EQ(Bytes(mid->Data(), mid->Data() + 4056), Bytes(value.begin() + 4024, value.begin() + 8080));
    // Pages of a large value belong to the table, whereas a page shared by small values has owner
    // -1.
    for (TQdrPage* p : {first.Get(), mid.Get(), third.Get()}) {
        EXPECT_EQ(p->OwnerID(), kTableID);
        EXPECT_EQ(p->PageType(), ptTableBlob);
    }
    // The holders let go of their pages before the value is read again and the session commits.
    first.Reset();
    mid.Reset();
    third.Reset();
    EXPECT_EQ(t.bm.ReadBlob(kSession, ref).Stored, value);
    t.pm.Commit(kSession);
}

// Sizes around the page borders, a list that starts in a new page and lists
// that run across pages: every value reads back and deleting frees all.
TEST(QdrBlobsLarge, RoundTripOfManySizesFreesEveryPage) {
    Blobs t;
    t.pm.Commit(kSession);
    const size_t base = t.pm.UsedPageCount();
    // 8080 = 4024 + 4056 and 12136 = 4024 + 2 * 4056 end exactly on a page border; 8079 leaves one
    // byte, too little for a list entry, and 8081 spills one byte over. The 4200000 bytes need
    // 1036 data pages, whose list of 4144 bytes is longer than a page.
    for (size_t size : {4032u, 4033u, 8080u, 8079u, 8081u, 12136u, 100000u, 4200000u}) {
        Bytes value = Sample(size, uint32_t(size), false);
        TQdrBlobRef ref = t.Write(value);
        if (size == 8080) {  // data fills the second page exactly: the list gets a page of its own
            TQdrPageHolder first(t.pm.GetPage(kSession, ref.PageNo));
            int32_t listPage = le::getI32(first->Data() + 22);
            EXPECT_EQ(le::get16(first->Data() + 26), 0);
            TQdrPageHolder list(t.pm.GetPage(kSession, listPage));
            EXPECT_EQ(le::getI32(list->Data()), ref.PageNo);
        }
        EXPECT_EQ(t.bm.ReadBlob(kSession, ref).Stored, value) << size;
        t.pm.Commit(kSession);
        t.bm.DeleteBlob(kSession, ref);
        t.pm.Commit(kSession);
        // Comparing after each size names the size that left a data or list page behind.
        EXPECT_EQ(t.pm.UsedPageCount(), base) << size;
    }
}

TEST(QdrBlobsLarge, DamagedLocatorOrListEndsInErrors) {
    Blobs t;
    t.pm.SetCacheCapacity(0);  // every read goes to the (damaged) stored page
    Bytes value = Sample(20000, 10, false);
    TQdrBlobRef ref = t.Write(value);
    t.pm.Commit(kSession);
    // DiskPage hands out a reference to the stored bytes and throws for a page that was never
    // written, so the commit comes first. The data area starts after the 40-byte page header,
    // hence the 40 in the offsets below. The saved copy is put back between cases so that each
    // error comes from one damage alone.
    Bytes& first = t.pm.DiskPage(ref.PageNo);
    const Bytes saved = first;
    // The true count is 5: 4024 bytes in the first page and the other 15976 in four more.
    le::put32(first.data() + 40 + 22 + 6, 1000000);  // entry count far beyond the size
    EXPECT_THROW(t.bm.ReadBlob(kSession, ref), EQdrException);
    first = saved;
    le::put64(first.data() + 40 + 6, uint64_t(-5));  // negative stored size
    EXPECT_THROW(t.bm.ReadBlob(kSession, ref), EQdrException);
    first = saved;
    le::put32(first.data() + 40 + 22, uint32_t(ref.PageNo));  // list "starts" in the first page
    EXPECT_THROW(t.bm.ReadBlob(kSession, ref), EQdrException);
    first = saved;
    EXPECT_EQ(t.bm.ReadBlob(kSession, ref).Stored, value);
}

TEST(QdrBlobsSmallPage, DamagedEntrySizeEndsInAnError) {
    Bytes data(4056, 0);
    le::put16(data.data(), 2);
    TQdrBlobDescriptor d{0, 0, 5000, 5000};
    d.Write(data.data() + 2);
    // The constructor itself walks the entries, so a size of 5000 in a page of 4056 bytes fails
    // before anything can use the entry.
    EXPECT_EQ(ExpectThrowsCode([&] { TQdrSmallBlobPage(data.data(), 4056, 3); }), 20248);
    // The first entry is now valid, so the count alone is wrong: 900 descriptors of 22 bytes would
    // need 19800 bytes.
    le::put16(data.data(), 900);  // more entries than the page can hold
    TQdrBlobDescriptor{0, 0, 1, 1}.Write(data.data() + 2);
    EXPECT_THROW(TQdrSmallBlobPage(data.data(), 4056, 3), EQdrException);
}

// Memo and BLOB fields of records with every algorithm: insert, update,
// set null and delete keep values right and give pages back.
TEST(QdrBlobsInRecords, ValuesOfEveryAlgorithmRoundTrip) {
    // Algorithm 0 stores the value uncompressed and goes with mode 0; the other two run at mode 6.
    for (uint8_t alg : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
        TMemoryPageManager pm;
        TQdrFieldDefs defs;
        auto& id = static_cast<TQdrFieldDef&>(defs.CreateAndAdd());
        id.Name = "Nr";
        id.SetType(TQdrColumnType::ctInteger, 0);
        auto& memo = static_cast<TQdrFieldDef&>(defs.CreateAndAdd());
        memo.Name = "Notiz";
        memo.SetType(TQdrColumnType::ctMemo, 0);
        memo.BlobCompressionAlgorithm = alg;
        memo.BlobCompressionMode = alg ? 6 : 0;
        memo.BlobBlockSize = 65536;
        defs.ComputeLayout();
        TQdrDiskRecordManager rm(pm, kTableID);
        rm.InitLayout(TQdrRecordLayout(defs));
        rm.CreatePageIndex(kSession);
        TQdrDiskBlobManager bm(pm, kTableID);
        bm.SetFields(defs);
        bm.CreateIndex(kSession);
        pm.Commit(kSession);
        // Taken after both indexes exist and are committed, so the comparison at the end concerns
        // just the pages of records and values.
        const size_t base = pm.UsedPageCount();

        // Covers an empty value, both sides of the small and large border for uncompressed data,
        // and 200000 bytes, which fill three blocks of 65536 and start a fourth.
        std::vector<size_t> sizes{0, 1, 100, 4031, 4032, 10000, 200000};
        std::vector<TQdrRecordID> ids;
        for (size_t i = 0; i < sizes.size(); ++i) {
            Bytes mem(size_t(rm.Layout().MemoryRecordSize()), 0);
            TQdrRecordLayout::SetNull(mem.data(), 1, true);
            bm.SetBlobValue(mem.data(), 1, Sample(sizes[i], uint32_t(i)));
            // The values are stored before the record, so that the image being inserted already
            // carries the references to them.
            bm.WriteRecordBlobs(kSession, mem.data());
            TQdrRecordID rid;
            ASSERT_TRUE(rm.InsertRecord(kSession, mem.data(), rid));
            ids.push_back(rid);
            pm.Commit(kSession);
        }
        // WriteRecordBlobs has to give up the in-memory handles, because each record image is gone
        // at the end of its round.
        EXPECT_EQ(bm.LiveHandleCount(), 0u);
        for (size_t i = 0; i < ids.size(); ++i) {
            Bytes mem(size_t(rm.Layout().MemoryRecordSize()));
            ASSERT_TRUE(rm.ReadRecord(kSession, ids[i], mem.data()));
            EXPECT_EQ(bm.GetBlobValue(kSession, mem.data(), 1), Sample(sizes[i], uint32_t(i))) << int(alg) << "/" << sizes[i];
            // Update: a value of another size replaces the old one.
            bm.SetBlobValue(mem.data(), 1, Sample(sizes[(i + 3) % sizes.size()], 99));
            bm.WriteRecordBlobs(kSession, mem.data());
            ASSERT_TRUE(rm.UpdateRecord(kSession, mem.data(), ids[i]));
            pm.Commit(kSession);
            ASSERT_TRUE(rm.ReadRecord(kSession, ids[i], mem.data()));
            EXPECT_EQ(bm.GetBlobValue(kSession, mem.data(), 1), Sample(sizes[(i + 3) % sizes.size()], 99));
            // Reading a value can leave a handle in the image; it must be released before the
            // image goes, or CheckReleased below would find it.
            bm.ReleaseRecordBlobs(mem.data());
        }
        // Setting one to null drops its stored value at the next write.
        {
            Bytes mem(size_t(rm.Layout().MemoryRecordSize()));
            // After the update loop this record holds sizes[(5 + 3) % 7], a value of one byte.
            ASSERT_TRUE(rm.ReadRecord(kSession, ids[5], mem.data()));
            bm.ClearBlobValue(mem.data(), 1);
            bm.WriteRecordBlobs(kSession, mem.data());
            ASSERT_TRUE(rm.UpdateRecord(kSession, mem.data(), ids[5]));
            ASSERT_TRUE(rm.ReadRecord(kSession, ids[5], mem.data()));
            EXPECT_TRUE(TQdrRecordLayout::IsNull(mem.data(), 1));
            EXPECT_TRUE(bm.GetBlobValue(kSession, mem.data(), 1).empty());
        }
        bm.CheckReleased();
        // EmptyBlobs works through the record manager, so it has to run while the records that
        // refer to the values still exist.
        bm.EmptyBlobs(kSession, rm);
        rm.EmptyRecords(kSession);
        pm.Commit(kSession);
        EXPECT_EQ(pm.UsedPageCount(), base) << int(alg);
    }
}
