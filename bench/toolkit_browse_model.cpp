// The browse form's grid model opened on 100,000 and on 1,000,000 records:
// the model takes the record count, then the first and the last screen of
// rows are read (every cell, as a paint would). Time and peak heap of one
// opening at both sizes, side by side, and their ratio: a model that walks
// or caches the whole table grows with it, a chunked one stays flat.
//
// The records come from a generated dataset (values computed from the
// record number, nothing stored), so the figures are the model's and the
// dataset framework's, not a table's storage.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include "platform/TDataSet.h"
#include "toolkit/TDataSetTableModel.h"

using namespace traxel;

// --- heap accounting: live bytes and their peak, over the whole program ---
namespace {
std::atomic<long long> gLiveBytes{0};
std::atomic<long long> gPeakBytes{0};

void CountAllocation(void* p) {
    if (!p) return;
    long long live = gLiveBytes += (long long)malloc_usable_size(p);
    long long peak = gPeakBytes.load();
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live)) {
    }
}
}  // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    CountAllocation(p);
    return p;
}
void operator delete(void* p) noexcept {
    if (p) gLiveBytes -= (long long)malloc_usable_size(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }

namespace {

constexpr int kScreenRows = 40;

// Records 1..N with a number, a name, an amount and a place, computed from
// the record number; bookmarks are the record numbers.
class TGeneratedTable : public TDataSet {
public:
    explicit TGeneratedTable(int records) : records_(records) {}
    std::string ClassName() const override { return "TGeneratedTable"; }

protected:
    void InternalOpen() override {
        FieldDefs().Clear();
        FieldDefs().Add("Nr", TFieldType::ftInteger);
        FieldDefs().Add("Name", TFieldType::ftString, 30);
        FieldDefs().Add("Betrag", TFieldType::ftFloat);
        FieldDefs().Add("Ort", TFieldType::ftString, 20);
        pos_ = 0;
    }
    void InternalClose() override {}
    void InternalFirst() override { pos_ = 0; }
    void InternalLast() override { pos_ = records_ + 1; }
    bool InternalGetRecord(TGetMode mode) override {
        if (mode == TGetMode::gmNext) pos_ = pos_ <= records_ ? pos_ + 1 : pos_;
        if (mode == TGetMode::gmPrior) pos_ = pos_ > 0 ? pos_ - 1 : 0;
        return pos_ >= 1 && pos_ <= records_;
    }
    bool GetFieldData(int index, Variant& value) override {
        switch (index) {
            case 0: value = Variant(int64_t(pos_)); break;
            case 1: value = Variant("Kunde " + std::to_string(pos_)); break;
            case 2: value = Variant(pos_ * 0.25); break;
            default: value = Variant(pos_ % 2 ? std::string("Bern") : std::string("Zürich")); break;
        }
        return true;
    }
    void InternalPost() override { throw EDatabaseError("read-only"); }
    void InternalDelete() override { throw EDatabaseError("read-only"); }
    std::string InternalGetBookmark() override { return pos_ >= 1 && pos_ <= records_ ? std::to_string(pos_) : ""; }
    bool InternalGotoBookmark(const std::string& bookmark) override {
        const int n = std::atoi(bookmark.c_str());
        if (n < 1 || n > records_) return false;
        pos_ = n;
        return true;
    }
    int InternalRecordCount() override { return records_; }
    bool InternalGotoRecNo(int recNo) override { return InternalGotoBookmark(std::to_string(recNo)); }

private:
    int records_;
    int pos_ = 0;
};

struct Figures {
    double Seconds = 0;
    double PeakMiB = 0;
};
std::map<int, Figures> gFigures;

size_t ReadScreen(TDataSetTableModel& model, int firstRow) {
    size_t chars = 0;
    for (int r = firstRow; r < firstRow + kScreenRows; ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            chars += size_t(model.data(model.index(r, c), Qt::DisplayRole).toString().size());
    return chars;
}

void BM_OpenBrowseModel(benchmark::State& state) {
    const int records = int(state.range(0));
    TGeneratedTable table(records);
    table.Open();
    double seconds = 0;
    long long peak = 0;
    for (auto _ : state) {
        const long long before = gLiveBytes.load();
        gPeakBytes = before;
        const auto start = std::chrono::steady_clock::now();
        {
            TDataSetTableModel model;
            model.SetDataSet(&table);
            size_t chars = ReadScreen(model, 0);
            chars += ReadScreen(model, model.rowCount() - kScreenRows);
            benchmark::DoNotOptimize(chars);
            if (model.rowCount() != records || table.FieldByName("Nr").AsInteger() != 1)
                state.SkipWithError("the model lost rows or moved the record");
            model.SetDataSet(nullptr);
        }
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(s);
        seconds += s;
        peak = std::max(peak, gPeakBytes.load() - before);
    }
    Figures& f = gFigures[records];
    f.Seconds = seconds / double(state.iterations());
    f.PeakMiB = double(peak) / (1024.0 * 1024.0);
    state.counters["peak_KiB"] = double(peak) / 1024.0;
}

void PrintSummary() {
    std::printf("\n%10s %12s %12s\n", "records", "ms", "peak KiB");
    for (const auto& [n, f] : gFigures) std::printf("%10d %12.3f %12.1f\n", n, f.Seconds * 1000, f.PeakMiB * 1024);
    if (gFigures.size() == 2) {
        const Figures& small = gFigures.begin()->second;
        const Figures& large = gFigures.rbegin()->second;
        std::printf("ratio 1,000,000 / 100,000: time %.2f, peak memory %.2f\n",
                    small.Seconds > 0 ? large.Seconds / small.Seconds : 0.0,
                    small.PeakMiB > 0 ? large.PeakMiB / small.PeakMiB : 0.0);
    }
}

}  // namespace

BENCHMARK(BM_OpenBrowseModel)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
