// Memo and BLOB files: block layout and chains at their edges, conversions
// of memo texts, linked BLOB files resolved only inside the database folder,
// and damaged chains that end in an error instead of a hang.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TsrFixtures.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/table/TsrBlobValue.h"

using namespace traxel;
using tsrfix::ReasonOf;
using tsrfix::TsrTestDb;

namespace {

// The order of the columns matters to the tests: the memo is column 0 and the BLOB column 1, and
// RawBlob is set by that index.
TTsrTableSpec MemoBlobSpec(int level, int32_t blobBlockSize) {
    TTsrTableSpec s;
    s.TableName = "Akten";
    s.Level = level;
    s.BlobBlockSize = blobBlockSize;
    s.Columns = {tsrfix::Col("Notiz", tsrcode::Memo), tsrfix::Col("Datei", tsrcode::Blob)};
    s.Columns[1].RawBlob = true;
    return s;
}

// Opens the table of a folder database for writing values directly.
struct OpenTable {
    explicit OpenTable(TsrTestDb& db, const std::string& file = "Akten.dat") : Files(db.Fs(), file, db.Folder()) {
        // Opened for writing and without a password, so a test can go straight to the memo and
        // BLOB files.
        Files.Open(false, false, "");
    }
    TTsrTableFiles Files;
};

// Changes bytes on disk behind the back of the table code. The tests close the table before
// calling it and open it afresh afterwards, so the damage is read from the file and not hidden by
// cached pages.
void PatchFile(const std::string& path, uint64_t offset, const Bytes& bytes) {
    OsFile f(path, OpenMode::ReadWrite);
    f.WriteAt(offset, bytes.data(), bytes.size());
}

}  // namespace

TEST(TTsrBlockedBinaryFileMemo, TextOfExactlyOneBlockTakesASecondForTheTerminator) {
    TsrTestDb db(TsrTestDb::Directory);
    BuildTable(db.Fs(), MemoBlobSpec(3, 512), {});
    OpenTable t(db);
    TTsrMemoFile& m = *t.Files.Memo();
    // A memo block has 256 bytes, of which the first four link to the next block, leaving 252 for
    // text. With the closing 0 this text needs 253 bytes and so blocks 1 and 2.
    std::string text(252, 'q');
    int32_t first = m.WriteMemo(0, text);
    EXPECT_EQ(m.LastBlock(), 2);
    EXPECT_EQ(m.ReadMemo(first), text);
    // The length counts the text alone, without the terminator.
    EXPECT_EQ(m.MemoLength(first), 252);
    std::string shorter(251, 'r');
    int32_t second = m.WriteMemo(0, shorter);
    EXPECT_EQ(m.LastBlock(), 3) << "251 characters and the 0 fill one block";
    EXPECT_EQ(m.ReadMemo(second), shorter);
}

TEST(TTsrBlockedBinaryFileMemo, LineBreaksAreStoredAsOneCarriageReturn) {
    TsrTestDb db(TsrTestDb::Directory);
    BuildTable(db.Fs(), MemoBlobSpec(3, 512), {});
    int32_t first = 0;
    {
        OpenTable t(db);
        first = t.Files.Memo()->WriteMemo(0, "Zeile1\r\nZeile2\nEnde");
        t.Files.Close();
    }
    OsFile f(db.Folder() + "/Akten.mmo", OpenMode::ReadOnly);
    Bytes block(256);
    f.ReadExact(uint64_t(first) * 256, block.data(), block.size());
    // Skips the four link bytes at the start of the block. The length of 20 is given explicitly
    // because the compared bytes include zeros.
    std::string stored(reinterpret_cast<const char*>(block.data() + 4), 20);
    EXPECT_EQ(stored, std::string("Zeile1\rZeile2\rEnde\0\0", 20));
    OpenTable t(db);
    EXPECT_EQ(t.Files.Memo()->ReadMemo(first), "Zeile1\r\nZeile2\r\nEnde");
    // This is the length of the text as it is read, with two characters for each line break: 6 + 2
    // + 6 + 2 + 4 = 20. In the file it takes only 18 bytes.
    EXPECT_EQ(t.Files.Memo()->MemoLength(first), 20);
}

TEST(TTsrBlockedBinaryFileMemo, LineFeedReadsAsBlankAndByte26EndsTheText) {
    TsrTestDb db(TsrTestDb::Directory);
    BuildTable(db.Fs(), MemoBlobSpec(3, 512), {});
    int32_t first = 0;
    {
        OpenTable t(db);
        first = t.Files.Memo()->WriteMemo(0, "ab-cd-ef");
        t.Files.Close();
    }
    // The position is the block, plus the four link bytes, plus 2 for the first hyphen of
    // "ab-cd-ef". The next patch hits the second hyphen, at 5, and everything from there on is cut
    // off.
    PatchFile(db.Folder() + "/Akten.mmo", uint64_t(first) * 256 + 4 + 2, {10});
    PatchFile(db.Folder() + "/Akten.mmo", uint64_t(first) * 256 + 4 + 5, {26});
    OpenTable t(db);
    EXPECT_EQ(t.Files.Memo()->ReadMemo(first), "ab cd");
}

TEST(TTsrBlockedBinaryFileMemo, OldLevelsStoreTheDosCodePage) {
    TsrTestDb db(TsrTestDb::Directory);
    BuildTable(db.Fs(), MemoBlobSpec(2, 512), {});
    int32_t first = 0;
    {
        OpenTable t(db);
        first = t.Files.Memo()->WriteMemo(0, "äß");
        EXPECT_EQ(t.Files.Memo()->ReadMemo(first), "äß");
        t.Files.Close();
    }
    OsFile f(db.Folder() + "/Akten.mmo", OpenMode::ReadOnly);
    uint8_t b[3];
    f.ReadExact(uint64_t(first) * 256 + 4, b, 3);
    // At level 2 the two letters are one byte each in the DOS code page, 0x84 and 0xE1, followed
    // by the terminator. Reading converts them back to the text that was passed in.
    EXPECT_EQ(b[0], 0x84);
    EXPECT_EQ(b[1], 0xE1);
    EXPECT_EQ(b[2], 0);
}

TEST(TTsrBlockedBinaryFileMemo, ACycleInTheChainIsDamageNotAHang) {
    TsrTestDb db(TsrTestDb::Directory);
    BuildTable(db.Fs(), MemoBlobSpec(3, 512), {});
    int32_t first = 0;
    {
        OpenTable t(db);
        // With its terminator the text needs 601 bytes, so it runs over three blocks of 252 and
        // has a second link to damage.
        first = t.Files.Memo()->WriteMemo(0, std::string(600, 'z'));
        t.Files.Close();
    }
    Bytes self(4);
    le::put32(self.data(), uint32_t(first));
    PatchFile(db.Folder() + "/Akten.mmo", uint64_t(first + 1) * 256, self);  // second block points back
    OpenTable t(db);
    EXPECT_EQ(ReasonOf([&] { t.Files.Memo()->ReadMemo(first); }), 112);
    // A start block far beyond the end of the file is reported with the same reason as the cycle.
    EXPECT_EQ(ReasonOf([&] { t.Files.Memo()->ReadMemo(999); }), 112);
    // Freeing walks the same links, so it too has to notice the cycle. It reports it through a
    // nonzero result instead of an exception.
    EXPECT_NE(t.Files.Memo()->FreeChain(first), 0);
}

TEST(TTsrBlockedBinaryFileBlob, ValuesAtTheBlockEdgesReadBackComplete) {
    TsrTestDb db(TsrTestDb::Container);
    BuildTable(db.Fs(), MemoBlobSpec(4, 64), {});
    OpenTable t(db);
    TTsrBlobFile& b = *t.Files.Blob();
    ASSERT_EQ(b.BlockSize(), 64);
    struct Case {
        size_t Size;
        // The first block of a BLOB gives four bytes to the link and four to the length, leaving
        // 56 of 64; later blocks have only the link and hold 60. So 116 = 56 + 60 still fits two
        // blocks and 117 needs a third. For 1000 bytes, 944 remain after the first block and take
        // 16 more, 17 in all.
        int32_t Blocks;
    } cases[] = {{1, 1}, {56, 1}, {57, 2}, {116, 2}, {117, 3}, {1000, 17}};
    for (const auto& c : cases) {
        Bytes data = tsrfix::PictureBytes(int(c.Size), c.Size);
        // All cases write into the same file, so the blocks used are counted from where the
        // previous case ended.
        int32_t before = b.LastBlock();
        int32_t first = b.WriteBlob(0, data);
        EXPECT_EQ(b.LastBlock() - before, c.Blocks) << c.Size;
        EXPECT_EQ(b.ReadBlob(first), data) << c.Size;
    }
}

TEST(TTsrBlockedBinaryFileBlob, StoredBlockSizeZeroMeans4096) {
    TsrTestDb db(TsrTestDb::Directory);
    BuildTable(db.Fs(), MemoBlobSpec(5, 0), {});
    // At 5000 bytes the value is longer than one block of 4096, so reading it back also proves
    // that the chain is followed with the assumed size.
    Bytes data = tsrfix::PictureBytes(3, 5000);
    {
        OpenTable t(db);
        EXPECT_EQ(t.Files.Blob()->BlockSize(), 4096);
        t.Files.AppendRow({Variant("m"), Variant(MakeBlobValue(data))}, {false, true});
        t.Files.Close();
    }
    OsFile f(db.Folder() + "/Akten.blb", OpenMode::ReadOnly);
    uint8_t size[4];
    f.ReadExact(8, size, 4);
    // The 0 stays in the file header even after a write; 4096 is only what the code works with.
    EXPECT_EQ(le::getI32(size), 0);
    db.Reopen();
    auto rows = tsrfix::ReadAllRows(db.Fs(), "Akten.dat", "", db.Folder());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].AsBytes(), data);
}

TEST(TTsrBlockedBinaryFileBlob, FreedBlocksAreReusedInTheSameOrder) {
    TsrTestDb db(TsrTestDb::Directory);
    BuildTable(db.Fs(), MemoBlobSpec(4, 64), {});
    OpenTable t(db);
    TTsrBlobFile& b = *t.Files.Blob();
    int32_t a = b.WriteBlob(0, Bytes(150, 1));  // 3 blocks: 1, 2, 3
    // Takes the block right behind the first chain. The blocks freed later are therefore not at
    // the end of the file, and a reuse that ran too far would overwrite this value.
    int32_t other = b.WriteBlob(0, Bytes(10, 2));
    int32_t last = b.LastBlock();
    // The first argument names the old chain to be replaced, where 0 means there is none. Its
    // three blocks are freed and taken up again, so the value keeps its start block.
    int32_t again = b.WriteBlob(a, Bytes(150, 3));
    EXPECT_EQ(again, a);
    EXPECT_EQ(b.LastBlock(), last) << "no block appended";
    EXPECT_EQ(b.ReadBlob(again), Bytes(150, 3));
    EXPECT_EQ(b.ReadBlob(other), Bytes(10, 2));
    EXPECT_GT(b.FreeHead(), b.LastBlock()) << "the free list is used up";
}

TEST(TTsrBlockedBinaryFileBlob, ALengthBeyondTheFileIsDamage) {
    TsrTestDb db(TsrTestDb::Directory);
    BuildTable(db.Fs(), MemoBlobSpec(4, 64), {});
    int32_t first = 0;
    {
        OpenTable t(db);
        first = t.Files.Blob()->WriteBlob(0, Bytes(20, 9));
        t.Files.Close();
    }
    Bytes huge(4);
    // A length of almost 2 GB for a value that occupies a single block of 64 bytes. It is written
    // at offset 4 of the block, right after the link.
    le::put32(huge.data(), 0x7FFFFFF0u);
    PatchFile(db.Folder() + "/Akten.blb", uint64_t(first) * 64 + 4, huge);
    OpenTable t(db);
    EXPECT_EQ(ReasonOf([&] { t.Files.Blob()->ReadBlob(first); }), 112);
}

TEST(TTsrBlockedBinaryFileBlob, LinkedFilesResolveOnlyInsideTheDatabaseFolder) {
    TsrTestDb db(TsrTestDb::Directory);
    std::filesystem::create_directories(db.Folder() + "/bilder");
    {
        OsFile f(db.Folder() + "/bilder/Foto.bin", OpenMode::Create);
        f.WriteAt(0, "JPEGDATA", 8);
    }
    // A second temporary folder, so that its file lies outside the database folder while still
    // being readable by the test.
    TempDir outside;
    {
        OsFile f(outside.File("secret.txt"), OpenMode::Create);
        f.WriteAt(0, "secret", 6);
    }
    // One link leads out of the folder and one stays within it. What counts is where a link ends,
    // not where its name is found.
    std::filesystem::create_symlink(outside.File("secret.txt"), db.Folder() + "/escape.bin");
    std::filesystem::create_symlink(db.Folder() + "/bilder/Foto.bin", db.Folder() + "/inside.bin");
    struct Case {
        std::string Name;
        std::string Expected;
    } cases[] = {
        {"bilder\\Foto.bin", "JPEGDATA"},
        {"BILDER\\foto.bin", "JPEGDATA"},  // letter case as the original file system
        {"inside.bin", "JPEGDATA"},
        {"escape.bin", ""},
        {"..\\secret.txt", ""},
        {"bilder\\..\\..\\secret.txt", ""},
        {outside.File("secret.txt"), ""},
        {"C:\\secret.txt", ""},
        {"fehlt.bin", ""},
        {"bilder", ""},
    };
    std::vector<std::vector<Variant>> rows;
    // The name also goes into the memo column, and the BLOB column gets it as a link in place of
    // data.
    for (const auto& c : cases) rows.push_back({Variant(c.Name), Variant(MakeLinkedBlobValue(c.Name))});
    BuildTable(db.Fs(), MemoBlobSpec(4, 512), rows);
    auto read = tsrfix::ReadAllRows(db.Fs(), "Akten.dat", "", db.Folder());
    ASSERT_EQ(read.size(), std::size(cases));
    for (size_t i = 0; i < read.size(); ++i) {
        Bytes got = read[i][1].AsBytes();
        // A name that does not resolve gives an empty value and no error, so the remaining rows
        // are still read. The same holds for a missing file and for a name that turns out to be a
        // folder.
        EXPECT_EQ(std::string(got.begin(), got.end()), cases[i].Expected) << cases[i].Name;
    }
}

TEST(TTsrBlockedBinaryFileBlob, ContentsWordAndWideMemo) {
    // The word is stored in front of the data, and parsing has to separate the two again.
    Bytes stored = MakeBlobValue(Bytes{1, 2, 3}, 0x0100);
    TTsrBlobContents c = ParseBlobValue(stored);
    EXPECT_FALSE(c.Linked());
    EXPECT_EQ(c.Word, 0x0100);
    EXPECT_EQ(c.Data, (Bytes{1, 2, 3}));
    EXPECT_TRUE(ParseBlobValue(Bytes{7}).Data.empty()) << "shorter than the word: word 0, no data";
    // The text mixes letters that no single DOS code page needs to share, so it checks that the
    // wide form keeps each of them.
    EXPECT_EQ(WideMemoText(MakeWideMemoValue("Ω und ä")), "Ω und ä");
}
