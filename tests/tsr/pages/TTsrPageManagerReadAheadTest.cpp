// Reading ahead in the page cache: a site that moves from one tile to the
// next loads a run of the following tiles with one read, within an eighth
// of the cache limit; random access, a small limit and tiles already cached
// (dirty ones included) are left as they were. Records of a whole table are
// then read in place when they can be.
#include <gtest/gtest.h>

#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "support/TsrFixtures.h"
#include "tsr/fs/TfsOSFileSystem.h"
#include "tsr/pages/TTsrClientStorage.h"
#include "tsr/pages/TTsrPageManager.h"
#include "tsr/pages/TTsrStoragePageSite.h"
#include "tsr/table/TTsrTableFiles.h"

using namespace traxel;

namespace {

constexpr int kPage = 8192;

uint8_t Pattern(size_t i) { return uint8_t(i * 13 + (i >> 13) * 5 + 1); }

// A file system that counts its reads (a scattered read of a run of tiles
// is one).
class CountingFs : public TfsOSFileSystem {
public:
    using TfsOSFileSystem::TfsOSFileSystem;
    int32_t FileRead(TfsHandle h, void* buffer, int32_t count, int64_t position) override {
        ++Reads;
        return TfsOSFileSystem::FileRead(h, buffer, count, position);
    }
    int32_t FileReadScatter(TfsHandle h, const IoSlice* slices, int count, int64_t position) override {
        ++Reads;
        return TfsOSFileSystem::FileReadScatter(h, slices, count, position);
    }
    int Reads = 0;
};

struct ReadAheadFixture {
    TempDir dir;
    CountingFs fs{dir.Path()};
    TTsrPageManager pm;
    size_t size = 0;

    ReadAheadFixture(int64_t cacheKB, size_t bytes) : size(bytes) {
        pm.AddCacheSize(cacheKB);
        Bytes b(bytes);
        for (size_t i = 0; i < bytes; ++i) b[i] = Pattern(i);
        OsFile(dir.File("t.dat"), OpenMode::Create).WriteAt(0, b.data(), b.size());
    }
    // Reads the first and the last four bytes of every page through the
    // site, in order; false at the first byte that differs from the file
    // (bytes past the end of the file read as zeros).
    bool ScanMatches(TTsrStoragePageSite& site, int64_t pages) {
        for (int64_t p = 0; p < pages; ++p) {
            site.GoToPage(p);
            uint8_t b[4];
            for (int32_t at : {0, kPage - 4}) {
                site.ReadBytes(at, b, 4);
                for (int i = 0; i < 4; ++i) {
                    const size_t pos = size_t(p) * kPage + size_t(at + i);
                    if (b[i] != (pos < size ? Pattern(pos) : 0)) return false;
                }
            }
        }
        return true;
    }
};

int64_t PagesOf(size_t bytes) { return int64_t((bytes + kPage - 1) / kPage); }

}  // namespace

TEST(TTsrPageManagerReadAhead, AScanReadsRunsOfTilesAndSeesEveryByte) {
    // 1 MB limit: runs of up to 1 MB / 8 / 8 KB = 16 tiles.
    ReadAheadFixture x(1024, 40 * kPage + 100);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("t.dat", true, false);
    const int64_t pages = PagesOf(x.size);
    x.fs.Reads = 0;
    EXPECT_TRUE(x.ScanMatches(c.DefaultSite(), pages));
    // Page 0 alone (nothing to continue yet), then runs of 16 from page 1.
    const int64_t expected = 1 + (pages - 1 + 15) / 16;
    EXPECT_EQ(x.fs.Reads, expected);
    EXPECT_EQ(c.TilesLoaded(), pages) << "every page is still taken tile by tile";
}

TEST(TTsrPageManagerReadAhead, RandomAccessAndASmallLimitReadOneTileAtATime) {
    struct Case {
        int64_t CacheKB;
        bool Sequential;
    };
    // 32 KB: an eighth of the limit holds no more than one tile.
    for (const Case& k : {Case{32, true}, Case{1024, false}}) {
        ReadAheadFixture x(k.CacheKB, 24 * kPage);
        TTsrClientStorage c(&x.fs, x.pm);
        c.OpenFile("t.dat", true, false);
        x.fs.Reads = 0;
        TTsrStoragePageSite& site = c.DefaultSite();
        if (k.Sequential) {
            EXPECT_TRUE(x.ScanMatches(site, 24));
            EXPECT_LE(x.pm.CacheUsed(), k.CacheKB * 1024 + kPage);
        } else {
            for (int64_t p : {10, 3, 20, 7, 12}) site.GoToPage(p);
        }
        EXPECT_EQ(x.fs.Reads, k.Sequential ? 24 : 5) << k.CacheKB;
    }
}

TEST(TTsrPageManagerReadAhead, ARunStopsAtACachedTileAndAChangeNotYetWrittenIsKept) {
    ReadAheadFixture x(1024, 30 * kPage);
    TTsrClientStorage writer(&x.fs, x.pm);
    writer.OpenFile("t.dat", false, false);
    writer.DefaultSite().GoToPage(5);
    writer.DefaultSite().WriteLong(100, 0x0BADF00D);  // dirty, not flushed
    TTsrClientStorage reader(&x.fs, x.pm);
    reader.OpenFile("t.dat", false, false);
    TTsrStoragePageSite& site = reader.DefaultSite();
    for (int64_t p = 0; p < 30; ++p) {
        site.GoToPage(p);
        uint8_t b = 0;
        site.ReadBytes(kPage - 1, &b, 1);
        EXPECT_EQ(b, Pattern(size_t(p) * kPage + kPage - 1)) << p;
    }
    site.GoToPage(5);
    EXPECT_EQ(site.ReadLong(100), 0x0BADF00D);
}

TEST(TTsrPageManagerReadAhead, CacheStaysBoundedWhileAScanPassesFarMoreThanTheLimit) {
    // 256 KB limit, 4 MB file: runs of 4 tiles, the cache keeps to its
    // limit plus one run.
    ReadAheadFixture x(256, 512 * kPage);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("t.dat", true, false);
    TTsrStoragePageSite& site = c.DefaultSite();
    int64_t peak = 0;
    for (int64_t p = 0; p < 512; ++p) {
        site.GoToPage(p);
        peak = std::max(peak, x.pm.CacheUsed());
    }
    EXPECT_LE(peak, 256 * 1024 + 4 * kPage);
    EXPECT_LT(x.fs.Reads, 512 / 3);
}

// Records of a whole table: in place in the cache when the table is not
// enciphered and a record lies on one page, else through the caller's
// buffer; either way the bytes ReadRecord gives.
TEST(TTsrPageManagerReadAhead, RecordBytesInPlaceOrCopiedAgreeWithReadRecord) {
    for (TTsrEncryptionType type : {TTsrEncryptionType::None, TTsrEncryptionType::Blowfish}) {
        tsrfix::TsrTestDb db(tsrfix::TsrTestDb::Container);
        TTsrTableSpec spec = tsrfix::AllTypesSpec(5, "Posten");
        spec.Encryption = type;
        spec.Password = type == TTsrEncryptionType::None ? "" : "geheim";
        std::vector<std::vector<Variant>> rows;
        for (int i = 0; i < 700; ++i) rows.push_back(tsrfix::AllTypesRow(spec, i % 50));
        BuildTable(db.Fs(), spec, rows);
        db.Reopen();
        TTsrTableFiles files(db.Fs(), "Posten.dat");
        files.Open(true, false, spec.Password);
        TTsrDataFile1& d = files.Data();
        ASSERT_EQ(d.RecordCount(), 700);
        const size_t size = size_t(d.RecordSize());
        std::vector<uint8_t> scratch(size), copy(size);
        int inPlace = 0, straddling = 0;
        for (int32_t n = d.FirstRecord(); n != kTsrNoRecord; n = d.NextRecord(n)) {
            const uint8_t* p = d.RecordBytes(n, scratch.data());
            ASSERT_NE(p, nullptr) << n;
            const std::vector<uint8_t> got(p, p + size);
            ASSERT_EQ(d.ReadRecord(n, copy.data()), 0);
            ASSERT_EQ(got, copy) << "record " << n;
            (p == scratch.data() ? straddling : inPlace) += 1;
        }
        if (type == TTsrEncryptionType::None) {
            EXPECT_GT(inPlace, 0);
            EXPECT_GT(straddling, 0) << "records of " << size << " bytes cross page ends";
        } else {
            EXPECT_EQ(inPlace, 0) << "enciphered records are deciphered in the caller's buffer";
        }
        EXPECT_EQ(d.RecordBytes(0, scratch.data()), nullptr);
        files.Close();
    }
}
