// Damaged table files opened and read through the dataset layer: every
// damage ends either in a normal read or in an ETesseraError with a
// message, never in another exception, a crash or a hang.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/index/TsrIndexBuilder.h"
#include "tsr/index/TsrIndexNames.h"

using namespace traxel;

namespace {

void Flip(const std::string& path, uint64_t offset, uint8_t mask) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(std::streamoff(offset));
    char c = 0;
    f.read(&c, 1);
    f.seekp(std::streamoff(offset));
    c = char(uint8_t(c) ^ mask);
    f.write(&c, 1);
}

// Opens the table and reads every value; returns "" or the error's text.
std::string OpenAndReadAll(const std::string& folder) {
    TTsrDatabase db;
    db.DatabaseName = "Damaged";
    db.Location = folder;
    TTsrTable t;
    t.Database = &db;
    t.TableName = "Alltypes";
    try {
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            for (int i = 0; i < t.FieldCount(); ++i) (void)t.Fields(i).Value();
        return "";
    } catch (const ETesseraError& e) {
        EXPECT_FALSE(std::string(e.what()).empty());
        return e.what();
    }
}

class TTsrTableCorruption : public ::testing::TestWithParam<int> {};

TEST_P(TTsrTableCorruption, DamagedFilesEndInTesseraErrors) {
    const int level = GetParam();
    TempDir master;
    {
        TfsOSFileSystem fs(master.Path());
        TTsrTableSpec spec = tsrfix::AllTypesSpec(level);
        spec.Indexes = {AutoIncIndexName("Alltypes", level)};
        std::vector<std::vector<Variant>> rows;
        for (int i = 0; i < 6; ++i) rows.push_back(tsrfix::AllTypesRow(spec, i));
        BuildTable(&fs, spec, rows);
        TTsrIndexSpec autoInc;
        autoInc.Name = spec.Indexes[0];
        autoInc.Columns = "Id";
        autoInc.Unique = true;
        BuildTableIndexes(&fs, "Alltypes.dat", {autoInc});
    }
    ASSERT_EQ(OpenAndReadAll(master.Path()), "");
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(master.Path()))
        if (e.path().extension() != ".tsrd") files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    uint32_t seed = 12345;
    int errors = 0, damages = 0;
    for (const std::string& name : files) {
        const uint64_t size = std::filesystem::file_size(master.Path() + "/" + name);
        for (int k = 0; k < 12 && size > 0; ++k, ++damages) {
            TempDir work;
            for (const std::string& f : files)
                std::filesystem::copy_file(master.Path() + "/" + f, work.Path() + "/" + f);
            seed = seed * 1103515245u + 12345u;
            // Half the damages hit the first 600 bytes, where headers live.
            const uint64_t span = k % 2 ? std::min<uint64_t>(size, 600) : size;
            Flip(work.Path() + "/" + name, (seed >> 8) % span, uint8_t(1u << (seed % 8)));
            if (!OpenAndReadAll(work.Path()).empty()) ++errors;
        }
    }
    EXPECT_GT(damages, 0);
    // A data file cut short inside its header must be noticed.
    TempDir cut;
    for (const std::string& f : files) std::filesystem::copy_file(master.Path() + "/" + f, cut.Path() + "/" + f);
    std::filesystem::resize_file(cut.Path() + "/Alltypes.dat", 10);
    EXPECT_NE(OpenAndReadAll(cut.Path()), "");
    RecordProperty("damages_noticed", errors);
}

INSTANTIATE_TEST_SUITE_P(Levels, TTsrTableCorruption, ::testing::Values(3, 4, 5));

// The disk fails under a table while it is read (every read of the file
// from then on ends in an I/O error): the records the page cache still
// holds arrive, and the first one that has to come from the disk ends the
// walk with an engine error. Reading ahead in blocks must not end it
// earlier, at a block that reaches beyond what the cache holds.
TEST(TTsrTableDiskFailsWhileRead, EveryRecordStillReadableArrives) {
    constexpr int kRecords = 20000;
    tsrfix::TsrTestDb fixture(tsrfix::TsrTestDb::Container);
    BuildTable(fixture.Fs(), tsrfix::NumberedSpec(4), tsrfix::NumberedRows(kRecords));
    fixture.Shut();
    TTsrDatabase db;
    db.DatabaseName = "Failing";
    db.Location = fixture.ContainerPath();
    TTsrTable t;
    t.Database = &db;
    t.TableName = "Posten";
    t.Exclusive = true;
    t.Open();
    t.First();
    ASSERT_EQ(t.Fields(0).Value().AsInt64(), 1);
    SetIoFaultHook([](IoOp op, const std::string&) {
        if (op == IoOp::Read) throw EInOutError("Eingabe/Ausgabe-Fehler", EIO);
    });
    struct HookGone {
        ~HookGone() { SetIoFaultHook(nullptr); }
    } hookGone;  // also when an assertion ends the test early
    int delivered = 1;
    std::string error;
    try {
        for (t.Next(); !t.Eof(); t.Next()) {
            ASSERT_EQ(t.Fields(0).Value().AsInt64(), delivered + 1);
            ++delivered;
        }
    } catch (const ETesseraError& e) {
        error = e.what();
    }
    EXPECT_NE(error, "") << "the records the disk no longer gives must not pass unnoticed";
    EXPECT_LT(delivered, kRecords);
    // What the walk stopped at is the first record that cannot be read.
    std::vector<uint8_t> record(size_t(t.Files()->Data().RecordSize()));
    EXPECT_EQ(t.Files()->Data().ReadRecord(delivered, record.data()), 0);
    EXPECT_NE(t.Files()->Data().ReadRecord(delivered + 1, record.data()), 0);
    SetIoFaultHook(nullptr);
    t.Close();
}

}  // namespace
