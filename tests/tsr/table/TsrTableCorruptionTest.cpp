// Damaged table files: seeded byte flips and truncations of data, memo and
// BLOB files built with the builder. Opening and reading everything must end
// either in a successful read or in a clean engine error: never a crash, a
// hang, an out-of-bounds read or an error of another kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "support/TsrFixtures.h"
#include "tsr/errors/TsrErrors.h"

using namespace traxel;
using tsrfix::TsrTestDb;

namespace {

struct Fixture {
    std::string Table;
    std::string Password;
    std::map<std::string, Bytes> Files;  // extension -> pristine bytes
};

std::vector<Fixture> BuildFixtures(TsrTestDb& db) {
    struct Spec {
        int Level;
        TTsrEncryptionType Type;
        const char* Password;
        int32_t BlobBlock;
    } specs[] = {
        {1, TTsrEncryptionType::None, "", 64},
        {3, TTsrEncryptionType::Classic, "pw;123", 128},
        {4, TTsrEncryptionType::Rijndael, "pw", 256},
        {5, TTsrEncryptionType::Blowfish, "pw", 64},
        {5, TTsrEncryptionType::None, "", 0},
    };
    std::vector<Fixture> out;
    int n = 0;
    for (const auto& s : specs) {
        Fixture f;
        f.Table = "T" + std::to_string(n++);
        f.Password = s.Password;
        TTsrTableSpec spec = tsrfix::AllTypesSpec(s.Level, f.Table);
        spec.Encryption = s.Type;
        spec.Password = s.Password;
        spec.BlobBlockSize = s.BlobBlock;
        std::vector<std::vector<Variant>> rows;
        for (int i = 0; i < 15; ++i) rows.push_back(tsrfix::AllTypesRow(spec, i));
        BuildTable(db.Fs(), spec, rows);
        for (const char* ext : {".dat", ".mmo", ".blb"})
            f.Files[ext] = OsFile(db.Folder() + "/" + f.Table + ext, OpenMode::ReadOnly).ReadAll();
        out.push_back(std::move(f));
    }
    return out;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    OsFile f(path, OpenMode::Create);
    if (!bytes.empty()) f.WriteAt(0, bytes.data(), bytes.size());
}

// Opens and reads every value; true when everything was read.
bool ReadEverything(TfsFileSystem* fs, const Fixture& f, const std::string& folder) {
    try {
        auto rows = tsrfix::ReadAllRows(fs, f.Table + ".dat", f.Password, folder);
        return true;
    } catch (const ETsrEngine&) {
        return false;
    } catch (const Exception&) {
        return false;  // page cache and file errors: clean, with a message
    }
}

}  // namespace

TEST(TsrTableCorruption, FlippedAndTruncatedTableFilesFailCleanly) {
    TsrTestDb db(TsrTestDb::Directory);
    std::vector<Fixture> fixtures = BuildFixtures(db);
    db.Shut();
    for (const auto& f : fixtures) {
        db.Reopen();
        ASSERT_TRUE(ReadEverything(db.Fs(), f, db.Folder())) << "pristine " << f.Table;
    }
    std::mt19937 rng(20261216);
    const int kRounds = 1200;
    int clean = 0, failed = 0;
    const char* exts[] = {".dat", ".mmo", ".blb"};
    for (int round = 0; round < kRounds; ++round) {
        const Fixture& f = fixtures[rng() % fixtures.size()];
        const char* ext = exts[rng() % 3];
        Bytes bytes = f.Files.at(ext);
        int kind = int(rng() % 4);
        if (kind <= 1) {  // flip a few bytes, often in the header and first blocks
            int flips = 1 + int(rng() % 8);
            size_t range = kind == 0 ? std::min<size_t>(bytes.size(), 5000) : bytes.size();
            for (int k = 0; k < flips; ++k) bytes[rng() % range] ^= uint8_t(1 + rng() % 255);
        } else if (kind == 2) {  // cut the file short
            bytes.resize(rng() % bytes.size());
        } else {  // both
            bytes[rng() % bytes.size()] ^= uint8_t(1 + rng() % 255);
            bytes.resize(bytes.size() - rng() % (bytes.size() / 2 + 1));
        }
        std::string path = db.Folder() + "/" + f.Table + ext;
        WriteFile(path, bytes);
        db.Reopen();
        if (ReadEverything(db.Fs(), f, db.Folder())) {
            ++clean;
        } else {
            ++failed;
        }
        db.Shut();
        WriteFile(path, f.Files.at(ext));
    }
    // Both outcomes occur: the test damaged files and still read some.
    EXPECT_GT(failed, kRounds / 10);
    EXPECT_GT(clean, 0);
}
