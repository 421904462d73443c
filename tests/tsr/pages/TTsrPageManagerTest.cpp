/*
 * Exercises the page cache by writing patterned files into a temporary folder, reading and
 * changing them through client storages, and comparing the results with the known pattern or the
 * raw bytes on disk. A client storage opens its file through a file system and a shared page
 * manager. A site then goes to one page of that storage, and its reads and writes work on the
 * cached 8192-byte tile behind the page. Changes reach the file at Flush, so checks for new bytes
 * on disk come after it. Where a client page size is chosen, it is set before the file is opened.
 */
#include <gtest/gtest.h>

#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TfsOSFileSystem.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/pages/TTsrClientStorage.h"
#include "tsr/pages/TTsrPageManager.h"
#include "tsr/pages/TTsrStoragePageSite.h"

using namespace traxel;

namespace {
void MakeFile(const std::string& path, size_t size, uint8_t seed) {
    Bytes b(size);
    // The term i * 7 repeats every 256 bytes, so on its own it would make all 8192-byte pages
    // alike. Adding i >> 13, the page index, shifts each page by one: with seed 9, page 0 starts
    // with 9 and page 3 with 12. A tile loaded from the wrong page therefore shows up as a wrong
    // value.
    for (size_t i = 0; i < size; ++i) b[i] = uint8_t(seed + i * 7 + (i >> 13));
    OsFile f(path, OpenMode::Create);
    f.WriteAt(0, b.data(), b.size());
}

// Must stay the same formula as in MakeFile, since the tests compare what the cache returns with
// this value instead of keeping a copy of the file.
uint8_t Expected(size_t i, uint8_t seed) { return uint8_t(seed + i * 7 + (i >> 13)); }

struct Fixture {
    TempDir dir;
    // Built from dir.Path(), so dir has to be declared before it: members are initialised in the
    // order of their declaration.
    TfsOSFileSystem fs{dir.Path()};
    TTsrPageManager pm;
    std::vector<std::string> log;
    Fixture() {
        // The size counts in units of 1024 bytes, so this allows 1 MB or 128 tiles. Tests that
        // need a tighter cache first take the same 1024 away again, which brings the limit back to
        // 0.
        pm.AddCacheSize(1024);
        // Each message is kept as "level category: text", for example "3 Page Manager: Loading
        // page: Invalid page no", so a test can check the level along with the wording.
        pm.SetLogSink([this](int level, const std::string& cat, const std::string& msg) {
            log.push_back(std::to_string(level) + " " + cat + ": " + msg);
        });
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : log)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

// Runs f and returns the message of the Exception it throws. If nothing is thrown the result is
// "(no error)", so a missing error fails the comparison and shows in the output. Exceptions of
// other types pass through to the test framework.
template <typename F>
std::string MessageOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no error)";
}
}  // namespace

TEST(TTsrPageManager, SmallClientPagesShareOneTile) {
    Fixture x;
    MakeFile(x.dir.File("t.idx"), 3 * 8192, 1);
    TTsrClientStorage c(&x.fs, x.pm);
    c.SetClientPageSize(512);
    c.OpenFile("t.idx", false, false);
    // One 8192-byte tile holds 16 client pages of 512 bytes, so three tiles give 48 pages.
    EXPECT_EQ(c.PageCount(), 3 * 16);
    TTsrStoragePageSite& site = c.DefaultSite();
    site.GoToPage(17);  // second tile, offset 512
    uint8_t b[4];
    site.ReadBytes(0, b, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(b[i], Expected(17 * 512 + i, 1));
    site.GoToPage(16);
    // Taken only after page 16 has brought in the second tile. That tile covers client pages 16 to
    // 31, so going to its last page must leave the counter alone.
    const int64_t loads = c.TilesLoaded();
    site.GoToPage(31);  // same tile: no new load
    EXPECT_EQ(c.TilesLoaded(), loads);
    // Offset 508 is the last place where four bytes fit into a 512-byte page. In the file they end
    // at 31 * 512 + 512 = 16384, exactly the end of the second tile.
    site.WriteLong(508, 0x12345678);
    c.Flush();
    OsFile f(x.dir.File("t.idx"), OpenMode::ReadOnly);
    uint8_t raw[4];
    f.ReadExact(31 * 512 + 508, raw, 4);
    EXPECT_EQ(le::get32(raw), 0x12345678u);
    // Bytes 510 to 513 would leave the 512-byte page, so the read is refused even when the tile
    // behind it goes on. Finding the text at position 0 means the message begins with it.
    EXPECT_EQ(MessageOf([&] { site.ReadBytes(510, b, 4); }).find("Accessing page"), 0u);
}

TEST(TTsrPageManager, SecondClientTakesTheFirstOnesTileSize) {
    Fixture x;
    MakeFile(x.dir.File("a.dat"), 4 * 8192, 2);
    TTsrClientStorage first(&x.fs, x.pm), second(&x.fs, x.pm);
    first.SetClientPageSize(2 * 8192);
    first.OpenFile("a.dat", true, false);
    second.SetClientPageSize(1024);
    second.OpenFile("A.DAT", true, false);  // resolves to the same file
    EXPECT_EQ(first.StorageId(), second.StorageId());
    // The size of 1024 requested by the second client gives way to the 16384 bytes with which the
    // first one opened the storage. Its page count follows: four file pages make two client pages.
    EXPECT_EQ(second.ClientPageSize(), 2 * 8192);
    EXPECT_EQ(second.PageCount(), 2);
    second.DefaultSite().GoToPage(1);
    uint8_t b;
    // Client page 1 starts at file offset 16384, so offset 8192 + 5 within it is byte 24581, the
    // sixth byte of file page 3. The read has to find the second tile of a client page that spans
    // two.
    second.DefaultSite().ReadBytes(8192 + 5, &b, 1);
    EXPECT_EQ(b, Expected(3 * 8192 + 5, 2));
}

TEST(TTsrPageManager, DifferentFilesNeverShareAStorage) {
    Fixture x;
    MakeFile(x.dir.File("T.dat"), 8192, 3);
    // The two names differ only in letter case, so this test needs a folder that keeps them as
    // separate files. An exact match must win over the case-insensitive lookup, or both clients
    // would read the same bytes.
    MakeFile(x.dir.File("t.dat"), 8192, 4);
    TTsrClientStorage a(&x.fs, x.pm), b(&x.fs, x.pm);
    a.OpenFile("T.dat", true, false);
    b.OpenFile("t.dat", true, false);
    EXPECT_NE(a.StorageId(), b.StorageId());
    uint8_t va, vb;
    a.DefaultSite().GoToPage(0);
    a.DefaultSite().ReadBytes(0, &va, 1);
    b.DefaultSite().GoToPage(0);
    b.DefaultSite().ReadBytes(0, &vb, 1);
    // The byte at index 0 of a pattern file is the seed itself, which tells the two files apart.
    EXPECT_EQ(va, 3);
    EXPECT_EQ(vb, 4);
}

TEST(TTsrPageManager, NewPagesBeyondTheEndAndFlushGrowsTheFile) {
    Fixture x;
    MakeFile(x.dir.File("g.dat"), 8192, 5);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("g.dat", false, false);
    TTsrStoragePageSite& site = c.DefaultSite();
    // The file has only page 0. GoToPage accepts existing pages only, and a page past the end has
    // to be asked for with GoToNewPage.
    EXPECT_EQ(MessageOf([&] { site.GoToPage(1); }), "Loading page: Invalid page no");
    EXPECT_TRUE(x.Logged("3 Page Manager: Loading page: Invalid page no"));
    EXPECT_EQ(MessageOf([&] { site.GoToPage(-1); }), "Loading page: Invalid page no");
    site.GoToNewPage(1);
    site.WriteWord(100, 0xBEEF);
    // The new page counts as soon as it exists in the cache, while the file on disk keeps its old
    // size until the flush.
    EXPECT_EQ(c.PageCount(), 2);
    EXPECT_EQ(OsFile(x.dir.File("g.dat"), OpenMode::ReadOnly).Size(), 8192u);
    c.Flush();
    OsFile f(x.dir.File("g.dat"), OpenMode::ReadOnly);
    EXPECT_EQ(f.Size(), 2u * 8192);
    uint8_t raw[2];
    f.ReadExact(8192 + 100, raw, 2);
    EXPECT_EQ(le::get16(raw), 0xBEEF);
    // MoveToPage copies the whole page to a new one past the end.
    site.MoveToPage(3);
    EXPECT_EQ(site.ReadWord(100), 0xBEEF);
    // The count follows the highest page, so moving to page 3 gives four pages although page 2 was
    // never visited.
    EXPECT_EQ(c.PageCount(), 4);
}

TEST(TTsrPageManager, ShortFileReadsZerosPastItsEnd) {
    Fixture x;
    MakeFile(x.dir.File("s.dat"), 100, 6);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("s.dat", true, false);
    // A started page counts as a whole one: 100 bytes make one page of 8192.
    EXPECT_EQ(c.PageCount(), 1);
    c.DefaultSite().GoToPage(0);
    uint8_t b[200];
    c.DefaultSite().ReadBytes(0, b, 200);
    EXPECT_EQ(b[99], Expected(99, 6));
    // The buffer starts uninitialised, so the zeros must come from the read itself, which fills in
    // the part of the page that the file does not have.
    for (int i = 100; i < 200; ++i) EXPECT_EQ(b[i], 0);
}

TEST(TTsrPageManager, PinnedDirtyTileSurvivesDiscardAsInvalidAndIsReread) {
    Fixture x;
    MakeFile(x.dir.File("d.dat"), 2 * 8192, 7);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("d.dat", false, false);
    // Two sites on one storage cover both cases of a discard: a dirty tile that a site still holds
    // and one that no site holds.
    TTsrStoragePageSite pinned(c), other(c);
    pinned.GoToPage(0);
    other.GoToPage(1);
    // Writing -1 turns the first byte into 0xFF, while the file has 7 on page 0 and 8 on page 1. A
    // change that outlived the discard could not be mistaken for the old content.
    pinned.WriteLong(0, -1);
    other.WriteLong(0, -1);
    other.Release();  // unpinned dirty tile: back to clean, to the pool
    c.DiscardChanges();
    EXPECT_EQ(pinned.ReadLong(0) & 0xFF, Expected(0, 7));  // read again from disk
    other.GoToPage(1);
    EXPECT_EQ(other.ReadLong(0) & 0xFF, Expected(8192, 7));
    c.Flush();  // nothing dirty any more: the file keeps its bytes
    OsFile f(x.dir.File("d.dat"), OpenMode::ReadOnly);
    uint8_t raw;
    f.ReadExact(0, &raw, 1);
    EXPECT_EQ(raw, Expected(0, 7));
}

TEST(TTsrPageManager, InvalidateSeesChangesMadeBehindTheCache) {
    Fixture x;
    MakeFile(x.dir.File("i.dat"), 8192, 8);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("i.dat", true, false);
    TTsrStoragePageSite& site = c.DefaultSite();
    site.GoToPage(0);
    EXPECT_EQ(site.ReadWord(0) & 0xFF, Expected(0, 8));
    {
        // Another process appends a page and changes the first.
        OsFile f(x.dir.File("i.dat"), OpenMode::ReadWrite);
        Bytes b(8192, 0x77);
        // Only the first two bytes of page 0 change, just enough for the word read below. The
        // second write appends a whole page, so the page count has to be refreshed along with the
        // contents.
        f.WriteAt(0, b.data(), 2);
        f.WriteAt(8192, b.data(), b.size());
    }
    EXPECT_EQ(site.ReadWord(0) & 0xFF, Expected(0, 8));  // cached
    c.Invalidate();
    EXPECT_EQ(site.ReadWord(0), 0x7777);  // pinned tile reloaded on next use
    EXPECT_EQ(c.PageCount(), 2);
}

TEST(TTsrPageManager, TruncateDropsTilesBeyondTheNewEnd) {
    Fixture x;
    MakeFile(x.dir.File("tr.dat"), 4 * 8192, 9);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("tr.dat", false, false);
    TTsrStoragePageSite site(c);
    site.GoToPage(3);
    // Makes page 3 dirty before it is cut off. The flush after the truncation must not write it
    // back, as that would make the file four pages long again.
    site.WriteLong(0, 42);
    c.Truncate(2);
    EXPECT_EQ(c.PageCount(), 2);
    // The site still stands on page 3 when the page disappears. The error comes with its next
    // access, not with Truncate.
    EXPECT_EQ(MessageOf([&] { site.ReadLong(0); }), "Loading page: Invalid page no");
    site.Release();
    c.Flush();
    EXPECT_EQ(OsFile(x.dir.File("tr.dat"), OpenMode::ReadOnly).Size(), 2u * 8192);
}

TEST(TTsrPageManager, CacheStaysNearItsLimitWhileReading) {
    Fixture x;
    x.pm.RemoveCacheSize(1024);
    x.pm.AddCacheSize(64);  // eight tiles
    MakeFile(x.dir.File("big.dat"), 200 * 8192, 10);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("big.dat", true, false);
    int64_t peak = 0;
    for (int64_t p = 0; p < c.PageCount(); ++p) {
        c.DefaultSite().GoToPage(p);
        ASSERT_EQ(c.DefaultSite().ReadWord(10) & 0xFF, Expected(size_t(p) * 8192 + 10, 10));
        peak = std::max(peak, x.pm.CacheUsed());
    }
    // One tile above the limit is accepted: 64 * 1024 + 8192 = 73728 bytes. The file has 200
    // tiles, so nearly all of them must be dropped again during the loop.
    EXPECT_LE(peak, 64 * 1024 + 8192);
    EXPECT_FALSE(x.Logged("over limit"));
}

TEST(TTsrPageManager, ZeroLimitStillWorksAndWarnsWhenPinnedTilesRemain) {
    Fixture x;
    x.pm.RemoveCacheSize(1024);
    ASSERT_EQ(x.pm.CacheLimit(), 0);
    MakeFile(x.dir.File("z.dat"), 4 * 8192, 11);
    TTsrClientStorage c(&x.fs, x.pm);
    c.OpenFile("z.dat", true, false);
    TTsrStoragePageSite a(c), b(c);
    a.GoToPage(0);
    b.GoToPage(1);
    EXPECT_EQ(b.ReadWord(0) & 0xFF, Expected(8192, 11));
    EXPECT_EQ(a.ReadWord(0) & 0xFF, Expected(0, 11));
    // With a limit of 0 the cache still has to keep the two tiles the sites stand on. It goes over
    // the limit and logs a warning at level 2 instead of failing the access.
    EXPECT_TRUE(x.Logged("2 Page Manager: Cache size is over limit (0) but cannot be reduced"));
    a.Release();
    b.Release();
    c.DefaultSite().GoToPage(2);
    EXPECT_LE(x.pm.CacheUsed(), 2 * 8192);
}

TEST(TTsrPageManager, OpenErrorsAndTheFileSystemRegistry) {
    Fixture x;
    TTsrClientStorage c(&x.fs, x.pm);
    try {
        c.OpenFile("missing.dat", true, false);
        // Reached only if no error came. FAIL ends the test at once, so an open that wrongly
        // succeeds cannot go unnoticed.
        FAIL();
    } catch (const ETsrPMStorageNotFound& e) {
        EXPECT_EQ(e.Message(), "Storage \"missing.dat\" not found");
    }
    MakeFile(x.dir.File("held.dat"), 10, 0);
    OsFile holder(x.dir.File("held.dat"), OpenMode::ReadOnly);  // shares the file
    try {
        c.OpenFile("held.dat", false, true);  // exclusive: the holder is in the way
        FAIL();
    } catch (const ETsrPMStorageAccessDenied& e) {
        EXPECT_EQ(e.Message(),
                  "Cannot open storage \"held.dat\": The process cannot access the file because it is being used "
                  "by another process.");
    }
    TfsOSFileSystem other(x.dir.Path());
    // Releasing a file system that was never registered is an error, and its message names the
    // folder.
    EXPECT_EQ(MessageOf([&] { x.pm.ReleaseFileSystem(&other); }),
              "Releasing file system: File system \"" + x.dir.Path() + "\" not fond");
    x.pm.RegisterFileSystem("db", &other);
    EXPECT_EQ(x.pm.AcquireFileSystem("db"), &other);
    // An unknown name gives a null pointer, not an exception, so callers have to check the result.
    EXPECT_EQ(x.pm.AcquireFileSystem("nope"), nullptr);
    x.pm.ReleaseFileSystem(&other);
    EXPECT_EQ(x.pm.AcquireFileSystem("db"), nullptr);  // the entry went with the last release
}

TEST(TTsrPageManager, CreatedStorageInsideAContainerRoundTrips) {
    TempDir dir;
    std::string path = dir.File("db.tsrd");
    CreateCompoundFile(path);
    TTsrPageManager pm;
    pm.AddCacheSize(256);
    {
        TfsCompoundFileIntf fs(path, false, false);
        fs.Open();
        TTsrClientStorage c(&fs, pm);
        c.SetClientPageSize(4096);
        c.CreateFile("table.dat");
        for (int p = 0; p < 9; ++p) {
            c.DefaultSite().GoToNewPage(p);
            // Offset 4092 is the last four bytes of a 4096-byte page. The value differs for each
            // page, for example 8001 on page 8, so swapped pages would be noticed.
            c.DefaultSite().WriteLong(4092, p * 1000 + 1);
        }
        c.Flush();
        c.CloseFile();
        // A backslash in the name makes the creation fail, and the message carries the name as
        // given. The client has closed its table before, so it is free to create another storage.
        EXPECT_EQ(MessageOf([&] { c.CreateFile("bad\\name.dat"); }), "Cannot create storage bad\\name.dat: Error 3");
        fs.Close();
    }
    TfsCompoundFileIntf fs(path, true, false);
    fs.Open();
    TTsrClientStorage c(&fs, pm);
    c.SetClientPageSize(4096);
    // Names inside the container are found regardless of letter case: the file was created as
    // "table.dat".
    c.OpenFile("TABLE.DAT", true, false);
    // Nine pages of 4096 bytes are 36864 bytes, which take five file-system pages of 8192. Those
    // 40960 bytes count as ten client pages, the last of them never written.
    EXPECT_EQ(c.PageCount(), 10);  // nine pages of 4096 rounded up to whole file-system pages
    for (int p = 0; p < 9; ++p) {
        c.DefaultSite().GoToPage(p);
        EXPECT_EQ(c.DefaultSite().ReadLong(4092), p * 1000 + 1);
    }
}
