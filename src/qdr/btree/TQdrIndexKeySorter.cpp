#include "qdr/btree/TQdrIndexKeySorter.h"

#include <algorithm>
#include <queue>

#include "qdr/records/QdrRecordImage.h"

namespace traxel {

namespace {

// Bytes moved per write of a run and per read of a run during the merge.
constexpr size_t kTransferBytes = 64 * 1024;

}  // namespace

// One run of the scratch file, read a buffer at a time.
class TQdrIndexKeySorter::RunReader {
public:
    RunReader(const OsFile& file, const Run& run, int entrySize)
        : file_(file), next_(run.Offset), left_(run.Count), entrySize_(size_t(entrySize)) {
        perRead_ = std::max<size_t>(1, kTransferBytes / entrySize_);
        Fill();
    }
    const uint8_t* Current() const { return buffer_.data() + at_ * entrySize_; }
    // False when the run is used up.
    bool Advance() {
        if (++at_ < inBuffer_) return true;
        return Fill();
    }

private:
    bool Fill() {
        at_ = 0;
        inBuffer_ = std::min(perRead_, left_);
        if (inBuffer_ == 0) return false;
        buffer_.resize(inBuffer_ * entrySize_);
        file_.ReadExact(next_, buffer_.data(), buffer_.size());
        next_ += buffer_.size();
        left_ -= inBuffer_;
        return true;
    }

    const OsFile& file_;
    uint64_t next_;
    size_t left_;
    size_t entrySize_;
    size_t perRead_ = 1;
    Bytes buffer_;
    size_t inBuffer_ = 0;
    size_t at_ = 0;
};

TQdrIndexKeySorter::TQdrIndexKeySorter(const TQdrRecordKeyRef& keys, size_t memoryBudget, std::string scratchFolder)
    : keys_(keys),
      withFull_(keys.HasTruncatedParts()),
      entrySize_(keys.KeySize() + (keys.HasTruncatedParts() ? keys.FullKeySize() : 0) + kRecordIDSize),
      capacity_(std::max<size_t>(1, memoryBudget / size_t(entrySize_ + int(sizeof(uint32_t))))),
      scratchFolder_(std::move(scratchFolder)) {}

void TQdrIndexKeySorter::Add(const uint8_t* memoryImage, const TQdrRecordID& id) {
    if (heldCount_ == capacity_) SpillHeld();
    // The whole budget at once: growing by doubling could take twice the
    // budget. Pages of it that a small table leaves untouched cost nothing.
    if (heldCount_ == 0) held_.reserve(capacity_ * size_t(entrySize_));
    held_.resize((heldCount_ + 1) * size_t(entrySize_));
    uint8_t* e = held_.data() + heldCount_ * size_t(entrySize_);
    keys_.BuildKeyInto(memoryImage, false, e);
    uint8_t* after = e + keys_.KeySize();
    if (withFull_) {
        keys_.BuildKeyInto(memoryImage, true, after);
        after += keys_.FullKeySize();
    }
    PutRecordID(after, id);
    ++heldCount_;
    ++count_;
}

TQdrSearchKey TQdrIndexKeySorter::SearchOf(const uint8_t* e) const {
    const uint8_t* full = withFull_ ? e + keys_.KeySize() : nullptr;
    const uint8_t* id = e + keys_.KeySize() + (withFull_ ? keys_.FullKeySize() : 0);
    return {e, id, full};
}

bool TQdrIndexKeySorter::Less(const uint8_t* a, const uint8_t* b) const {
    const TQdrSearchKey x = SearchOf(a), y = SearchOf(b);
    return keys_.CompareKnownEntries(x.Key, x.FullKey, x.Value, y.Key, y.FullKey, y.Value) < 0;
}

void TQdrIndexKeySorter::SortHeld() {
    order_.resize(heldCount_);
    for (size_t i = 0; i < heldCount_; ++i) order_[i] = uint32_t(i);
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) { return Less(Held(a), Held(b)); });
}

void TQdrIndexKeySorter::SpillHeld() {
    SortHeld();
    if (!scratch_.IsOpen()) scratch_.OpenScratch(scratchFolder_);
    Run run{scratchEnd_, heldCount_};
    Bytes out;
    out.reserve(kTransferBytes + size_t(entrySize_));
    auto flush = [&] {
        scratch_.WriteAt(scratchEnd_, out.data(), out.size());
        scratchEnd_ += out.size();
        out.clear();
    };
    for (uint32_t i : order_) {
        out.insert(out.end(), Held(i), Held(i) + entrySize_);
        if (out.size() >= kTransferBytes) flush();
    }
    if (!out.empty()) flush();
    runs_.push_back(run);
    heldCount_ = 0;
    held_.clear();
    order_.clear();
}

void TQdrIndexKeySorter::ReleaseHeld() {
    heldCount_ = 0;
    Bytes().swap(held_);
    std::vector<uint32_t>().swap(order_);
}

void TQdrIndexKeySorter::Drain(const std::function<void(const TQdrSearchKey&)>& take) {
    if (runs_.empty()) {
        SortHeld();
        for (uint32_t i : order_) take(SearchOf(Held(i)));
        ReleaseHeld();
    } else {
        if (heldCount_ > 0) SpillHeld();
        // The memory of the last run goes before the merge takes its buffers.
        ReleaseHeld();
        Merge(take);
    }
    count_ = 0;
    runs_.clear();
    scratch_.Close();
    scratchEnd_ = 0;
}

// The runs' current entries in a heap, the lowest on top; the run whose
// entry was taken moves on and goes back in.
void TQdrIndexKeySorter::Merge(const std::function<void(const TQdrSearchKey&)>& take) {
    std::vector<RunReader> readers;
    readers.reserve(runs_.size());
    for (const Run& r : runs_) readers.emplace_back(scratch_, r, entrySize_);
    auto after = [&](size_t a, size_t b) { return Less(readers[b].Current(), readers[a].Current()); };
    std::priority_queue<size_t, std::vector<size_t>, decltype(after)> heap(after);
    for (size_t i = 0; i < readers.size(); ++i)
        if (runs_[i].Count > 0) heap.push(i);
    while (!heap.empty()) {
        const size_t i = heap.top();
        heap.pop();
        take(SearchOf(readers[i].Current()));
        if (readers[i].Advance()) heap.push(i);
    }
}

}  // namespace traxel
