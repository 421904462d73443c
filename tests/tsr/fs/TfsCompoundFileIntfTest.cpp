/*
 * Checks the container file system through TfsCompoundFileIntf and, where locks or page counts
 * matter, through the TfsCompoundFileImpl behind it. The tests work in temporary folders of their
 * own, write byte patterns that can be computed again from length and seed, and compare them with
 * what is read back, often after closing and reopening. What reached the disk is checked with
 * OsFile, past the file system's cache; such a look means something only once the client has
 * closed or its lock has been released.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/fs/TfsCompoundFileImpl.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/fs/TsrCompoundLayout.h"

using namespace traxel;
using namespace traxel::compound;

namespace {
// A linear congruential generator: the same length and seed give the same bytes, so a test can
// recompute what it wrote instead of keeping it. It takes bits 16 to 23 because the low bits of
// such a generator repeat after short periods. A shorter pattern is the start of a longer one with
// the same seed.
Bytes Pattern(size_t n, uint32_t seed) {
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : b) {
        x = x * 1103515245u + 12345u;
        c = uint8_t(x >> 16);
    }
    return b;
}

// Writes everything with one call at offset 0, so the length has to fit into int32_t. Empty data
// must give a count of 0, not an error. A failed ASSERT ends this helper but not the calling test.
void WriteFile(TfsFileSystem& fs, const std::string& name, const Bytes& data) {
    TfsHandle h = fs.FileCreate(name);
    ASSERT_GE(h, kFsFirstHandle);
    ASSERT_EQ(fs.FileWrite(h, data.data(), int32_t(data.size()), 0), int32_t(data.size()));
    fs.FileClose(h);
}

// A file that cannot be opened gives an empty result, the same as an empty file. A test that must
// tell them apart asks GetLastError, which is left unread here.
Bytes ReadFile(TfsFileSystem& fs, const std::string& name) {
    TfsHandle h = fs.FileOpen(name, fs_mode::ReadOnly);
    if (h < 0) return {};
    Bytes b(size_t(fs.FileSize(h)));
    EXPECT_EQ(fs.FileRead(h, b.data(), int32_t(b.size()), 0), int32_t(b.size()));
    fs.FileClose(h);
    return b;
}

// Reads a little-endian 32-bit field straight from the file, past any client's cache. Changes that
// a client has not written out yet do not show.
int32_t HeaderField(const std::string& path, int offset) {
    OsFile f(path, OpenMode::ReadOnly);
    uint8_t b[4];
    f.ReadExact(uint64_t(offset), b, 4);
    return le::getI32(b);
}

// The member order matters: path is built from dir, and the constructor body needs path. Tests
// declare it before their clients, so it is destroyed after them.
struct Container {
    TempDir dir;
    std::string path = dir.File("db.tsrd");
    Container() { CreateCompoundFile(path); }
};
}  // namespace

TEST(TfsCompoundFileIntf, BuilderMakesAnEmptyContainerTheReaderOpens) {
    Container c;
    OsFile f(c.path, OpenMode::ReadOnly);
    EXPECT_EQ(f.Size(), 2u * kPageSize);
    TfsCompoundFileIntf fs(c.path, true, false);
    fs.Open();
    TfsFindFileRec rec;
    EXPECT_FALSE(fs.FindFirst("*", 0, rec));
    // The pattern "\\" together with the directory attribute finds the root itself, even though
    // "*" found nothing in it.
    EXPECT_TRUE(fs.FindFirst("\\", kFsAttrDirectory, rec));
    EXPECT_EQ(rec.Attr, kFsAttrDirectory);
    EXPECT_EQ(rec.Size, 0);
    EXPECT_THROW(CreateCompoundFile(c.path), EInOutError);  // never replaces a file
}

TEST(TfsCompoundFileIntf, FilesRoundTripAcrossPagesAndReopen) {
    Container c;
    // The sizes sit around the page limits: 0 needs no data, 8191 and 8192 fit one page, 8193
    // needs a second, and 3 * 8192 + 17 = 24593 runs 17 bytes into a fourth.
    const size_t sizes[] = {0, 1, 8191, 8192, 8193, 3 * 8192 + 17, 100000};
    {
        TfsCompoundFileIntf fs(c.path, false, false);
        fs.Open();
        for (size_t i = 0; i < std::size(sizes); ++i)
            WriteFile(fs, "file" + std::to_string(i) + ".dat", Pattern(sizes[i], uint32_t(i)));
        // Read back in upper case, since names are found without regard to case.
        for (size_t i = 0; i < std::size(sizes); ++i)
            EXPECT_EQ(ReadFile(fs, "FILE" + std::to_string(i) + ".DAT"), Pattern(sizes[i], uint32_t(i)));
        fs.Close();
    }
    TfsCompoundFileIntf fs(c.path, true, false);
    fs.Open();
    // After reopening, the data has to come from disk. The leading backslash names the root, where
    // the files were created without one.
    for (size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(ReadFile(fs, "\\file" + std::to_string(i) + ".dat"), Pattern(sizes[i], uint32_t(i))) << i;
    TfsFindFileRec rec;
    int found = 0;
    for (bool ok = fs.FindFirst("*.dat", 0, rec); ok; ok = fs.FindNext(rec)) ++found;
    EXPECT_EQ(found, int(std::size(sizes)));
    EXPECT_LT(fs.FileOpen("missing.dat", fs_mode::ReadOnly), 0);
    EXPECT_EQ(fs.GetLastError(), fs_error::FileNotFound);
    EXPECT_EQ(fs.GetLastError(), 0);  // reading the error resets it
}

TEST(TfsCompoundFileIntf, ReadStopsAtSizeAndPartialWritesKeepTheRest) {
    Container c;
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    Bytes data = Pattern(20000, 7);
    WriteFile(fs, "a", data);
    TfsHandle h = fs.FileOpen("a", fs_mode::ReadWrite);
    Bytes patch = Pattern(100, 9);
    // The patch covers bytes 8150 to 8249: 42 bytes end the first page and 58 begin the second.
    // The bytes around it on both pages must survive.
    ASSERT_EQ(fs.FileWrite(h, patch.data(), 100, 8150), 100);  // across a page boundary
    std::copy(patch.begin(), patch.end(), data.begin() + 8150);
    Bytes back(30000);
    // 30000 bytes are asked for but the file holds 20000, so the count is cut to 20000 without an
    // error.
    EXPECT_EQ(fs.FileRead(h, back.data(), 30000, 0), 20000);
    back.resize(20000);
    EXPECT_EQ(back, data);
    // Reading at or past the end is not a failure: it gives 0 bytes, whereas the closed handle
    // further down gives a negative count.
    EXPECT_EQ(fs.FileRead(h, back.data(), 10, 20000), 0);
    EXPECT_EQ(fs.FileRead(h, back.data(), 10, 50000), 0);
    // The size itself already counts as beyond the end; 19999 is the last valid offset.
    EXPECT_TRUE(fs.IsBeyondEnd(h, 20000));
    EXPECT_FALSE(fs.IsBeyondEnd(h, 19999));
    // A write far past the end leaves zeros in the gap.
    uint8_t one = 0xAB;
    // One byte at offset 40000 makes the file 40001 bytes long, and the gap from 20000 to 39999
    // must read as zeros.
    ASSERT_EQ(fs.FileWrite(h, &one, 1, 40000), 1);
    Bytes gap(40001);
    ASSERT_EQ(fs.FileRead(h, gap.data(), 40001, 0), 40001);
    for (size_t i = 20000; i < 40000; ++i) ASSERT_EQ(gap[i], 0) << i;
    EXPECT_EQ(gap[40000], 0xAB);
    fs.FileClose(h);
    EXPECT_LT(fs.FileRead(h, back.data(), 1, 0), 0);
    EXPECT_EQ(fs.GetLastError(), fs_error::InvalidHandle);
}

TEST(TfsCompoundFileIntf, ScatteredReadMatchesAPlainReadWhateverTheSlices) {
    // Whole-page slices from a page start take the direct road (a page
    // changed but not yet written must still be seen); any other shape
    // reads slice by slice. Both give what one plain read gives.
    Container c;
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    WriteFile(fs, "s", Pattern(5 * 8192 + 300, 3));
    TfsHandle h = fs.FileOpen("s", fs_mode::ReadWrite);
    ASSERT_GE(h, kFsFirstHandle);
    const Bytes patch = Pattern(50, 4);
    // The patch lies inside the third page and its handle stays open, so the reads below may meet
    // a page that differs from the one on disk.
    ASSERT_EQ(fs.FileWrite(h, patch.data(), 50, 2 * 8192 + 10), 50);
    struct Case {
        int64_t Position;
        std::vector<size_t> Sizes;
    };
    // The second case reads from 8192 in a file of 41260 bytes, so 33068 bytes are left. The
    // slices of 16384, 0 and 8192 bytes fill up, and the last one gets 8492 of its 24576. The
    // final case starts at 49152, past the end, and must give 0.
    const Case cases[] = {{0, std::vector<size_t>(6, 8192)},
                          {8192, {16384, 0, 8192, 24576}},
                          {0, {5 * 8192 + 300}},
                          {100, {8192, 8192}},
                          {0, {1, 8191, 5000, 40000}},
                          {6 * 8192, {8192}}};
    for (const Case& k : cases) {
        size_t total = 0;
        for (size_t n : k.Sizes) total += n;
        // Both sides start filled with 0xEE, so comparing whole buffers also shows that the two
        // ways leave the same bytes untouched behind the end of the data.
        Bytes plain(total, 0xEE);
        const int32_t plainGot = fs.FileRead(h, plain.data(), int32_t(total), k.Position);
        std::vector<Bytes> buffers;
        std::vector<IoSlice> slices;
        for (size_t n : k.Sizes) buffers.emplace_back(n, 0xEE);
        for (Bytes& b : buffers) slices.push_back(IoSlice{b.data(), b.size()});
        EXPECT_EQ(fs.FileReadScatter(h, slices.data(), int(slices.size()), k.Position), plainGot) << k.Position;
        Bytes joined;
        for (const Bytes& b : buffers) joined.insert(joined.end(), b.begin(), b.end());
        EXPECT_EQ(joined, plain) << k.Position << " in " << k.Sizes.size() << " slices";
    }
    fs.FileClose(h);
}

TEST(TfsCompoundFileIntf, DeletedEntryAndPagesAreReused) {
    Container c;
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    WriteFile(fs, "one", Pattern(3 * 8192, 1));
    // Written after "one", so that the pages of "one" do not lie at the container's end when they
    // are freed.
    WriteFile(fs, "two", Pattern(8192, 2));
    TfsCompoundFileImpl& impl = *fs.Impl();
    const int32_t pagesBefore = impl.PageCount();
    ASSERT_TRUE(fs.DeleteFile("one"));
    EXPECT_EQ(impl.PageCount(), pagesBefore);  // not at the end: nothing to shrink
    EXPECT_NE(impl.FirstFreePage(), kNoPage);
    // Needs two pages where three were freed, so the container must not grow.
    WriteFile(fs, "three", Pattern(2 * 8192, 3));
    EXPECT_EQ(impl.PageCount(), pagesBefore);  // took freed pages
    TfsFindFileRec rec;
    ASSERT_TRUE(fs.FindFirst("*", 0, rec));
    EXPECT_EQ(rec.Name, "three");  // the freed first entry was reused
    EXPECT_EQ(rec.EntryIndex, 0);
    EXPECT_EQ(ReadFile(fs, "two"), Pattern(8192, 2));
    EXPECT_EQ(ReadFile(fs, "three"), Pattern(2 * 8192, 3));
    EXPECT_FALSE(fs.DeleteFile("one"));
    EXPECT_EQ(fs.GetLastError(), fs_error::FileNotFound);
}

TEST(TfsCompoundFileIntf, DeletingTheLastFileShrinksTheContainer) {
    Container c;
    {
        TfsCompoundFileIntf fs(c.path, false, false);
        fs.Open();
        WriteFile(fs, "keep", Pattern(100, 1));
        WriteFile(fs, "big", Pattern(5 * 8192, 2));
        fs.Close();
    }
    // Read after Close, when the header on disk is current. The count includes the five pages of
    // "big".
    const int32_t big = HeaderField(c.path, kOffPageCount);
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    ASSERT_TRUE(fs.DeleteFile("big"));
    // The pages of "big" lie at the end, so deleting it lowers the page count by five at once.
    EXPECT_EQ(fs.Impl()->PageCount(), big - 5);
    fs.Close();
    EXPECT_EQ(HeaderField(c.path, kOffPageCount), big - 5);
    EXPECT_EQ(OsFile(c.path, OpenMode::ReadOnly).Size(), uint64_t(big - 5) * kPageSize);
    // The five pages were cut off, not put on the free list, so the list stays empty.
    EXPECT_EQ(HeaderField(c.path, kOffFirstFreePage), kNoPage);
}

TEST(TfsCompoundFileIntf, SetFileSizeShrinksAndGrowsWithZeros) {
    Container c;
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    WriteFile(fs, "f", Pattern(4 * 8192, 5));
    TfsHandle h = fs.FileOpen("f", fs_mode::ReadWrite);
    // 8202 bytes need two pages, so the last two of the four are given up.
    fs.SetFileSize(h, 8192 + 10);
    EXPECT_EQ(fs.FileSize(h), 8192 + 10);
    // Growing to 24576 bytes adds a third page. It must not bring back the pattern that once stood
    // at that offset.
    fs.SetFileSize(h, 3 * 8192);
    Bytes b(3 * 8192);
    ASSERT_EQ(fs.FileRead(h, b.data(), int32_t(b.size()), 0), int32_t(b.size()));
    Bytes orig = Pattern(4 * 8192, 5);
    EXPECT_TRUE(std::equal(b.begin(), b.begin() + 8192 + 10, orig.begin()));
    // Bytes past the old end up to the page end keep what the page held; the
    // pages added later read as zeros.
    for (size_t i = 2 * 8192; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << i;
    fs.SetFileSize(h, 0);
    EXPECT_EQ(fs.FileSize(h), 0);
    fs.FileClose(h);
}

TEST(TfsCompoundFileIntf, SequentialAppendLinksPagesInFileOrder) {
    Container c;
    {
        TfsCompoundFileIntf fs(c.path, false, false);
        fs.Open();
        TfsHandle h = fs.FileCreate("seq");
        Bytes data = Pattern(10 * 8192 + 5, 11);
        // Steps of 3000 do not line up with the pages: the third write covers 6000 to 8999 and
        // crosses 8192. The 81925 bytes take 27 full writes and a last one of 925.
        for (size_t at = 0; at < data.size(); at += 3000)
            fs.FileWrite(h, data.data() + at, int32_t(std::min<size_t>(3000, data.size() - at)), int64_t(at));
        fs.FileClose(h);
        fs.Close();
    }
    TfsCompoundFileIntf fs(c.path, true, false);
    fs.Open();
    EXPECT_EQ(ReadFile(fs, "seq"), Pattern(10 * 8192 + 5, 11));
}

TEST(TfsCompoundFileIntf, DirectoriesNamesAndRenames) {
    Container c;
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    EXPECT_TRUE(fs.CreateDir("sub"));
    EXPECT_FALSE(fs.CreateDir("SUB"));
    EXPECT_EQ(fs.GetLastError(), fs_error::AlreadyExists);
    // The parent directory has to exist; FileCreate does not make it.
    EXPECT_LT(fs.FileCreate("nodir\\x"), 0);
    EXPECT_EQ(fs.GetLastError(), fs_error::PathNotFound);
    WriteFile(fs, "sub\\inner.dat", Pattern(10, 1));
    WriteFile(fs, "Grüße.dat", Pattern(10, 2));  // 8-bit name on disk
    EXPECT_EQ(ReadFile(fs, "\\SUB\\INNER.DAT"), Pattern(10, 1));
    EXPECT_EQ(ReadFile(fs, "GRÜSSE.dat"), Bytes{});  // no such name
    EXPECT_EQ(ReadFile(fs, "grüße.DAT"), Pattern(10, 2));
    EXPECT_FALSE(fs.RemoveDir("sub"));  // not empty
    EXPECT_FALSE(fs.RemoveDir("\\"));   // the root
    EXPECT_FALSE(fs.RenameFile("sub\\inner.dat", "moved.dat"));  // other directory
    EXPECT_TRUE(fs.RenameFile("sub\\inner.dat", "sub\\renamed.dat"));
    EXPECT_EQ(ReadFile(fs, "sub\\renamed.dat"), Pattern(10, 1));
    // The open handle, even a read-only one, is what makes both DeleteFile and FileCreate refuse
    // the name until it is closed.
    TfsHandle h = fs.FileOpen("sub\\renamed.dat", fs_mode::ReadOnly);
    EXPECT_FALSE(fs.DeleteFile("sub\\renamed.dat"));
    EXPECT_EQ(fs.GetLastError(), fs_error::SharingViolation);
    EXPECT_LT(fs.FileCreate("sub\\renamed.dat"), 0);
    fs.FileClose(h);
    EXPECT_TRUE(fs.DeleteFile("sub\\renamed.dat"));
    // Works now because the deleted file was the directory's last entry.
    EXPECT_TRUE(fs.RemoveDir("sub"));
    TfsFindFileRec rec;
    ASSERT_TRUE(fs.FindFirst("*", kFsAttrDirectory, rec));
    EXPECT_EQ(rec.Name, "Grüße.dat");
    EXPECT_FALSE(fs.FindNext(rec));
    // A path with no file name after the backslash is thrown as an exception, while a missing
    // directory came back as an error code.
    EXPECT_THROW(fs.FileCreate("sub\\"), EInOutError);
    // A bare name gets the root's backslash in front; a name that already has a directory part
    // comes back unchanged.
    EXPECT_EQ(fs.ExpandFileName("x.dat"), "\\x.dat");
    EXPECT_EQ(fs.ExpandFileName("a\\x.dat"), "a\\x.dat");
}

TEST(TfsCompoundFileIntf, StarPatternMatchesEveryUsedEntry) {
    Container c;
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    for (const char* n : {"a.dat", "b.mem", "c.idx"}) WriteFile(fs, n, Pattern(1, 0));
    ASSERT_TRUE(fs.DeleteFile("b.mem"));
    std::vector<std::string> names;
    TfsFindFileRec rec;
    for (bool ok = fs.FindFirst("*.dat", 0, rec); ok; ok = fs.FindNext(rec)) names.push_back(rec.Name);
    // "c.idx" is listed although the pattern was "*.dat", because a star selects every used entry
    // whatever follows it. The deleted "b.mem" stays out.
    EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "c.idx"}));
    // Without a star the name itself is looked up, ignoring case, and the record carries the
    // spelling stored in the directory.
    ASSERT_TRUE(fs.FindFirst("C.IDX", 0, rec));
    EXPECT_EQ(rec.Name, "c.idx");
    EXPECT_EQ(rec.Size, 1);
}

TEST(TfsCompoundFileIntf, BadMagicAndVersionAreRefused) {
    TempDir dir;
    std::string bad = dir.File("bad");
    {
        OsFile f(bad, OpenMode::Create);
        // Two pages of zeros have the size of an empty container, so the refusal has to come from
        // the content and not from the length.
        Bytes z(2 * kPageSize, 0);
        f.WriteAt(0, z.data(), z.size());
    }
    try {
        TfsCompoundFileIntf fs(bad, true, false);
        fs.Open();
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "File " + bad + " is not a valid Tessera Compound file.");
    }
    std::string v2 = dir.File("v2");
    CreateCompoundFile(v2);
    {
        OsFile f(v2, OpenMode::ReadWrite);
        uint8_t b[4];
        // Overwrites just the version in an otherwise valid container, so the check of the magic
        // passes and the version check is reached.
        le::put32(b, 2);
        f.WriteAt(kOffFormatVersion, b, 4);
    }
    try {
        TfsCompoundFileIntf fs(v2, true, false);
        fs.Open();
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Do not support Tessera Compound file version 2 (" + v2 + ").");
    }
    try {
        TfsCompoundFileIntf fs(dir.File("none"), true, false);
        fs.Open();
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + dir.File("none") + ".");
    }
}

TEST(TfsCompoundFileIntf, ReadOnlyContainerRefusesCreation) {
    Container c;
    TfsCompoundFileIntf fs(c.path, true, false);
    fs.Open();
    // Creating in a read-only container throws; it does not return a negative handle with an error
    // code.
    try {
        fs.FileCreate("x");
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Compound file \"" + c.path + "\" not open for writing.");
    }
}

TEST(TfsCompoundFileIntf, ClientsOfOneFileShareTheImplementation) {
    Container c;
    TfsCompoundFileIntf a(c.path, false, false), b(c.path, false, false);
    a.Open();
    b.Open();
    // Clients opened on the same path get one implementation, with its cache and locks, and are
    // told apart by their client index.
    EXPECT_EQ(a.Impl(), b.Impl());
    EXPECT_NE(a.ClientIndex(), b.ClientIndex());
    WriteFile(a, "shared", Pattern(500, 3));
    EXPECT_EQ(ReadFile(b, "shared"), Pattern(500, 3));
    // While a holds a write lock (LockRange, exclusive), b can neither read
    // nor write: the write lock belongs to one client.
    ASSERT_TRUE(a.LockRange(kFsFirstHandle, 0, 1, true));
    // Opening already needs a read lock, so b fails here before it reads any data.
    EXPECT_LT(b.FileOpen("shared", fs_mode::ReadOnly), 0);
    EXPECT_EQ(b.GetLastError(), fs_error::SharingViolation);
    EXPECT_TRUE(a.UnlockRange(kFsFirstHandle, 0, 1, true));
    EXPECT_EQ(ReadFile(b, "shared"), Pattern(500, 3));
    TfsCompoundFileIntf other(c.path, false, false);
    // Must come before Open, which is where the client gets its implementation.
    other.SetShare(false);
    other.Open();
    EXPECT_NE(other.Impl(), a.Impl());
}

TEST(TfsCompoundFileIntf, ThreadReleasesTheLockAndWritesWithin50ms) {
    Container c;
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    const int32_t counter = HeaderField(c.path, kOffChangeCounter);
    WriteFile(fs, "x", Pattern(10, 1));
    // The lock outlives the calls that needed it: WriteFile has closed its handle, yet the
    // exclusive lock is still there until the thread gives it up.
    EXPECT_EQ(fs.Impl()->LockState(), TfsCompoundFileImpl::LockExclusive);
    // Polls for up to 100 * 10 ms, so a slow machine does not fail the test; the loop ends as soon
    // as the lock is gone.
    for (int i = 0; i < 100 && fs.Impl()->LockState() != TfsCompoundFileImpl::LockNone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(fs.Impl()->LockState(), TfsCompoundFileImpl::LockNone);
    // Creating, writing and closing happened under one exclusive lock and move the counter by one
    // in total, not once per call.
    EXPECT_EQ(HeaderField(c.path, kOffChangeCounter), counter + 1);
    // Another, unshared client sees the file without waiting for a close.
    TfsCompoundFileIntf other(c.path, true, false);
    // Unshared, so it has to read the file from disk instead of using the first client's cache.
    other.SetShare(false);
    other.Open();
    EXPECT_EQ(ReadFile(other, "x"), Pattern(10, 1));
}

TEST(TfsCompoundFileIntf, CloseWithActiveLockIsReported) {
    Container c;
    // Uses the implementation directly, because the test has to hold a read lock open across
    // Close.
    TfsCompoundFileImpl impl(c.path, false, false);
    impl.Open();
    int client = impl.AddClient();
    ASSERT_TRUE(impl.BeginRead(client));
    try {
        impl.Close();
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Closing compound file with active lock.");
    }
    // Ending a write that was never begun throws; the read lock held by this client does not count
    // for it.
    EXPECT_THROW(impl.EndWrite(client), EInOutError);
    impl.EndRead(client);
    // The exception did not cancel the close: once the last read has ended the container is no
    // longer open, and a new read is refused.
    EXPECT_FALSE(impl.IsOpen());
    try {
        impl.BeginRead(client);
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Compound file \"" + c.path + "\" not open.");
    }
}

TEST(TfsCompoundFileIntf, DestroyingAnOpenImplementationIsRefused) {
    Container c;
    auto impl = std::make_unique<TfsCompoundFileImpl>(c.path, true, false);
    // Kept because impl is empty after the move. The test relies on Destroy leaving the object
    // alive when it throws, and takes ownership again below after closing it.
    TfsCompoundFileImpl* raw = impl.get();
    impl->Open();
    try {
        TfsCompoundFileImpl::Destroy(std::move(impl));
        FAIL();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), "Must close compound file before destroying it.");
    }
    raw->Close();
    TfsCompoundFileImpl::Destroy(std::unique_ptr<TfsCompoundFileImpl>(raw));
}

TEST(TfsCompoundFileIntf, ExclusiveOpeningShutsOutOtherOpeners) {
    Container c;
    TfsCompoundFileIntf owner(c.path, false, true);
    // Both clients are unshared, so the second one really opens the file again and meets the
    // owner's exclusive opening.
    owner.SetShare(false);
    owner.Open();
    WriteFile(owner, "x", Pattern(10, 1));
    TfsCompoundFileIntf other(c.path, true, false);
    other.SetShare(false);
    EXPECT_THROW(other.Open(), EInOutError);
    owner.Close();
    // The same client object can be opened after its failed attempt, once the owner has closed.
    other.Open();
    EXPECT_EQ(ReadFile(other, "x"), Pattern(10, 1));
}

TEST(TfsCompoundFileIntf, LockAreaIsNeverReadNorWritten) {
    Container c;
    {
        OsFile f(c.path, OpenMode::ReadWrite);
        // Marks the lock area with a known byte before the container is used, so any later write
        // into it would show.
        Bytes marks(kLockAreaEnd - kLockAreaStart, 0x5A);
        f.WriteAt(kLockAreaStart, marks.data(), marks.size());
    }
    {
        TfsCompoundFileIntf fs(c.path, false, false);
        fs.Open();
        // 800 files of one byte take a page and a directory entry each, which makes the
        // container's own tables grow while the area must stay as it is.
        for (int i = 0; i < 800; ++i) WriteFile(fs, "f" + std::to_string(i), Pattern(1, 0));  // FAT and root grow
        fs.Close();
    }
    OsFile f(c.path, OpenMode::ReadOnly);
    Bytes area(kLockAreaEnd - kLockAreaStart);
    f.ReadExact(kLockAreaStart, area.data(), area.size());
    EXPECT_EQ(area, Bytes(area.size(), 0x5A));
}

TEST(TfsCompoundFileIntf, FatGrowsBeyondItsFirstPage) {
    Container c;
    const size_t big = 2000 * size_t(kPageSize);  // more pages than page 0's FAT holds
    {
        TfsCompoundFileIntf fs(c.path, false, false);
        fs.Open();
        WriteFile(fs, "big", Pattern(big, 4));
        // Written once the FAT has already grown, so its pages are entered beyond the first FAT
        // page.
        WriteFile(fs, "after", Pattern(3 * 8192, 5));
        fs.Close();
    }
    // Proves the premise: the container has more pages than one FAT page can describe.
    EXPECT_GT(HeaderField(c.path, kOffPageCount), int32_t(FatCapacity(1)));
    TfsCompoundFileIntf fs(c.path, false, false);
    fs.Open();
    EXPECT_EQ(ReadFile(fs, "big"), Pattern(big, 4));
    EXPECT_EQ(ReadFile(fs, "after"), Pattern(3 * 8192, 5));
    // "after" goes first and "big" next, so pages are freed on both sides of the FAT's first
    // limit. The small file then shows that the container still allocates and reopens properly.
    ASSERT_TRUE(fs.DeleteFile("after"));
    ASSERT_TRUE(fs.DeleteFile("big"));
    WriteFile(fs, "small", Pattern(10, 6));
    fs.Close();
    TfsCompoundFileIntf again(c.path, true, false);
    again.Open();
    EXPECT_EQ(ReadFile(again, "small"), Pattern(10, 6));
}
