#pragma once
// One B-tree of fixed-size keys in an index file. Inner and leaf pages both
// carry keys; every entry has a child pointer to the subtree of larger keys,
// and a page's leftmost child holds the keys below its first entry. Page 0
// is the header, page 1 always the root. Every page but the root holds n to
// 2n entries after an operation; splits take the middle of 2n + 1 entries
// up, deletes merge with or borrow from a sibling.
//
// Operations answer 0 (done), 1 (no such key, end reached, key present on
// insert, absent on delete) or 2 (failure; Status() tells why: 1 entry
// position or search out of range, 2 page not readable or file damaged,
// 3 file not creatable or writable, 98 page size out of range, 171 page
// limit reached). Every page number, entry count and child pointer read
// from the file is checked, so a damaged file ends in status 2, never in a
// wrong read or an endless walk.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tsr/pages/TTsrClientStorage.h"
#include "tsr/pages/TTsrStoragePageSite.h"

namespace traxel {

class TTsrKeyComparer;

namespace tsr_btree_status {
inline constexpr int Ok = 0;
inline constexpr int BadPosition = 1;
inline constexpr int ReadFailed = 2;
inline constexpr int WriteFailed = 3;
inline constexpr int BadPageSize = 98;
inline constexpr int PageLimit = 171;
}  // namespace tsr_btree_status

class TTsrBTree {
public:
    explicit TTsrBTree(TfsFileSystem* fileSystem);
    ~TTsrBTree();
    TTsrBTree(const TTsrBTree&) = delete;
    TTsrBTree& operator=(const TTsrBTree&) = delete;

    // The comparer of the index's keys; must be set before any key operation.
    void SetComparer(const TTsrKeyComparer* comparer) { comparer_ = comparer; }

    // Opens and checks the header: true, or false with status 2.
    bool Open(const std::string& fileName, int tableLevel, bool readOnly, bool exclusive);
    // Creates the file with an empty tree: true, or false with status 98 or 3.
    bool Create(const std::string& fileName, int tableLevel, int32_t pageSize, int keySize);
    void Close();
    bool IsOpen() const { return storage_.IsOpen(); }

    int Insert(const uint8_t* key);
    int Delete(const uint8_t* key);
    int First(uint8_t* key);
    int Last(uint8_t* key);
    int Next(const uint8_t* key, uint8_t* result);
    int Prior(const uint8_t* key, uint8_t* result);
    int FindNearest(const uint8_t* key, uint8_t* result);
    int Clear();
    // Writes changed pages and sets the file to page count + 1 pages.
    int Flush();

    // The index description in page 0, relative to its start.
    bool ReadDescription(int offset, void* buffer, int count);
    bool WriteDescription(int offset, const void* buffer, int count);
    int DescriptionStart() const;

    int Status() const { return status_; }
    int TableLevel() const { return level_; }
    int32_t PageSize() const { return pageSize_; }
    int KeySize() const { return keySize_; }
    int EntrySize() const { return entrySize_; }
    int Height() const { return height_; }
    int64_t PageCount() const { return pageCount_; }
    int MinEntries() const { return min_; }
    int MaxEntries() const { return max_; }
    int64_t FreePage() const { return freeHead_; }
    int64_t PageLimit() const;
    TTsrClientStorage& Storage() { return storage_; }

    // Walks the whole tree and checks order, counts, child links and the
    // free list; returns "" when sound, else what is wrong. For tests and
    // diagnosis; bounded by the page count.
    std::string CheckStructure(int64_t* keyCount = nullptr);

private:
    struct PageImage {
        int64_t Leftmost = 0;
        int Count = 0;
        std::vector<uint8_t> Entries;  // Count entries of EntrySize bytes
    };
    PageImage ReadImage(int slot);
    void WriteImage(int slot, const PageImage& image);
    void NewPage(int slot, int64_t page);
    void ReleaseSites();
    std::string CheckSubtree(int64_t page, int depth, const std::vector<uint8_t>* lo, const std::vector<uint8_t>* hi,
                             std::vector<bool>& seen, int64_t& keys);

    // Layout of the family.
    void SetFamily(int tableLevel);
    void ReadHeader();
    void WriteHeader();
    void ComputeGeometry();

    // Page access with checks.
    TTsrStoragePageSite& Site(int slot) { return *sites_[size_t(slot)]; }
    void Load(int slot, int64_t page);
    void CheckPageNo(int64_t page) const;
    int Count(int slot);
    void SetCount(int slot, int count);
    int64_t Leftmost(int slot);
    void SetLeftmost(int slot, int64_t child);
    int EntryOffset(int i) const { return entriesStart_ + (i - 1) * entrySize_; }
    const uint8_t* KeyAt(int slot, int i);
    int64_t ChildAt(int slot, int i);  // i = 0: the leftmost child
    void SetChildAt(int slot, int i, int64_t child);
    int64_t ReadChildField(const uint8_t* p) const;
    void WriteChildField(uint8_t* p, int64_t child) const;

    // Search and descent.
    int SearchPage(int slot, const uint8_t* key, bool& found);
    int Cmp(const uint8_t* a, const uint8_t* b) const;
    bool Descend(const uint8_t* key, int& level, int& pos);
    void DescendEdge(int level, int64_t page, bool rightmost);
    int NextStep(const uint8_t* key, uint8_t* result);
    int PriorStep(const uint8_t* key, uint8_t* result);
    int NearestStep(const uint8_t* key, uint8_t* result);
    int Moved(int r, const uint8_t* from, const uint8_t* result, int direction);
    int ClimbNext(const uint8_t* key, int fromLevel, uint8_t* result);
    int ClimbPrior(const uint8_t* key, int fromLevel, uint8_t* result);

    // Writing.
    int64_t TakePage();
    void FreePageNo(int64_t page);
    void InsertAt(int level, int pos, const std::vector<uint8_t>& entry);
    void SplitAndInsert(int level, int pos, std::vector<uint8_t>& entry);
    void RemoveFromLeaf(int level, int pos);
    void Rebalance(int level, const uint8_t* removedKey);

    template <typename F>
    int Guard(F&& body);

    TTsrClientStorage storage_;
    // Slots 1..30 hold the page of each level of the current path, slot 0 is
    // scratch (new pages, siblings), slot 31 serves the header and free list.
    std::array<std::unique_ptr<TTsrStoragePageSite>, 32> sites_;
    const TTsrKeyComparer* comparer_ = nullptr;
    int status_ = 0;
    bool readOnly_ = false;

    int level_ = 5;
    bool wide_ = true;  // levels 4-5 family
    int countOffset_ = 0;
    int entriesStart_ = 0;
    int childBytes_ = 0;
    int32_t pageSize_ = 0;
    int keySize_ = 0;
    int entrySize_ = 0;
    int height_ = 0;
    int64_t pageCount_ = 0;
    int min_ = 0;
    int max_ = 0;
    int64_t freeHead_ = 0;
};

}  // namespace traxel
