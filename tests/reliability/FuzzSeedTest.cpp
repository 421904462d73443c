// Small database files of both engines, built through the engines, read
// back completely by the same walks the fuzz targets make. With
// TRAXEL_FUZZ_SEED_DIR set the files are also copied there, as seeds of the
// fuzz corpora (fuzz/corpus/tsr_container and fuzz/corpus/qdr_file).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/OsFile.h"
#include "reliability/QdrFileWalk.h"
#include "reliability/TsrFixtureDb.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

void CopyToSeedDir(const std::string& file, const std::string& name) {
    const char* dir = std::getenv("TRAXEL_FUZZ_SEED_DIR");
    if (!dir || !*dir) return;
    CreateDirectories(dir);
    RemoveFile(std::string(dir) + "/" + name);
    CopyFileBytes(file, std::string(dir) + "/" + name);
}

TEST(FuzzSeed, TesseraContainerReadsBackEveryRecordAndIndex) {
    TempDir dir;
    const std::string path = dir.File("seed.tsrd");
    reliability::WriteTsrFixtureDb(path, 5);
    const auto tables = reliability::ReadTsrDb(path);
    ASSERT_EQ(tables.size(), 2u);
    for (const auto& t : tables) {
        EXPECT_EQ(t.Records, 5) << t.Name;
        ASSERT_EQ(t.IndexKeys.size(), 2u) << t.Name;
        for (int64_t keys : t.IndexKeys) EXPECT_EQ(keys, 5) << t.Name;
    }
    CopyToSeedDir(path, "two_tables.tsrd");
}

TEST(FuzzSeed, QuaderFileReadsBackEveryRecordAndIndex) {
    TempDir dir;
    const std::string path = dir.File("seed.qdb");
    reliability::WriteQdrFixtureDb(path, "seeddb", 4);
    const auto tables = reliability::WalkQdrFile(path, "seedwalk");
    ASSERT_EQ(tables.size(), 3u);
    for (const auto& t : tables) {
        EXPECT_EQ(t.Records, 4) << t.Name;
        for (int64_t entries : t.IndexEntries) EXPECT_EQ(entries, 4) << t.Name;
    }
    EXPECT_EQ(tables[0].FirstFieldTexts, (std::vector<std::string>{"1", "2", "3", "4"}));
    CopyToSeedDir(path, "three_tables.qdb");
}

}  // namespace
}  // namespace traxel
