// Sequential reading of one 32 MB file: from a plain operating-system file,
// from the same bytes inside a compound container, and through the page
// cache over that container. Run side by side so the ratios mean something.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/OsFile.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/pages/TTsrClientStorage.h"
#include "tsr/pages/TTsrStoragePageSite.h"

using namespace traxel;

namespace {
// The three benchmarks read the same bytes in order and add up one byte per read, so they differ
// only in the layers below the read. The first to run triggers the building of both files through
// TheFiles; after that they are only read. Opening happens before each timed loop, which leaves
// the reads alone in the measurement.
constexpr size_t kFileSize = size_t(32) << 20;
// Divides the file size exactly into 512 chunks, so neither the writing nor the reading loops need
// to handle a short last chunk.
constexpr int32_t kChunk = 64 * 1024;

struct Files {
    std::string dir;
    std::string plain;
    std::string container;
    Files() {
        dir = (std::filesystem::temp_directory_path() / ("tsr-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(dir);
        plain = dir + "/plain.dat";
        container = dir + "/db.tsrd";
        std::vector<uint8_t> data(kFileSize);
        // The shift makes neighbouring 4096-byte blocks differ: i * 31 alone repeats every 256
        // bytes, so each block would start with 0, whereas now block 1 starts with 1 and block 2
        // with 2.
        for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 + (i >> 12));
        OsFile(plain, OpenMode::Create).WriteAt(0, data.data(), data.size());
        CreateCompoundFile(container);
        TfsCompoundFileIntf fs(container, false, false);
        fs.Open();
        TfsHandle h = fs.FileCreate("table.dat");
        for (size_t at = 0; at < data.size(); at += kChunk)
            fs.FileWrite(h, data.data() + at, kChunk, int64_t(at));
        fs.FileClose(h);
        fs.Close();
    }
    ~Files() {
        // With an error code remove_all reports a failure instead of throwing, as an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// Built on the first call and shared from then on; the destructor removes the folder at normal
// program exit.
Files& TheFiles() {
    static Files files;
    return files;
}

void BM_PlainFileRead(benchmark::State& state) {
    OsFile f(TheFiles().plain, OpenMode::ReadOnly);
    std::vector<uint8_t> buf(kChunk);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t at = 0; at < kFileSize; at += kChunk) {
            f.ReadAt(at, buf.data(), buf.size());
            sum += buf[100];
        }
        // Makes the sum count as used, so the compiler cannot drop the work that produces it.
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_ContainerFileRead(benchmark::State& state) {
    TfsCompoundFileIntf fs(TheFiles().container, true, false);
    fs.Open();
    TfsHandle h = fs.FileOpen("table.dat", fs_mode::ReadOnly);
    std::vector<uint8_t> buf(kChunk);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t at = 0; at < kFileSize; at += kChunk) {
            fs.FileRead(h, buf.data(), kChunk, int64_t(at));
            sum += buf[100];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}

void BM_PageCacheRead(benchmark::State& state) {
    TfsCompoundFileIntf fs(TheFiles().container, true, false);
    fs.Open();
    // Lives outside the timed loop, so pages cached in one iteration can serve the next, and is
    // declared before the storage that refers to it, so it is destroyed after it.
    TTsrPageManager pm;
    pm.AddCacheSize(state.range(0));
    TTsrClientStorage c(&fs, pm);
    c.OpenFile("table.dat", true, false);
    TTsrStoragePageSite& site = c.DefaultSite();
    std::vector<uint8_t> buf(kFsPageSize);
    const int64_t pages = c.PageCount();
    for (auto _ : state) {
        uint64_t sum = 0;
        // Goes page by page instead of in 64 KB chunks, so the time includes one GoToPage and one
        // copy per page.
        for (int64_t p = 0; p < pages; ++p) {
            site.GoToPage(p);
            site.ReadBytes(0, buf.data(), kFsPageSize);
            sum += buf[100];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
    // Taken while the storage is still open, and shown in MB next to the limit, which is given in
    // KB: 65536 allows 64 MB, twice the file.
    state.counters["cache_used_MB"] = double(pm.CacheUsed()) / (1 << 20);
}
}  // namespace

BENCHMARK(BM_PlainFileRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerFileRead)->Unit(benchmark::kMillisecond);
// Cache limit in KB: smaller than the file (every page loaded again), and
// larger (the second pass reads from the cache).
BENCHMARK(BM_PageCacheRead)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
