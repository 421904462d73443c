// Fuzz target: a Tessera single-file database made of the input bytes. The
// container is opened and every file in it read raw; then the database is
// connected through the engine and every table opened (indexes checked on
// open, a repair-mode open when the normal one is refused), every record and
// field value read, and every index walked from its first key to its last.
// Any outcome but a clean error or a successful read (a crash, a sanitizer
// report, a hang, an exception outside the error classes) is a finding.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "reliability/TsrFixtureDb.h"
#include "tsr/fs/TfsCompoundFileIntf.h"

using namespace traxel;

namespace {
// Bounds that keep one input fast; a damaged count must not make it slow.
constexpr size_t kMaxDirs = 8;
constexpr size_t kMaxFilesPerDir = 32;
constexpr int kMaxRecords = 2000;
constexpr int kMaxIndexSteps = 4000;

std::string ScratchPath() {
    const std::string dir = DirectoryExists("/dev/shm") ? "/dev/shm" : "/tmp";
    return dir + "/tsr_container_fuzz_" + std::to_string(::getpid()) + ".tsrd";
}

void ReadContainerFiles(const std::string& path) {
    TfsCompoundFileIntf fs(path, true, false);
    fs.SetShare(false);
    fs.Open();
    std::vector<std::string> dirs{""};
    for (size_t d = 0; d < dirs.size() && d < kMaxDirs; ++d) {
        TfsFindFileRec rec;
        std::vector<std::string> files;
        for (bool ok = fs.FindFirst(dirs[d] + "*", kFsAttrDirectory, rec); ok && files.size() < kMaxFilesPerDir;
             ok = fs.FindNext(rec)) {
            if (rec.Attr & kFsAttrDirectory) dirs.push_back(dirs[d] + rec.Name + "\\");
            else files.push_back(dirs[d] + rec.Name);
        }
        for (const std::string& name : files) {
            TfsHandle h = fs.FileOpen(name, fs_mode::ReadOnly);
            if (h < 0) continue;
            std::vector<uint8_t> buf(size_t(std::min<int64_t>(std::max<int64_t>(fs.FileSize(h), 0), 1 << 20)));
            fs.FileRead(h, buf.data(), int32_t(buf.size()), 0);
            fs.FileClose(h);
        }
    }
    fs.Close();
}

void ReadDatabase(const std::string& path) {
    reliability::TsrWalkLimits limits;
    limits.MaxRecords = kMaxRecords;
    limits.MaxIndexKeys = kMaxIndexSteps;
    limits.MaxTables = kMaxFilesPerDir;
    reliability::ReadTsrDb(path, limits, "fuzz");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchPath();
    RemoveFile(path);
    {
        OsFile f(path, OpenMode::CreateNew);
        f.WriteAt(0, data, size);
    }
    try {
        ReadContainerFiles(path);
    } catch (const Exception&) {
    }
    try {
        ReadDatabase(path);
    } catch (const Exception&) {
    }
    return 0;
}
