// Rebuilding an index from the table's records: keys are built in
// record-number order, sorted in batches and inserted batch by batch.
#include <algorithm>
#include <numeric>

#include "tsr/errors/TTsrLastError.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/index/TTsrIndexFile.h"

namespace traxel {

namespace {

// Batches hold at most this many times the entries of a full page.
constexpr size_t kBatchPages = 100;

// Holds exclusive access for one scope, so the early returns in Rebuild still end the access
// through the destructor. End clears owner_, which makes a second call harmless.
class RebuildAccess {
public:
    explicit RebuildAccess(TTsrIndexOwner* owner) : owner_(owner) { owner_->BeginAccess(true); }
    ~RebuildAccess() { End(); }
    void End() {
        if (owner_) owner_->EndAccess();
        owner_ = nullptr;
    }
    RebuildAccess(const RebuildAccess&) = delete;
    RebuildAccess& operator=(const RebuildAccess&) = delete;

private:
    TTsrIndexOwner* owner_;
};

}  // namespace

// Sorts positions instead of moving the key bytes, then inserts in that order. Sorting has to
// compare neighbouring keys directly, so two keys of this batch with equal parts set SawDuplicate
// here. Only a result of 0 counts towards inserted; 2 stops the batch, leaving the keys already
// inserted in the tree.
int TTsrIndexFile::InsertBatch(const std::vector<uint8_t>& keys, size_t count, int64_t& inserted) {
    const size_t ks = size_t(tree_->KeySize());
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    // Keys differ at least in their record numbers, so any sort gives one order.
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return comparer_.Compare(keys.data() + a * ks, keys.data() + b * ks) < 0;
    });
    for (uint32_t i : order) {
        int r = tree_->Insert(keys.data() + i * ks);
        if (r == 2) return Fail(tsr_reason::CannotInsertIntoIndex, -tree_->Status());
        if (r == 0) ++inserted;
    }
    return 0;
}

int TTsrIndexFile::Rebuild(bool clearOpen, const TTsrIndexDescription* d) {
    TTsrIndexDescription desc = d ? *d : desc_;
    const TTsrTableHeader& table = owner_->IndexTableHeader();
    // Checked before anything is cleared or created, so a mismatch leaves the existing index
    // contents as they are.
    if (!DescriptionFitsTable(desc, table)) return Fail(tsr_reason::InconsistentIndex, -tsr_reason::InconsistentIndex);

    int r = 0;
    if (clearOpen && IsOpen()) {
        r = tree_->Clear();
        if (r == 2) return Fail(tsr_reason::WriteIndexError, -tree_->Status());
    } else {
        r = Create(desc);
        if (r != 0) return r;
    }

    RebuildAccess access(owner_);
    // The flag is sticky, so it is reset before the first sort; otherwise a duplicate seen in
    // earlier comparisons would count against this rebuild.
    comparer_.SawDuplicate = false;
    const size_t ks = size_t(tree_->KeySize());
    // With 50 entries to a page a batch holds 5000 keys, so 12000 records go in as 5000, 5000 and
    // 2000.
    const size_t batchLimit = std::max<size_t>(1, kBatchPages * size_t(tree_->MaxEntries()));
    const int32_t count = owner_->IndexRecordCount();
    std::vector<uint8_t> keys;
    std::vector<uint8_t> record, key;
    size_t inBatch = 0;
    int64_t inserted = 0;
    for (int32_t n = 1; n <= count; ++n) {
        if (owner_->ReadIndexRecord(n, record) != 0) return Fail(tsr_reason::ReadFileError, -2);
        BuildKey(record.data(), n, key);
        keys.resize((inBatch + 1) * ks);
        std::copy(key.begin(), key.begin() + ptrdiff_t(ks), keys.begin() + ptrdiff_t(inBatch * ks));
        if (++inBatch == batchLimit || n == count) {
            if ((r = InsertBatch(keys, inBatch, inserted)) != 0) return r;
            inBatch = 0;
        }
    }

    // StoreKeyCountChange takes a difference, so starting from zero makes the number of inserted
    // keys the new count.
    desc_.KeyCount = 0;
    StoreKeyCountChange(int(inserted));
    desc_.NoDuplicates = !comparer_.SawDuplicate;
    StoreNoDuplicates();
    if (tree_->Flush() == 2) return Fail(tsr_reason::WriteIndexError, -tree_->Status());
    // Uniqueness can only be judged once every record's key has been compared; by now the keys are
    // already flushed.
    if (desc_.Unique && !desc_.NoDuplicates) {
        reason_ = tsr_reason::NotUnique;
        std::string columns = KeyColumnsText(desc_, table);
        if (lastError_) lastError_->SetLastReason(tsr_reason::NotUnique, columns);
        return -tsr_reason::NotUnique;
    }

    if (Close() != 0) return -tsr_reason::CloseFileError;
    // Ends the access here, so that Open runs outside it; the destructor then finds nothing left
    // to end.
    access.End();
    unusable_ = false;
    return Open();
}

}  // namespace traxel
