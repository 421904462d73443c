// Fuzz target: a Quader DB file made of the input bytes, opened through the
// engine like any database file: header and catalogue, table definitions,
// every record with its BLOB values, every index walked as a tree. Any
// outcome but a clean error or a successful read (a crash, a sanitizer
// report, a hang, an exception outside the error classes) is a finding.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "reliability/QdrFileWalk.h"

using namespace traxel;

namespace {
constexpr int64_t kMaxRecords = 2000;

std::string ScratchPath() {
    const std::string dir = DirectoryExists("/dev/shm") ? "/dev/shm" : "/tmp";
    return dir + "/qdr_file_fuzz_" + std::to_string(::getpid()) + ".qdb";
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
        reliability::WalkQdrFile(path, "fuzzdb", kMaxRecords);
    } catch (const Exception&) {
        // A damaged file ends in an engine error: that is the answer.
    }
    return 0;
}
