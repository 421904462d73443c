// Fuzz target: open a compound container made of the input bytes and read
// every file in it. Any outcome but a clean error or a successful read (a
// crash, a sanitizer report, a hang) is a finding.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/OsFile.h"
#include "tsr/errors/TsrErrors.h"
#include "tsr/fs/CompoundErrors.h"
#include "tsr/fs/TfsCompoundFileIntf.h"

using namespace traxel;

namespace {
std::string ScratchPath() {
    const std::string dir = DirectoryExists("/dev/shm") ? "/dev/shm" : "/tmp";
    return dir + "/tsr_container_fuzz_" + std::to_string(::getpid()) + ".tsrd";
}

void ReadAll(const std::string& path) {
    TfsCompoundFileIntf fs(path, true, false);
    fs.SetShare(false);
    fs.Open();
    std::vector<std::string> dirs{""};
    for (size_t d = 0; d < dirs.size() && d < 8; ++d) {
        TfsFindFileRec rec;
        std::vector<std::string> files;
        for (bool ok = fs.FindFirst(dirs[d] + "*", kFsAttrDirectory, rec); ok && files.size() < 32;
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
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = ScratchPath();
    RemoveFile(path);
    {
        OsFile f(path, OpenMode::CreateNew);
        f.WriteAt(0, data, size);
    }
    try {
        ReadAll(path);
    } catch (const EInOutError&) {
    } catch (const EfsCompoundFileError&) {
    } catch (const ETsrEngine&) {
    }
    return 0;
}
