// The database file's fixed headers, the engine's checksum and error format,
// creating and opening files, and what opening does with damaged files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "qdr/file/QdrTestDb.h"
#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/file/QdrEngineCRC32.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"
#include "qdr/multiuser/QdrInternalFileFormat.h"
#include "support/TempDir.h"

using namespace traxel;
using namespace traxel::qdrtest;

namespace {

// Reads through a handle of its own, so checks on the result see the bytes on disk and not what an
// open page manager holds in memory.
Bytes ReadFileBytes(const std::string& path) { return OsFile(path, OpenMode::ReadOnly).ReadAll(); }

// Callers write shorter contents over a longer file at the same path (a full copy, then an empty
// one, then 50 bytes), so this relies on OpenMode::Create discarding the old bytes.
void WriteFileBytes(const std::string& path, const Bytes& bytes) {
    OsFile f(path, OpenMode::Create);
    f.WriteAt(0, bytes.data(), bytes.size());
}

// Pages start at byte 380: main header 76, password header 280, lock header 20, then the 4-byte
// object counter. Bits run from the lowest of each byte upwards, so bit 5 is mask 0x20 of byte 0
// after the page header. The offset holds only for a file with nothing in front of its signature.
bool PfsBit(const Bytes& file, uint32_t pageSize, int pfsPage, int bit) {
    const uint8_t* data = file.data() + 380 + size_t(pfsPage) * pageSize + qdrpage::kHeaderSize;
    return (data[bit / 8] >> (bit % 8)) & 1;
}

}  // namespace

TEST(QdrDatabaseHeadersChecksum, DiffersFromZlibValue) {
    // zlib's crc32 gives 0x352441C2 for these three bytes, so swapping in the library function
    // would reject existing checksums.
    EXPECT_EQ(EngineCRC32("abc", 3), 0xCA6598D0u);
    EXPECT_EQ(EngineCRC32("", 0), 0u);
    // Continuing a checksum over a split buffer gives the same value.
    EXPECT_EQ(EngineCRC32("c", 1, EngineCRC32("ab", 2)), 0xCA6598D0u);
}

TEST(QdrDatabaseHeadersErrorFormat, TextAndNumberFormats) {
    // Entries made up for the test: the message format, not the table, is checked.
    using E = qdrerr::TQdrError;
    struct Case {
        std::string expected;
        EQdrException error;
    };
    // Without arguments the number is padded to five places with zeros (00042), with arguments by
    // blanks (three blanks, then 42). When formatting fails, the raw text is kept, directives
    // included, and a notice is put between it and the number, so building an error message does
    // not itself throw.
    const Case cases[] = {
        {"Invalid page number - Native error: 20064", EQdrException(E{20064, "Invalid page number"})},
        {"Some text - Native error: 00042", EQdrException(E{42, "Some text"})},
        {"Invalid PageNo = -1 - Native error: 10471", EQdrException(E{10471, "Invalid PageNo = %d"}, {-1})},
        {"Page: 7 x - Native error:    42", EQdrException(E{42, "Page: %d x"}, {7})},
        {"File 'a' b - Native error: 10461", EQdrException(E{10461, "File '%s' b"}, {"a"})},
        // A directive that does not fit its argument, or a broken directive.
        {"Page %d Arguments are invalid! - Native error: 30425", EQdrException(E{30425, "Page %d"}, {"x"})},
        {"Cannot Read % bytes. FileSize=%d Arguments are invalid! - Native error: 30388",
         EQdrException(E{30388, "Cannot Read % bytes. FileSize=%d"}, {1})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.error.Message(), c.expected);
    EXPECT_EQ(EQdrException(E{20090, "x"}).NativeError, 20090);
    EXPECT_EQ(EQdrException(E{1, "x"}).ClassName(), "EQdrException");
}

TEST(QdrDatabaseHeaders, NewDatabaseHasTheFixedLayout) {
    TempDir dir;
    std::string path = dir.File("new.qdr");
    SkeletonPages pages = CreateSkeletonDatabase(path);
    // Pages 0 and 1 are taken by the two allocation maps, so the first page left for contents is
    // 2.
    EXPECT_EQ(pages.Directory, 2);
    EXPECT_EQ(pages.Sessions, 3);
    EXPECT_EQ(pages.TableList, 4);

    Bytes file = ReadFileBytes(path);
    // 380 bytes of headers plus 6 pages of 4096 bytes: 380 + 24576 = 24956.
    ASSERT_EQ(file.size(), 24956u);
    TQdrMainHeader h;
    h.Read(file.data());
    EXPECT_EQ(h.Signature, "QUADERDATABASE01");
    EXPECT_EQ(h.HeaderSize, 76);
    EXPECT_DOUBLE_EQ(h.Version, 5.14);
    EXPECT_EQ(h.PageSize, 4096);
    EXPECT_EQ(h.ExtentPageCount, 8);
    EXPECT_EQ(h.TotalPageCount, 6);
    // Page numbers start at 0, so five pages are in use and page 5 is in the file but still free.
    // The allocation bits below must agree: 0 to 4 set, 5 clear.
    EXPECT_EQ(h.LastUsedPageNo, 4);
    EXPECT_EQ(h.CommitCounter, 1);
    // 2 marks a file whose last commit finished; a commit sets 1 while it is writing.
    EXPECT_EQ(h.FileState, 2);
    EXPECT_EQ(h.EncryptionFlag, 0);
    // Each header starts with its own size, and the sizes chain: 76 + 280 = 356, and 356 + 20 =
    // 376, where the object counter lies.
    EXPECT_EQ(le::getI16(file.data() + 76), 280);
    EXPECT_EQ(le::getI16(file.data() + 356), 20);
    EXPECT_EQ(le::getI32(file.data() + 376), 0);  // NextObjectID

    auto pageType = [&](int n) { return le::getI16(file.data() + 380 + n * 4096 + qdrpage::kOffPageType); };
    EXPECT_EQ(pageType(0), ptPFS);
    EXPECT_EQ(pageType(1), ptEAM);
    EXPECT_EQ(pageType(2), ptFileSystemDirectory);
    EXPECT_EQ(pageType(3), ptActiveSessionList);
    EXPECT_EQ(pageType(4), ptTableList);
    for (int bit = 0; bit < 5; ++bit) EXPECT_TRUE(PfsBit(file, 4096, 0, bit)) << bit;
    EXPECT_FALSE(PfsBit(file, 4096, 0, 5));
    // The lowest two bits of the extent map belong to extent 0. With 8 pages to an extent and five
    // in use, it is neither free nor full.
    EXPECT_EQ(file[380 + 4096 + qdrpage::kHeaderSize] & 3, 1);  // extent 0 partly used
    // Every page carries the page signature.
    for (int n = 0; n < 5; ++n) EXPECT_EQ(std::memcmp(file.data() + 380 + n * 4096, "QDRP", 4), 0) << n;
    // The sessions file: 500 bytes, its size in the internal-file header.
    const uint8_t* sessions = file.data() + 380 + 3 * 4096 + qdrpage::kHeaderSize;
    EXPECT_EQ(sessions[0], 10);
    EXPECT_EQ(le::getI32(sessions + 1), 500);
}

TEST(QdrDatabaseHeaders, CreatingReplacesAnExistingReadOnlyFile) {
    TempDir dir;
    std::string path = dir.File("old.qdr");
    WriteFileBytes(path, Bytes(5000, 0xAB));
    ::chmod(path.c_str(), 0444);
    // The old file is mode 0444, so for an ordinary user simply opening it for writing would fail.
    // Its 5000 bytes of 0xAB are shorter than a new database, and the size and signature checks
    // show that nothing but the new contents counts.
    CreateSkeletonDatabase(path);
    Bytes file = ReadFileBytes(path);
    EXPECT_EQ(file.size(), 24956u);
    EXPECT_EQ(std::memcmp(file.data(), "QUADERDATABASE01", 16), 0);
}

TEST(QdrDatabaseHeaders, OpensWithDataInFrontOfTheSignature) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    CreateSkeletonDatabase(path);
    Bytes file = ReadFileBytes(path);
    Bytes prefixed(10, 'x');
    prefixed.insert(prefixed.end(), file.begin(), file.end());
    std::string shifted = dir.File("shifted.qdr");
    WriteFileBytes(shifted, prefixed);
    auto pm = OpenDatabase(shifted);
    // Base is where the signature was found, and page offsets have to be counted from it. Page 4
    // now lies at 10 + 380 + 4 * 4096 = 16774; reading it without Base would land 10 bytes early
    // and miss the first data byte checked below.
    EXPECT_EQ(pm->Base(), 10u);
    EXPECT_EQ(pm->MainHeader().TotalPageCount, 6);
    TQdrPageHolder page(pm->GetPage(0, 4, true, ptTableList));
    EXPECT_EQ(page->Data()[0], 10);

    // Far away from the start, across a window border of the search.
    Bytes far(9990, 'y');
    far.insert(far.end(), file.begin(), file.end());
    WriteFileBytes(shifted, far);
    // The 16 signature bytes lie at 9990 to 10005, so a search that looks at each block
    // separately, without overlap, could miss them.
    EXPECT_EQ(OpenDatabase(shifted)->Base(), 9990u);
}

TEST(QdrDatabaseHeaders, DamagedFilesAreRefusedWithAnEngineError) {
    TempDir dir;
    std::string good = dir.File("good.qdr");
    CreateSkeletonDatabase(good);
    const Bytes original = ReadFileBytes(good);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        int32_t nativeError;
    };
    // The offsets count from the start of the file, as the good copy has no data in front: 26 is
    // the page size, 34 the last used page, 43 the encryption flag, 76 and 356 the sizes of the
    // second and third header. Cutting to 50 bytes keeps the signature but not the whole 76-byte
    // header, hence a format error and not a signature error.
    const Case cases[] = {
        {"no signature", [](Bytes& b) { b[0] = 'X'; }, qdrerr::kInvalidSignature.Number},
        {"empty file", [](Bytes& b) { b.clear(); }, qdrerr::kInvalidSignature.Number},
        {"only part of the header", [](Bytes& b) { b.resize(50); }, qdrerr::kInvalidDatabaseFormat.Number},
        {"password header of another size", [](Bytes& b) { le::put16(b.data() + 76, 300); },
         qdrerr::kInvalidDatabaseFormat.Number},
        {"encrypted", [](Bytes& b) { b[43] = 0xFF; }, qdrerr::kEncryptedNotSupported.Number},
        {"page size too small", [](Bytes& b) { le::put16(b.data() + 26, 16); }, qdrerr::kInvalidDatabaseFormat.Number},
        {"last used page beyond the file", [](Bytes& b) { le::put32(b.data() + 34, 99); },
         qdrerr::kInvalidDatabaseFormat.Number},
        {"lock header size zero", [](Bytes& b) { le::put16(b.data() + 356, 0); }, qdrerr::kInvalidDatabaseFormat.Number},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy; otherwise the first broken signature would hide the
        // later checks.
        Bytes bytes = original;
        c.damage(bytes);
        std::string path = dir.File("bad.qdr");
        WriteFileBytes(path, bytes);
        // Only the engine's exception is caught, so one of another type fails the test.
        // ADD_FAILURE, unlike FAIL, lets the remaining cases run.
        try {
            OpenDatabase(path);
            ADD_FAILURE() << c.name << ": opened";
        } catch (const EQdrException& e) {
            EXPECT_EQ(e.NativeError, c.nativeError) << c.name << ": " << e.Message();
        }
    }
}

TEST(QdrDatabaseHeaders, WrongSignatureMessageNamesBoth) {
    TempDir dir;
    std::string path = dir.File("x.qdr");
    WriteFileBytes(path, Bytes(400, 'A'));
    try {
        OpenDatabase(path);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.Message(),
                  "Invalid file format. Found signature: 'AAAAAAAAAAAAAAAA', expected: 'QUADERDATABASE01' - Native "
                  "error: 10470");
    }
}

TEST(QdrDatabaseHeaders, EncryptedCreationIsRefused) {
    TempDir dir;
    TQdrDiskPageManager pm;
    TQdrPasswordRecord pw{"secret", 0};
    EXPECT_EQ(NativeErrorOf([&] { pm.CreateDatabaseFile(dir.File("e.qdr"), pw); }),
              qdrerr::kCreateEncryptedNotSupported.Number);
    // A refused creation must not leave a file behind.
    EXPECT_FALSE(FileExists(dir.File("e.qdr")));
}

TEST(QdrDatabaseHeaders, InterruptedCommitOrOldVersionNeedsRepair) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    CreateSkeletonDatabase(path);
    Bytes bytes = ReadFileBytes(path);
    struct Case {
        const char* name;
        std::function<void(Bytes&)> change;
        bool repair;
    };
    // Byte 42 is the file state and the double at 18 the format version. The limit for repair lies
    // above 2.5 and not above 2.99. In all four cases the file still opens: the need for repair is
    // reported in the result, not thrown.
    const Case cases[] = {
        {"consistent", [](Bytes&) {}, false},
        {"commit interrupted", [](Bytes& b) { b[42] = 1; }, true},
        {"old format", [](Bytes& b) { le::putDouble(b.data() + 18, 2.5); }, true},
        {"format 2.99", [](Bytes& b) { le::putDouble(b.data() + 18, 2.99); }, false},
    };
    for (const Case& c : cases) {
        Bytes copy = bytes;
        c.change(copy);
        WriteFileBytes(path, copy);
        OpenResult r{true};
        // The page manager goes away at the end of each round, before the next round rewrites the
        // same path.
        auto pm = OpenDatabase(path, r);
        EXPECT_EQ(r.NeedsRepair, c.repair) << c.name;
    }
}

TEST(QdrDatabaseHeaders, FailedWriteBetweenTheHeaderWritesLeavesRepairFlag) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    CreateSkeletonDatabase(path);
    {
        // The new page gives the commit something to write after the header. The order is what
        // counts: state 1 reaches the file before any page does, so a commit that stops halfway
        // can be recognised at the next opening.
        auto pm = OpenDatabase(path, false);
        TQdrPageHolder page(pm->NewPage(0, ptTableRecord));
        page->Data()[0] = 0x5A;
        page.Reset();
        int writes = 0;
        // The first write of the commit sets FileState 1; the next (a page)
        // fails as a full disk would.
        SetIoFaultHook([&](IoOp op, const std::string&) {
            if (op == IoOp::Write && ++writes == 2) throw EInOutError("disk full", ENOSPC);
        });
        try {
            pm->Commit(0);
            ADD_FAILURE() << "commit succeeded";
        } catch (const EQdrException& e) {
            // The hook throws EInOutError, but callers of Commit must see the engine's own
            // exception type.
            EXPECT_NE(e.Message().find("Cannot Write to file"), std::string::npos) << e.Message();
        }
        // The hook refers to the local counter, so it has to be removed before this block ends.
        SetIoFaultHook(nullptr);
        // A failed commit keeps its changes pending; the caller decides whether to roll back. The
        // rollback drops them in memory but leaves the state byte in the file at 1, as the check
        // after the block shows.
        EXPECT_TRUE(pm->HasPendingChanges(0));
        pm->Rollback(0);
    }
    Bytes file = ReadFileBytes(path);
    EXPECT_EQ(file[qdrfile::kOffFileState], 1);
    OpenResult r{true};
    auto pm = OpenDatabase(path, r);
    EXPECT_TRUE(r.NeedsRepair);
}

TEST(QdrDatabaseHeaders, ObjectIdentifiersCountUp) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    CreateSkeletonDatabase(path);
    {
        auto pm = OpenDatabase(path);
        EXPECT_EQ(pm->GetNextObjectID(), 1);
        EXPECT_EQ(pm->GetNextObjectID(), 2);
    }
    auto pm = OpenDatabase(path);
    // A new file stores 0 and the first identifier is 1. The counter outlives the closing without
    // an explicit commit here, so identifiers are not handed out again after reopening.
    EXPECT_EQ(pm->GetNextObjectID(), 3);
}

TEST(QdrDatabaseHeaders, ReadOnlyFileOpensReadOnlyAndSingleUser) {
    TempDir dir;
    std::string path = dir.File("db.qdr");
    CreateSkeletonDatabase(path);
    ::chmod(path.c_str(), 0444);
    OpenResult r{true};
    auto pm = OpenDatabase(path, r);
    EXPECT_TRUE(r.ReadOnly);
    EXPECT_FALSE(r.MultiUser);
    EXPECT_TRUE(pm->ReadOnly());
    // Identifiers are handed out without being stored.
    int32_t id = pm->GetNextObjectID();
    EXPECT_GE(id, 1);
    EXPECT_LT(id, 10001);
    // The stored counter stays 0, so the file keeps no trace of the identifier handed out.
    EXPECT_EQ(le::getI32(ReadFileBytes(path).data() + 376), 0);
}

TEST(QdrDatabaseHeaders, ClosedAndOpenedFileOperationsAreRefused) {
    TempDir dir;
    TQdrDatabaseFile f;
    uint8_t b[4];
    try {
        f.ReadBuffer(b, 0, 4);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_NE(e.Message().find("Cannot perform this operation (ReadBuffer) on a closed file"), std::string::npos);
    }
    EXPECT_THROW(f.CreateFile(""), EQdrException);
    // CreateFile leaves the file open, which is why the OpenFile below is refused.
    f.CreateFile(dir.File("f"));
    try {
        f.OpenFile(dir.File("f"), 1, 1);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_NE(e.Message().find("Cannot perform this operation (OpenFile) on a opened file"), std::string::npos);
    }
    // Closing comes first so that the two calls below fail because of their arguments, 3 and 7,
    // and not because the file is open. EXPECT_THROW would not tell the two apart.
    f.CloseFile();
    EXPECT_THROW(f.OpenFile(dir.File("f"), 3, 1), EQdrException);
    EXPECT_THROW(f.OpenFile(dir.File("f"), 1, 7), EQdrException);
    TQdrDiskPageManager pm;
    // This page manager never opened a file; each operation reports an error number of its own.
    EXPECT_EQ(NativeErrorOf([&] { pm.GetNextObjectID(); }), qdrerr::kFileNotOpenedObjectID.Number);
    EXPECT_EQ(NativeErrorOf([&] { pm.GetPage(0, 2); }), qdrerr::kFileNotOpenedGetPage.Number);
}

TEST(QdrDatabaseHeaders, ByteLocksOfOneHandleExcludeEachOther) {
    TempDir dir;
    TQdrDatabaseFile a, b;
    a.CreateFile(dir.File("f"));
    // The handle must be closed before OpenFile, which refuses a file that is already open.
    a.CloseFile();
    a.OpenFile(dir.File("f"), 1, 1);
    b.OpenFile(dir.File("f"), 1, 1);
    // Classic POSIX record locks belong to the process, so two handles in one process would not
    // conflict. These locks must exclude each other per handle, and even a second request from the
    // owner fails.
    EXPECT_TRUE(a.LockByte(1, 100));
    EXPECT_FALSE(a.LockByte(1, 100));  // the same handle cannot take it twice
    EXPECT_FALSE(b.LockByte(1, 100));
    EXPECT_TRUE(a.IsByteLocked(100));
    EXPECT_TRUE(b.IsByteLocked(100));
    // The count comes first, then the start: 10 bytes from 95 cover 95 to 104 and meet the lock at
    // 100, while 10 bytes from 101 do not.
    EXPECT_TRUE(b.IsRegionLocked(10, 95));
    EXPECT_FALSE(b.IsRegionLocked(10, 101));
    // The refused unlock leaves the lock in place, so the matching one after it still succeeds.
    EXPECT_FALSE(a.UnlockByte(2, 100));  // bounds must match the lock
    EXPECT_TRUE(a.UnlockByte(1, 100));
    EXPECT_FALSE(b.IsByteLocked(100));
    EXPECT_TRUE(b.LockByte(1, 100));
}
