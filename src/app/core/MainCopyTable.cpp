// Copying one table of the connected Tessera database into the table of
// the same name of the new database.
#include <chrono>
#include <exception>
#include <optional>

#include "app/core/ProductProfiles.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "datautil/TCopyObserver.h"
#include "datautil/DBModState.h"
#include "datautil/TableCopy.h"
#include "platform/CodePage.h"
#include "tsr/errors/TsrErrors.h"
#include "util/Messages.h"
#include "util/TextSearch.h"

namespace traxel {

namespace {

// Counts the records of one table copy, tells the window every few hundred
// records, and hands every notice on to the watcher that was installed
// before (the rejected-records file).
class TableCopyWatch : public TCopyObserver {
public:
    TableCopyWatch(TmainView* view, std::string table, int total, TCopyBatch* batch)
        : view_(view), table_(std::move(table)), total_(total), batch_(batch), inner_(CopyObserver()) {
        SetCopyObserver(this);
    }
    ~TableCopyWatch() override { SetCopyObserver(inner_); }

    void RecordDone(int recordsDone) override {
        done_ = recordsDone;
        // A batch that has reached its bound is committed between records.
        if (batch_) batch_->RecordDone();
        if (view_ && recordsDone % Tmain::kCopyProgressInterval == 0) view_->CopyProgress(table_, done_, total_);
        if (inner_) inner_->RecordDone(recordsDone);
    }
    void RecordRejected(TDataSet& source, int recordNo, const std::string& errorText) override {
        ++rejected_;
        if (inner_) inner_->RecordRejected(source, recordNo, errorText);
    }
    void Finished() {
        if (view_) view_->CopyProgress(table_, done_, total_);
    }
    int Done() const { return done_; }
    int Rejected() const { return rejected_; }

private:
    TmainView* view_;
    std::string table_;
    int total_;
    TCopyBatch* batch_;
    TCopyObserver* inner_;
    int done_ = 0;
    int rejected_ = 0;
};

// The records a failed copy stored stay in the table, so they get their
// index keys as well; the copy's error is the one reported, a failure of
// the build goes to the log beside it.
void BuildIndexesAfterFailedCopy(TQdrTable& target) {
    try {
        if (target.State() != TDataSetState::dsBrowse) target.Cancel();
        target.BuildDeferredIndexes();
    } catch (...) {
        DBLog().Add(ExceptionText(std::current_exception()));
    }
}

}  // namespace

void Tmain::CopyListedTables() {
    // A copy of the list: a repair reconnects the database, which refills it.
    const std::vector<std::string> names = lTab.Items;
    for (const std::string& name : names)
        if (!name.empty() && FoldCaseSameLength(name) != "version") CopyTable(name);
}

void Tmain::CopyTable(const std::string& name, const std::string& map) {
    TTsrTable& source = dbm_.TsrTab1;
    TQdrTable& target = dbm_.QdrTab1;
    DBLog().Add("");
    DBLog().Add("[" + dbm_.QdrDatabase.DatabaseFileName() + ": " + name + "]");
    try {
        source.Close();
        target.Close();
        source.IndexDefs().Clear();
        source.IndexName.clear();
        source.TableName = name;
        target.SetTableName(name);
        if (!source.Exists()) return;
        if (!target.Exists()) {
            report_.NotCopied.push_back({sourceDatabase_, name});
            return;
        }
        try {
            source.Open();
        } catch (const ETesseraError& e) {
            if (!NeedsRepair(e.ReasonCode)) throw;
            if (!dbm_.RepairTsrTable()) {
                report_.FailedTables.push_back({sourceDatabase_, name});
                return;
            }
            source.Open();
        } catch (...) {
            // Any other error, whatever its class: this table is left out,
            // the next one goes on.
            DBLog().Add(ExceptionText(std::current_exception()));
            report_.FailedTables.push_back({sourceDatabase_, name});
            ShowError(Variant("Fehler Open Tab: " + name));
            return;
        }
        target.Open();
        // The recount after the run expects the records a table held before
        // its first copy (the schema script's rows) plus the posted ones.
        int existing = target.RecordCount();
        for (const TTableCopyFigures& f : report_.Tables)
            if (f.Target == dbm_.QdrDatabase.DatabaseFileName() && SameText(f.TargetTable, name)) existing = 0;
        std::string fullMap = map;
        if (!fullMap.empty() && fullMap.find('*') == std::string::npos) fullMap = "*," + fullMap;

        TTableCopyFigures figures;
        figures.Database = sourceDatabase_;
        figures.Target = dbm_.QdrDatabase.DatabaseFileName();
        figures.SourceTable = name;
        figures.TargetTable = name;
        figures.Existing = existing;
        const auto start = std::chrono::steady_clock::now();
        // The plain indexes of an empty table take the keys of all records
        // at the end, in key order: a key per record lands in a different
        // leaf each time, and a large table would write and read its leaves
        // again and again. A table that holds records keeps its indexes:
        // the pages of their trees would go to the new records, which then
        // came before the old ones in the table's natural order.
        if (BuildIndexesAfterCopy && target.RecordCount() == 0) target.DeferPlainIndexes();
        try {
            // A copy that ends with an error rolls its open batch back.
            std::optional<TCopyBatch> batch;
            if (CopyInBatches) batch.emplace(target, CopyBatchBounds);
            TableCopyWatch watch(view_, name, source.RecordCount(), batch ? &*batch : nullptr);
            figures.Posted = CopyRecords(source, target, fullMap, 0, "");
            if (batch) batch->Finish();
            watch.Finished();
            figures.Read = watch.Done();
            figures.Failed = watch.Rejected();
        } catch (...) {
            BuildIndexesAfterFailedCopy(target);
            throw;
        }
        if (BuildIndexesAfterCopy) target.BuildDeferredIndexes();
        figures.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        source.Close();
        target.Close();
        DBLog().Add(FiguresLogLine(figures));
        report_.Tables.push_back(figures);
        StepProgress();
    } catch (...) {
        // Every error ends this table only, not the run; its text goes to
        // the log so the cause (a damaged file, a file cut short) is seen.
        DBLog().Add(ExceptionText(std::current_exception()));
        report_.FailedTables.push_back({sourceDatabase_, name});
        ShowError(Variant("Fehler Tab: " + name));
    }
}

}  // namespace traxel
