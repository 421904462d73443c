/*
 * Holds a page as one raw buffer and reads or writes its header fields in place, as little-endian
 * values at fixed offsets. The page number and cache bookkeeping live outside the buffer, so Reset
 * can renew them without touching the bytes. Setters do not set Dirty; a caller that changes a
 * header must do so itself.
 */
#include "qdr/file/TQdrPage.h"

#include <cstring>

#include "platform/ByteIO.h"

namespace traxel {

using namespace qdrpage;

TQdrPage::TQdrPage(TQdrPageManager* owner, int32_t pageNo, uint32_t pageSize)
    : owner_(owner), pageNo_(pageNo), pageSize_(pageSize), buffer_(new uint8_t[pageSize]) {
    InitHeader();
}

// The zero fill must come first, since it wipes the whole page; version, type and checksum then
// stay 0.
void TQdrPage::InitHeader() {
    uint8_t* b = buffer_.get();
    std::memset(b, 0, pageSize_);
    std::memcpy(b + kOffSignature, kSignature, sizeof kSignature);
    le::put32(b + kOffNextPageNo, uint32_t(kNoPage));
    le::put32(b + kOffOwnerID, uint32_t(-1));
    le::put32(b + kOffReserved26, uint32_t(-1));
}

// The page must already be unlinked from its cache list, because the links are simply dropped
// here. Buffer size and owner stay as they were.
void TQdrPage::Reset(int32_t pageNo) {
    pageNo_ = pageNo;
    Dirty = false;
    UseCount = 0;
    List = nullptr;
    LastUse = 0;
    LruPrev = LruNext = nullptr;
    SessionNo = 0;
    Loaded = false;
    MayBeEncrypted = true;
    // Stamps left from the old page number could make the new page pass for current.
    SessionStamps.Clear();
    // The buffer keeps the old page's bytes: the manager fills all of it
    // before anybody reads it, from the file or as a new page's blank.
}

bool TQdrPage::HasValidSignature() const {
    return std::memcmp(buffer_.get() + kOffSignature, kSignature, sizeof kSignature) == 0;
}

int32_t TQdrPage::PageVersion() const { return le::getI32(buffer_.get() + kOffPageVersion); }
void TQdrPage::SetPageVersion(int32_t v) { le::put32(buffer_.get() + kOffPageVersion, uint32_t(v)); }
int16_t TQdrPage::PageType() const { return le::getI16(buffer_.get() + kOffPageType); }
void TQdrPage::SetPageType(int16_t t) { le::put16(buffer_.get() + kOffPageType, uint16_t(t)); }
int32_t TQdrPage::NextPageNo() const { return le::getI32(buffer_.get() + kOffNextPageNo); }
void TQdrPage::SetNextPageNo(int32_t n) { le::put32(buffer_.get() + kOffNextPageNo, uint32_t(n)); }
int32_t TQdrPage::OwnerID() const { return le::getI32(buffer_.get() + kOffOwnerID); }
void TQdrPage::SetOwnerID(int32_t id) { le::put32(buffer_.get() + kOffOwnerID, uint32_t(id)); }
int32_t TQdrPage::DataCRC32() const { return le::getI32(buffer_.get() + kOffDataCRC32); }
void TQdrPage::SetDataCRC32(int32_t crc) { le::put32(buffer_.get() + kOffDataCRC32, uint32_t(crc)); }
uint8_t TQdrPage::CryptoAlgorithm() const { return buffer_[kOffCryptoAlgorithm]; }
void TQdrPage::SetCryptoAlgorithm(uint8_t c) { buffer_[kOffCryptoAlgorithm] = c; }

}  // namespace traxel

#include <random>

namespace traxel {

int32_t RandomPageVersion() {
    // One generator per thread, seeded on its first call, so callers need no lock.
    thread_local std::mt19937 rng{std::random_device{}()};
    return std::uniform_int_distribution<int32_t>(0, qdrpage::kMaxRandomVersion)(rng);
}

int32_t NextPageVersion(int32_t version) {
    // Unsigned arithmetic keeps the step defined at the top: 0x7FFFFFFF becomes 0x80000000, which
    // is past the wrap value and gives 0.
    uint32_t next = uint32_t(version) + 1;
    return next >= uint32_t(qdrpage::kWrapVersion) ? 0 : int32_t(next);
}

}  // namespace traxel
