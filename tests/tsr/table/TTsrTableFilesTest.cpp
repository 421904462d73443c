// Whole tables through the page cache: tables of every level with every
// column type, built in a container and in a folder, read back record by
// record with memos and BLOBs resolved.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/TsrFixtures.h"
#include "tsr/errors/TsrErrors.h"

using namespace traxel;
using tsrfix::TsrTestDb;

namespace {

// Compares every value of the rows read with what the table should return for it. The sizes are
// asserted first because the loops index both lists, and a failed ASSERT leaves only this helper,
// not the calling test.
void ExpectRows(const TTsrTableSpec& spec, const std::vector<std::vector<Variant>>& written,
                const std::vector<std::vector<Variant>>& read) {
    ASSERT_EQ(read.size(), written.size());
    for (size_t r = 0; r < read.size(); ++r) {
        ASSERT_EQ(read[r].size(), spec.Columns.size());
        for (size_t c = 0; c < spec.Columns.size(); ++c) {
            // The written value is not compared directly, as a column may return something else
            // than it was given. The helper also receives the record number, which starts at 1
            // while r starts at 0.
            Variant expected = tsrfix::Expected(spec, c, written[r][c], int(r + 1));
            EXPECT_TRUE(tsrfix::SameValue(read[r][c], expected))
                << "row " << r << " column " << spec.Columns[c].Name << ": read '" << read[r][c].AsString()
                << "' expected '" << expected.AsString() << "'";
        }
    }
}

// Adds nothing to the base class; it only ties the test to its pair of table level and kind of
// database.
class TTsrTableFilesLevels : public ::testing::TestWithParam<std::tuple<int, TsrTestDb::Kind>> {};

}  // namespace

TEST_P(TTsrTableFilesLevels, EveryColumnTypeReadsBack) {
    auto [level, kind] = GetParam();
    TsrTestDb db(kind);
    TTsrTableSpec spec = tsrfix::AllTypesSpec(level, "Kunden");
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 40; ++i) rows.push_back(tsrfix::AllTypesRow(spec, i));
    BuildTable(db.Fs(), spec, rows);
    // Separates building from reading, so that the rows come from the reopened database.
    db.Reopen();
    ExpectRows(spec, rows, tsrfix::ReadAllRows(db.Fs(), "Kunden.dat", "", db.Folder()));
}

// Five levels in a container and in a folder make ten runs of the test.
INSTANTIATE_TEST_SUITE_P(AllLevels, TTsrTableFilesLevels,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4, 5),
                                            ::testing::Values(TsrTestDb::Container, TsrTestDb::Directory)));

TEST(TTsrTableFiles, EmptyTableHasNoFirstRecord) {
    TsrTestDb db(TsrTestDb::Container);
    BuildTable(db.Fs(), tsrfix::AllTypesSpec(3, "Leer"), {});
    TTsrTableFiles files(db.Fs(), "Leer.dat");
    files.Open(true, false, "");
    EXPECT_EQ(files.Data().RecordCount(), 0);
    // An empty table answers with the marker for no record, not with 1 and not with an error.
    EXPECT_EQ(files.Data().FirstRecord(), kTsrNoRecord);
}

TEST(TTsrTableFiles, NaturalOrderWalksForwardAndBack) {
    TsrTestDb db(TsrTestDb::Directory);
    TTsrTableSpec spec;
    spec.TableName = "Zahlen";
    spec.Level = 4;
    spec.Columns = {tsrfix::Col("N", tsrcode::Integer)};
    std::vector<std::vector<Variant>> rows;
    for (int i = 1; i <= 5; ++i) rows.push_back({Variant(i * 10)});
    BuildTable(db.Fs(), spec, rows);
    TTsrTableFiles files(db.Fs(), "Zahlen.dat");
    files.Open(false, false, "");
    auto& d = files.Data();
    // Records are numbered from 1 to 5 here. Stepping past either end gives the marker, so a loop
    // in natural order can use it as its stop condition.
    EXPECT_EQ(d.NextRecord(5), kTsrNoRecord);
    EXPECT_EQ(d.PriorRecord(1), kTsrNoRecord);
    EXPECT_EQ(d.PriorRecord(3), 2);
    // Deleting record 2 of 5 moves the last record into its place.
    files.DeleteRecord(2);
    // Four records remain after the deletion, so number 5 no longer exists and is refused.
    EXPECT_THROW(files.DeleteRecord(5), ETsrEngine);
    files.Close();
    db.Reopen();
    auto read = tsrfix::ReadAllRows(db.Fs(), "Zahlen.dat");
    std::vector<int64_t> order;
    for (const auto& r : read) order.push_back(r[0].AsInt64());
    // The value 50 from the last record now stands in place 2. Deleting keeps the numbers without
    // gaps but does not preserve the order.
    EXPECT_EQ(order, (std::vector<int64_t>{10, 50, 30, 40}));
}

// A run of records read at once is, record for record, what reading them
// one by one gives: in a container (runs cross its pages, the record size
// is odd) and enciphered (each record deciphered on its own). A run that
// leaves the table is a read error and fills nothing the caller keeps.
TEST(TTsrTableFiles, ARunOfRecordsReadsAsTheRecordsOneByOne) {
    for (TTsrEncryptionType cipher : {TTsrEncryptionType::None, TTsrEncryptionType::Blowfish}) {
        SCOPED_TRACE(int(cipher));
        TsrTestDb db(TsrTestDb::Container);
        TTsrTableSpec spec = tsrfix::NumberedSpec(4, "Posten", 38);
        spec.Encryption = cipher;
        if (cipher != TTsrEncryptionType::None) spec.Password = "fisch";
        BuildTable(db.Fs(), spec, tsrfix::NumberedRows(300));
        db.Reopen();
        TTsrTableFiles files(db.Fs(), "Posten.dat");
        files.Open(true, false, spec.Password);
        TTsrDataFile1& d = files.Data();
        const size_t size = size_t(d.RecordSize());
        // With an odd size the record boundaries drift against the page boundaries, so some
        // records are split between two pages. An even size would weaken the test without any
        // other sign, hence the assertion.
        ASSERT_EQ(size % 2, 1u) << "the fixture wants an odd record size";
        ASSERT_EQ(d.RecordCount(), 300);
        const struct {
            int32_t First, Count;
        } runs[] = {{1, 300}, {1, 1}, {300, 1}, {37, 81}, {118, 183}};
        std::vector<uint8_t> one(size);
        for (const auto& r : runs) {
            std::vector<uint8_t> block;
            files.ReadRecords(r.First, r.Count, block);
            ASSERT_EQ(block.size(), size * size_t(r.Count));
            for (int32_t i = 0; i < r.Count; ++i) {
                ASSERT_EQ(d.ReadRecord(r.First + i, one.data()), 0);
                ASSERT_TRUE(std::equal(one.begin(), one.end(), block.begin() + ptrdiff_t(size * size_t(i))))
                    << "record " << r.First + i << " of the run from " << r.First;
                // Each record holds its own number in column 0. This catches the case where both
                // ways of reading agree but return the wrong record.
                EXPECT_EQ(d.DecodeValue(0, block.data() + size * size_t(i)).AsInt64(), r.First + i);
            }
        }
        std::vector<uint8_t> block;
        // 250 + 52 - 1 = 301, one record past the end. The next call starts before the first
        // record, which is number 1.
        EXPECT_THROW(files.ReadRecords(250, 52, block), ETsrEngine);
        EXPECT_THROW(files.ReadRecords(0, 5, block), ETsrEngine);
        // The data file itself reports the bad run with a result of -2, while ReadRecords of the
        // table files throws. The run must be refused before anything is copied, since the buffer
        // has room for one record only.
        EXPECT_EQ(d.ReadRecords(300, 2, one.data()), -2);
    }
}

TEST(TTsrTableFiles, DeletingFreesMemoAndBlobDataAndStepsTheCounterBack) {
    TsrTestDb db(TsrTestDb::Container);
    TTsrTableSpec spec = tsrfix::AllTypesSpec(4, "Weg");
    std::vector<std::vector<Variant>> rows;
    for (int i = 0; i < 3; ++i) rows.push_back(tsrfix::AllTypesRow(spec, i));
    BuildTable(db.Fs(), spec, rows);
    TTsrTableFiles files(db.Fs(), "Weg.dat");
    files.Open(false, false, "");
    // Remembered before the first deletion, to see whether the free lists move to lower blocks
    // afterwards.
    int32_t memoFree = files.Memo()->FreeHead(), blobFree = files.Blob()->FreeHead();
    // Three records have taken the values 1 to 3, so 4 is next.
    EXPECT_EQ(files.Data().NextAutoInc(), 4);
    files.DeleteRecord(3);
    EXPECT_EQ(files.Data().NextAutoInc(), 3) << "the last AutoInc value is handed out again";
    files.DeleteRecord(1);
    // The record deleted here held the value 1, which is not the latest one given out, so the
    // counter stays where it is.
    EXPECT_EQ(files.Data().NextAutoInc(), 3);
    EXPECT_LT(files.Memo()->FreeHead(), memoFree) << "freed memo blocks head the free list";
    EXPECT_LT(files.Blob()->FreeHead(), blobFree);
    auto row = files.ReadRow(1);
    EXPECT_EQ(row[0].AsInt64(), 2) << "record 2 moved into place 1";
    // The memo and BLOB data of the moved record must still belong to it; only the blocks of the
    // deleted records were freed.
    EXPECT_TRUE(tsrfix::SameValue(row[11], rows[1][11]));
}

TEST(TTsrTableFiles, RecordCountBeyondTheFileIsCorrectedAndWrittenBack) {
    TsrTestDb db(TsrTestDb::Directory);
    TTsrTableSpec spec;
    spec.TableName = "Kurz";
    spec.Level = 3;
    spec.Columns = {tsrfix::Col("Text", tsrcode::String, 99)};
    std::vector<std::vector<Variant>> rows(10, {Variant("x")});
    BuildTable(db.Fs(), spec, rows);
    int32_t offset = 0;
    uint64_t dataStart = 0;
    {
        TTsrTableFiles f(db.Fs(), "Kurz.dat");
        f.Open(true, false, "");
        // Both positions are taken from the opened header, so the test does not depend on how long
        // the header of this level is.
        offset = int32_t(f.Header().RecordCountOffset);
        dataStart = f.Header().DataStart;
    }
    // Claim a million records in a file of one or two pages.
    std::string path = db.Folder() + "/Kurz.dat";
    {
        OsFile file(path, OpenMode::ReadWrite);
        uint8_t b[4];
        le::put32(b, 1000000);
        file.WriteAt(uint64_t(offset), b, 4);
    }
    uint64_t size = OsFile(path, OpenMode::ReadOnly).Size();
    // The file size is first rounded up to whole pages of 8192, as the page cache counts a started
    // page in full. The space behind the header is then divided by the record size of 100,
    // dropping a partial record. The result is the most that could fit, not the ten records
    // written.
    int32_t room = int32_t(((size + 8191) / 8192 * 8192 - dataStart) / 100);
    {
        TTsrTableFiles f(db.Fs(), "Kurz.dat");
        // Opened for writing, since the corrected count is to be stored in the file.
        f.Open(false, false, "");
        EXPECT_EQ(f.Data().RecordCount(), room);
        f.Close();
    }
    OsFile file(path, OpenMode::ReadOnly);
    uint8_t b[4];
    file.ReadExact(uint64_t(offset), b, 4);
    EXPECT_EQ(le::getI32(b), room) << "the corrected count is written back";
}
