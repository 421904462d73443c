#include "tsr/fs/TsrCompoundFileBuilder.h"

#include <vector>

#include "platform/ByteIO.h"
#include "platform/OsFile.h"
#include "tsr/fs/TsrCompoundLayout.h"

namespace traxel {

using namespace compound;

void CreateCompoundFile(const std::string& path) {
    // Two pages: page 0 with the header and the FAT, page 1 the (empty) root
    // directory's first page. The FAT names both pages as one-page chains.
    std::vector<uint8_t> image(size_t(2) * kPageSize, 0);
    uint8_t* p = image.data();
    le::put32(p + kOffMagic, kMagic);
    le::put32(p + kOffFormatVersion, uint32_t(kFormatVersion));
    le::put32(p + kOffPageCount, 2);
    le::put32(p + kOffRootDirSize, 0);
    le::put32(p + kOffFirstFreePage, uint32_t(kNoPage));
    le::put32(p + kOffChangeCounter, 0);
    le::put32(p + kFatStart + 4 * kFatPage, uint32_t(kFatEndOfChain));
    le::put32(p + kFatStart + 4 * kRootDirPage, uint32_t(kFatEndOfChain));
    OsFile f(path, OpenMode::CreateNew);
    f.WriteAt(0, image.data(), image.size());
    f.Sync();
}

}  // namespace traxel
