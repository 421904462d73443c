// Damaged containers must end in a clean error or a successful read, never
// in a crash, a hang or a read outside a buffer. Valid containers are built,
// then a few thousand seeded single-byte changes and truncations are tried.
#include <gtest/gtest.h>

#include <random>

#include "platform/OsFile.h"
#include "support/TempDir.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/fs/TsrCompoundLayout.h"

using namespace traxel;
using namespace traxel::compound;

namespace {
Bytes BuildSample(const TempDir& dir) {
    const std::string path = dir.File("sample.tsrd");
    CreateCompoundFile(path);
    TfsCompoundFileIntf fs(path, false, false);
    fs.Open();
    auto put = [&](const std::string& name, size_t size, uint8_t fill) {
        Bytes b(size);
        for (size_t i = 0; i < size; ++i) b[i] = uint8_t(fill + i);
        TfsHandle h = fs.FileCreate(name);
        fs.FileWrite(h, b.data(), int32_t(b.size()), 0);
        fs.FileClose(h);
    };
    put("kunden.dat", 3 * kPageSize + 100, 1);
    put("kunden.mem", 700, 2);
    put("gone.dat", 2 * kPageSize, 3);
    fs.CreateDir("sub");
    put("sub\\inner.dat", kPageSize + 1, 4);
    put("artikel.dat", 5000, 5);
    fs.DeleteFile("gone.dat");  // leaves a free list in the middle
    fs.Close();
    OsFile f(path, OpenMode::ReadOnly);
    return f.ReadAll();
}

// Opens the container and reads every file in every directory. Returns the
// number of bytes read; clean errors propagate.
size_t ReadEverything(const std::string& path) {
    TfsCompoundFileIntf fs(path, true, false);
    fs.SetShare(false);
    fs.Open();
    size_t total = 0;
    std::vector<std::string> dirs{""};
    for (size_t d = 0; d < dirs.size() && d < 16; ++d) {
        TfsFindFileRec rec;
        std::vector<std::string> names;
        for (bool ok = fs.FindFirst(dirs[d] + "*", kFsAttrDirectory, rec); ok && names.size() < 64;
             ok = fs.FindNext(rec)) {
            if (rec.Attr & kFsAttrDirectory) dirs.push_back(dirs[d] + rec.Name + "\\");
            else names.push_back(dirs[d] + rec.Name);
        }
        for (const std::string& n : names) {
            TfsHandle h = fs.FileOpen(n, fs_mode::ReadOnly);
            if (h < 0) continue;
            int64_t size = fs.FileSize(h);
            Bytes b(size_t(std::min<int64_t>(std::max<int64_t>(size, 0), 1 << 24)));
            int32_t got = fs.FileRead(h, b.data(), int32_t(b.size()), 0);
            if (got > 0) total += size_t(got);
            fs.FileClose(h);
        }
    }
    fs.Close();
    return total;
}

enum class Outcome { Read, CleanError };

Outcome Try(const std::string& path) {
    try {
        ReadEverything(path);
        return Outcome::Read;
    } catch (const EInOutError&) {
        return Outcome::CleanError;
    } catch (const EfsCompoundFileError&) {
        return Outcome::CleanError;
    } catch (const ETsrEngine&) {
        return Outcome::CleanError;
    } catch (const ETsrPageManager&) {
        return Outcome::CleanError;
    }
    // Anything else (std::bad_alloc, std::out_of_range, ...) escapes and
    // fails the test.
}
}  // namespace

TEST(TfsCompoundFileIntfCorruption, TheIntactSampleReadsCompletely) {
    TempDir dir;
    Bytes image = BuildSample(dir);
    std::string path = dir.File("copy.tsrd");
    OsFile(path, OpenMode::Create).WriteAt(0, image.data(), image.size());
    EXPECT_EQ(ReadEverything(path), size_t(3 * kPageSize + 100 + 700 + kPageSize + 1 + 5000));
}

TEST(TfsCompoundFileIntfCorruption, SeededByteFlipsAndTruncationsEndCleanly) {
    TempDir dir;
    const Bytes image = BuildSample(dir);
    const std::string path = dir.File("damaged.tsrd");
    std::mt19937 rng(20261216);
    int reads = 0, errors = 0;
    constexpr int kRounds = 3000;
    for (int round = 0; round < kRounds; ++round) {
        Bytes b = image;
        const int kind = int(rng() % 10);
        if (kind == 0) {
            b.resize(rng() % b.size());  // truncation
        } else {
            // Most flips go where the bookkeeping lives: the header and FAT,
            // the root directory, then anywhere.
            size_t at;
            if (kind <= 4) at = rng() % size_t(kPageSize);
            else if (kind <= 7) at = size_t(kPageSize) + rng() % size_t(kPageSize);
            else at = rng() % b.size();
            const uint8_t values[] = {0x00, 0xFF, 0x80, 0x7F, 0x01};
            b[at] = (rng() % 2) ? values[rng() % 5] : uint8_t(b[at] ^ (1u << (rng() % 8)));
        }
        {
            // A new file each round: rewriting one file in place makes some
            // file systems flush it to disk every time.
            RemoveFile(path);
            OsFile f(path, OpenMode::CreateNew);
            f.WriteAt(0, b.data(), b.size());
        }
        SCOPED_TRACE("round " + std::to_string(round));
        (Try(path) == Outcome::Read ? reads : errors)++;
    }
    EXPECT_EQ(reads + errors, kRounds);
    EXPECT_GT(errors, 0);
    EXPECT_GT(reads, 0);
}

TEST(TfsCompoundFileIntfCorruption, ChainCyclesAreReportedAsDamage) {
    TempDir dir;
    Bytes image = BuildSample(dir);
    // kunden.dat (the root's first entry, four pages): let its second page
    // lead back to its first, so the chain runs in a circle.
    const uint8_t* entry = image.data() + kPageSize;
    ASSERT_EQ(std::string(reinterpret_cast<const char*>(entry)), "kunden.dat");
    const int32_t first = le::getI32(entry + kEntryOffFirstPage);
    const int32_t second = le::getI32(image.data() + kFatStart + 4 * first);
    le::put32(image.data() + kFatStart + 4 * second, uint32_t(first));
    const std::string path = dir.File("cycle.tsrd");
    OsFile(path, OpenMode::Create).WriteAt(0, image.data(), image.size());
    try {
        ReadEverything(path);
        FAIL() << "a looping chain was read";
    } catch (const EfsCompoundFileError& e) {
        EXPECT_NE(e.Message().find("is damaged"), std::string::npos) << e.Message();
    }
}
