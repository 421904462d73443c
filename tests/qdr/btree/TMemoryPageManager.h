#pragma once
// A page manager that keeps its "disk" in memory, so the tree, record and
// BLOB layers can be exercised quickly and their page use counted exactly.
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "platform/ByteIO.h"
#include "qdr/file/TQdrPageManager.h"

namespace traxel::testing {

class TMemoryPageManager : public TQdrPageManager {
public:
    explicit TMemoryPageManager(uint32_t pageSize = 4096) : TQdrPageManager(pageSize) {}

    void AllocatePageNo(TQdrPage* page) override {
        int32_t n;
        if (!free_.empty()) {
            n = *free_.begin();
            free_.erase(free_.begin());
        } else {
            n = next_++;
        }
        used_.insert(n);
        page->SetPageNo(n);
        page->InitHeader();
    }
    void FreePageNo(int32_t pageNo) override {
        if (!used_.erase(pageNo)) throw std::logic_error("page freed twice: " + std::to_string(pageNo));
        free_.insert(pageNo);
        disk_.erase(pageNo);
    }
    void ReadPage(TQdrPage* page) override {
        auto it = disk_.find(page->PageNo());
        if (it == disk_.end()) {
            page->InitHeader();
            page->SetPageVersion(0x7FFFFFFF);
            return;
        }
        std::memcpy(page->Buffer(), it->second.data(), page->PageSize());
    }
    void WritePage(TQdrPage* page) override {
        disk_[page->PageNo()] = Bytes(page->Buffer(), page->Buffer() + page->PageSize());
    }
    int32_t GetTotalPageCount() override { return next_; }
    // Every page taken, cached or not: what a tree operation touches.
    TQdrPage* GetPage(int32_t session, int32_t pageNo, bool checkStale = true,
                      int expectedType = kAnyPageType) override {
        ++pagesTaken_;
        return TQdrPageManager::GetPage(session, pageNo, checkStale, expectedType);
    }
    size_t PagesTaken() const { return pagesTaken_; }

    size_t UsedPageCount() const { return used_.size(); }
    const std::set<int32_t>& UsedPages() const { return used_; }
    // Direct access to a written page, for corrupting it in tests.
    Bytes& DiskPage(int32_t pageNo) { return disk_.at(pageNo); }

private:
    std::map<int32_t, Bytes> disk_;
    std::set<int32_t> used_, free_;
    int32_t next_ = 0;
    size_t pagesTaken_ = 0;
};

}  // namespace traxel::testing
