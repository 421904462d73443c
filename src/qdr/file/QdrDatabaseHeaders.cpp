/*
 * Converts the main header between its fixed byte layout and the struct fields. Read checks
 * nothing, so its caller must judge signature and sizes before relying on them.
 */
#include "qdr/file/QdrDatabaseHeaders.h"

#include <cstring>

#include "platform/ByteIO.h"

namespace traxel {

using namespace qdrfile;

void TQdrMainHeader::Read(const uint8_t* buf) {
    Signature.assign(reinterpret_cast<const char*>(buf + kOffSignature), kSignatureSize);
    HeaderSize = le::getI16(buf + kOffHeaderSize);
    Version = le::getDouble(buf + kOffVersion);
    PageSize = le::get16(buf + kOffPageSize);
    ExtentPageCount = le::get16(buf + kOffExtentPageCount);
    TotalPageCount = le::getI32(buf + kOffTotalPageCount);
    LastUsedPageNo = le::getI32(buf + kOffLastUsedPageNo);
    CommitCounter = le::getI32(buf + kOffCommitCounter);
    FileState = buf[kOffFileState];
    EncryptionFlag = buf[kOffEncryptionFlag];
}

void TQdrMainHeader::Write(uint8_t* buf) const {
    // Clears the reserved bytes 44 to 75 too, which no later line sets.
    std::memset(buf, 0, kMainHeaderSize);
    // Writes the constant, not the Signature field, so a signature taken in by Read is never
    // written back. The length of 16 leaves out the terminating zero.
    std::memcpy(buf + kOffSignature, kSignature, kSignatureSize);
    le::put16(buf + kOffHeaderSize, uint16_t(HeaderSize));
    le::putDouble(buf + kOffVersion, Version);
    le::put16(buf + kOffPageSize, PageSize);
    le::put16(buf + kOffExtentPageCount, ExtentPageCount);
    le::put32(buf + kOffTotalPageCount, uint32_t(TotalPageCount));
    le::put32(buf + kOffLastUsedPageNo, uint32_t(LastUsedPageNo));
    le::put32(buf + kOffCommitCounter, uint32_t(CommitCounter));
    buf[kOffFileState] = FileState;
    buf[kOffEncryptionFlag] = EncryptionFlag;
}

}  // namespace traxel
