// Internal files: page chains used as byte streams, transacted through a
// session or written in place on disk.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "qdr/file/QdrTestDb.h"
#include "platform/ByteIO.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/multiuser/QdrInternalFileFormat.h"
#include "qdr/multiuser/TQdrTableLocksFile.h"
#include "support/TempDir.h"

using namespace traxel;
using namespace traxel::qdrtest;

namespace {

// Checks internal files, which keep a byte stream in a chain of pages, against a newly created
// database. The transacted kind works through a session: Create yields the start page, WriteFile
// hands over the content under kSystemSession, and the tests commit before session 0 or a direct
// page read looks at it. The table locks file is instead read and written in place, within a size
// fixed when it is created. The file objects of a test are built on the fixture's page manager, so
// none may outlive it when a test replaces pm.
struct QdrInternalFiles : ::testing::Test {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    std::unique_ptr<TQdrDiskPageManager> pm;
    void SetUp() override {
        CreateSkeletonDatabase(path);
        pm = OpenDatabase(path, false);
    }
    // The i / 251 term keeps the bytes from repeating every 256 positions: byte 0 is 0, while byte
    // 256 is 1792 + 1, which is 1 in eight bits. Content read back from the wrong place is
    // therefore likely to show up in a comparison.
    Bytes Pattern(size_t n) {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
        return b;
    }
};

}  // namespace

TEST_F(QdrInternalFiles, EmptyTransactedFileIsOnePageWithAZeroHeader) {
    TQdrInternalDBTransactedAccessFile f(*pm, ptTableMetaData);
    int32_t start = f.Create(kSystemSession);
    pm->Commit(kSystemSession);
    Bytes page(4096);
    // Reading from offset 0 takes in the page header too, so d is moved past it to the data. The
    // file's own header there is ten bytes long: a byte holding 10, two 32-bit numbers at 1 and 5,
    // and a byte at 9.
    pm->DirectReadPageData(page.data(), start, 4096, 0);
    const uint8_t* d = page.data() + qdrpage::kHeaderSize;
    EXPECT_EQ(le::getI16(page.data() + qdrpage::kOffPageType), ptTableMetaData);
    EXPECT_EQ(d[0], 10);
    EXPECT_EQ(le::getI32(d + 1), 0);
    EXPECT_EQ(le::getI32(d + 5), 0);
    EXPECT_EQ(d[9], 0);
    EXPECT_EQ(le::getI32(page.data() + qdrpage::kOffNextPageNo), -1);
    EXPECT_EQ(f.ChainPages(0).size(), 1u);
    EXPECT_TRUE(f.ReadAll(0).empty());
}

TEST_F(QdrInternalFiles, TransactedContentRoundTripsAndShorterRewritesKeepTheChain) {
    const uint32_t D = pm->PageDataSize();
    TQdrInternalDBTransactedAccessFile f(*pm, ptTableList);
    int32_t start = f.Create(kSystemSession);
    // The ten-byte header shares the first page with the content. D - 10 bytes fill one page
    // exactly, one byte more needs a second, and 3 * D + 10 bytes need four. The later counts
    // depend on the order of the cases, since one file is rewritten throughout.
    struct Case {
        size_t size;
        size_t chainAfter;
    };
    // The chain grows to what the largest content needed and stays there.
    const Case cases[] = {{D - 10, 1}, {D - 9, 2}, {3 * D, 4}, {100, 4}, {0, 4}, {2 * D, 4}};
    for (const Case& c : cases) {
        Bytes content = Pattern(c.size);
        f.WriteFile(kSystemSession, content.data(), 0, 0, int32_t(content.size()));
        pm->Commit(kSystemSession);
        // A second object finds the content from the start page alone, so the check does not lean
        // on anything f remembers from writing it.
        TQdrInternalDBTransactedAccessFile reader(*pm, ptTableList);
        reader.Open(start);
        EXPECT_EQ(reader.ReadAll(0), content) << c.size;
        EXPECT_EQ(reader.ChainPages(0).size(), c.chainAfter) << c.size;
        TQdrInternalFileSize size = reader.GetSize(0);
        EXPECT_EQ(size.StoredSize, int32_t(c.size));
        EXPECT_EQ(size.UncompressedSize, int32_t(c.size));
    }
}

TEST_F(QdrInternalFiles, CompressedContentRoundTrips) {
    TQdrInternalDBTransactedAccessFile f(*pm, ptTableMetaData);
    f.Create(kSystemSession);
    Bytes content(20000);
    // A ten-letter text repeated 2000 times shrinks well, which makes the bound of 2000 stored
    // bytes a loose one. The exact stored size is left open because it depends on the compressor.
    for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t("definition"[i % 10]);
    f.WriteFile(kSystemSession, content.data(), 1, 1, int32_t(content.size()));
    pm->Commit(kSystemSession);
    TQdrInternalFileSize size = f.GetSize(0);
    EXPECT_EQ(size.Algorithm, 1);
    EXPECT_EQ(size.UncompressedSize, 20000);
    EXPECT_LT(size.StoredSize, 2000);
    EXPECT_EQ(f.ReadAll(0), content);
    // Reading a prefix, and asking for more than there is.
    Bytes prefix(5);
    f.ReadFile(0, prefix.data(), 5);
    EXPECT_EQ(std::string(prefix.begin(), prefix.end()), "defin");
    Bytes tooMuch(20001);
    // One byte past the uncompressed size is an error, not a short read.
    EXPECT_EQ(NativeErrorOf([&] { f.ReadFile(0, tooMuch.data(), 20001); }), qdrerr::kCannotReadInternalFile.Number);
}

TEST_F(QdrInternalFiles, DamagedContentEndsInEngineErrors) {
    int32_t start, zipped;
    std::vector<int32_t> chain;
    {
        // Both file objects live in this inner block because patch replaces pm later, and they
        // would be left with a reference to a destroyed manager.
        TQdrInternalDBTransactedAccessFile f(*pm, ptTableMetaData);
        start = f.Create(kSystemSession);
        Bytes content = Pattern(3 * pm->PageDataSize());
        f.WriteFile(kSystemSession, content.data(), 0, 0, int32_t(content.size()));
        TQdrInternalDBTransactedAccessFile z(*pm, ptTableMetaData);
        zipped = z.Create(kSystemSession);
        Bytes text(500, 'a');
        z.WriteFile(kSystemSession, text.data(), 1, 1, 500);
        pm->Commit(kSystemSession);
        chain = f.ChainPages(0);
    }
    ASSERT_EQ(chain.size(), 4u);
    // Patches the file on disk and reopens it, so no cached page hides it.
    auto patch = [&](int32_t page, uint32_t offset, const Bytes& bytes) {
        pm->DirectWritePageData(bytes.data(), page, uint32_t(bytes.size()), offset);
        // The new manager is opened first, and the assignment then destroys the old one.
        pm = OpenDatabase(path, false);
    };
    auto int32Bytes = [](int32_t v) {
        Bytes b(4);
        le::put32(b.data(), uint32_t(v));
        return b;
    };
    auto readAll = [&](int32_t first, int16_t type) {
        // Following the chain and reading the content share one error check, so a case passes
        // whichever of the steps notices the damage, as long as the error number is the expected
        // one.
        return NativeErrorOf([&] {
            TQdrInternalDBTransactedAccessFile f(*pm, type);
            f.Open(first);
            f.ChainPages(0);
            f.ReadAll(0);
        });
    };
    struct Case {
        const char* name;
        int32_t page;
        uint32_t offset;
        Bytes bytes;
        int32_t first;
        int16_t type;
        int32_t nativeError;
    };
    // Damage adds up, because no case restores the file, so the order matters. The broken link in
    // chain[1] hides the earlier loop at chain[3], and the size cases run on a chain already cut
    // to two pages. The last two cases use the compressed file, which the earlier ones leave
    // alone.
    const Case cases[] = {
        {"link back to the start", chain[3], qdrpage::kOffNextPageNo, int32Bytes(start), start, ptTableMetaData,
         qdrerr::kBrokenPageChain.Number},
        {"link out of the file", chain[1], qdrpage::kOffNextPageNo, int32Bytes(99999), start, ptTableMetaData,
         qdrerr::kInvalidPageNumber.Number},
        {"chain ends early", chain[1], qdrpage::kOffNextPageNo, int32Bytes(-1), start, ptTableMetaData,
         qdrerr::kShortInternalFile.Number},
        {"size beyond the file", start, qdrpage::kHeaderSize + 1, int32Bytes(0x7FFFFFF0), start, ptTableMetaData,
         qdrerr::kShortInternalFile.Number},
        {"negative size", start, qdrpage::kHeaderSize + 1, int32Bytes(-5), start, ptTableMetaData,
         qdrerr::kCannotReadInternalFile.Number},
        {"does not inflate", zipped, qdrpage::kHeaderSize + 12, Bytes{0xFF, 0xFF, 0xFF}, zipped, ptTableMetaData,
         qdrerr::kDecompressionError.Number},
        {"wrong page type", zipped, 0, Bytes{'Q'}, zipped, ptTableList, qdrerr::kInvalidPageType.Number},
    };
    for (const Case& c : cases) {
        patch(c.page, c.offset, c.bytes);
        EXPECT_EQ(readAll(c.first, c.type), c.nativeError) << c.name;
    }
}

// Whole messages are compared here, so the operation name, the start page and the native error
// number are all part of what callers can rely on.
TEST_F(QdrInternalFiles, ClosedAndExistingFilesAreRefused) {
    TQdrInternalDBTransactedAccessFile f(*pm, ptTableMetaData);
    try {
        f.GetSize(0);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.Message(), "Cannot perform this operation (GetSize) on closed internal file - Native error: 30389");
    }
    int32_t start = f.Create(kSystemSession);
    try {
        f.Create(kSystemSession);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.Message(), "Cannot create Internal file. File already exists. StartPageNo=" + std::to_string(start) +
                                   " - Native error: 30383");
    }
    TQdrTableLocksFile locks(*pm);
    // The in-place kind has its own error number for use before Open or Create.
    EXPECT_EQ(NativeErrorOf([&] { locks.LockFile(); }), qdrerr::kClosedInternalFileDirect.Number);
}

TEST_F(QdrInternalFiles, DeletingATransactedFileFreesItsChain) {
    TQdrInternalDBTransactedAccessFile f(*pm, ptTableMetaData);
    f.Create(kSystemSession);
    Bytes content = Pattern(2 * pm->PageDataSize());
    f.WriteFile(kSystemSession, content.data(), 0, 0, int32_t(content.size()));
    pm->Commit(kSystemSession);
    // The page numbers have to be collected before Delete, while the chain can still be followed.
    // With 2 * D bytes of content and the header, it has three pages.
    std::vector<int32_t> chain = f.ChainPages(0);
    f.Delete(kSystemSession);
    pm->Commit(kSystemSession);
    for (int32_t no : chain) EXPECT_FALSE(pm->FreeSpaceManager()->IsPageUsed(no)) << no;
}

TEST_F(QdrInternalFiles, TableLocksFileSizes) {
    struct Case {
        int32_t sessions;
        int32_t bytes;
        size_t pages;
    };
    // A session takes 12 bytes, so 500 sessions make 6000. The last two cases sit on either side
    // of the page border: 337 sessions need 4044 bytes and fit in one page, 338 need 4056 and do
    // not.
    for (const Case& c : {Case{500, 6000, 2}, Case{50, 600, 1}, Case{338, 4056, 2}, Case{337, 4044, 1}}) {
        TQdrTableLocksFile locks(*pm);
        int32_t start = locks.Create(c.sessions);
        pm->Commit(kSystemSession);
        TQdrTableLocksFile opened(*pm);
        opened.Open(start);
        EXPECT_EQ(opened.GetSize(), c.bytes) << c.sessions;
        EXPECT_EQ(opened.SessionCount(), c.sessions);
        EXPECT_EQ(opened.PageNos().size(), c.pages) << c.sessions;
        EXPECT_EQ(opened.PageNos(), locks.PageNos());
    }
}

TEST_F(QdrInternalFiles, DirectAccessReadsAndWritesInPlaceWithinItsSize) {
    TQdrTableLocksFile f(*pm);
    f.Create(500);
    pm->Commit(kSystemSession);
    // Of the 300 bytes written from position 4000, the first 46 go to the first page and the other
    // 254 to the second.
    Bytes data = Pattern(300);
    // Across the border of the two pages: position 4046 is the last byte of
    // the first page.
    f.DirectWriteBuffer(data.data(), 300, 4000);
    Bytes back(300);
    f.DirectReadBuffer(back.data(), 300, 4000);
    EXPECT_EQ(back, data);
    Bytes raw(1);
    pm->DirectReadPageData(raw.data(), f.PageNos()[1], 1, qdrpage::kHeaderSize);
    // Index 46 of the buffer is position 4046, expected here as the first data byte of the second
    // page.
    EXPECT_EQ(raw[0], data[4046 - 4000]);
    // The file ends after position 5999. A transfer that starts inside and runs over the end gets
    // a different error from one that starts at 6000.
    EXPECT_EQ(NativeErrorOf([&] { f.DirectWriteBuffer(data.data(), 2, 5999); }), qdrerr::kWriteAfterEnd.Number);
    EXPECT_EQ(NativeErrorOf([&] { f.DirectReadBuffer(back.data(), 1, 6000); }), qdrerr::kSeekBeyondEnd.Number);
    EXPECT_EQ(NativeErrorOf([&] { f.LockByte(6000); }), qdrerr::kSeekBeyondEnd.Number);
    // Page offsets are checked against the page size.
    EXPECT_EQ(NativeErrorOf([&] { pm->DirectReadPageData(raw.data(), 2, 2, 4095); }), qdrerr::kInvalidPageOffsetRead.Number);
}

TEST_F(QdrInternalFiles, DirectAccessFileOfTheWrongTypeIsRefused) {
    TQdrTableLocksFile locks(*pm);
    try {
        // The start page is fixed by the layout CreateSkeletonDatabase produces. A change to that
        // layout would break this test without any fault in the type check.
        locks.Open(4);  // the table list
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.Message(), "Invalid PageType found: 6 but wanted: 7 - Native error: 20155");
    }
}
