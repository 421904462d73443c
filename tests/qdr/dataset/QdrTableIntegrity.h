#pragma once
// What a table of a closed database file holds, read through a fresh open of
// the file, with the checks every write path must leave true: each tree
// (record page index, BLOB page index, every persistent index) whole, each
// index holding one key per record, the record page index counting exactly
// the records found, and the counters file's record count equal to them.
// The summary (records as texts, counters, used pages) lets a test compare a
// run that met a failure with one that did not. Header-only.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qdr/dataset/QdrFieldValues.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/blobs/TQdrDiskBlobManager.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "qdr/file/TQdrDatabaseFreeSpaceManager.h"

namespace traxel::qdrtest {

struct TableIntegrity {
    std::vector<std::string> Rows;  // field texts joined by "|", natural order
    int64_t CounterRecords = 0;
    int32_t ChangeCounter = 0;
    std::vector<int64_t> Autoinc;
    int64_t BlobIndexBytes = 0;  // sum of the BLOB page index's values
    int32_t UsedPages = 0;       // pages marked used in the free-space maps
};

namespace integrity_detail {

inline int64_t SumOfValues(int32_t session, TQdrBTreePageIndex& index) {
    CheckBTree(session, index.Tree());
    int64_t sum = 0;
    TQdrKeyPath path;
    for (bool ok = index.First(session, path); ok; ok = index.Next(session, path))
        sum += index.GetValue(session, path);
    return sum;
}

inline std::string RowText(TQdrDiskTableData& t, int32_t session, uint8_t* image) {
    std::string row;
    TQdrFieldDefs& fields = t.FieldDefs();
    for (int i = 0; i < fields.Count(); ++i) {
        if (i) row += "|";
        if (TQdrRecordLayout::IsNull(image, i)) {
            row += "<null>";
        } else if (IsBlobStorageType(fields[i].StorageType)) {
            // Long values are shown by their size and a digest.
            Bytes b = t.BlobManager()->GetBlobValue(session, image, i);
            std::string text(b.begin(), b.end());
            row += text.size() <= 24 ? text : std::to_string(text.size()) + "#" + std::to_string(std::hash<std::string>{}(text));
        } else {
            row += EngineValueOf(fields[i], i, image).AsText();
        }
    }
    if (t.BlobManager()) t.BlobManager()->ReleaseRecordBlobs(image);
    return row;
}

}  // namespace integrity_detail

// Opens the file on its own (no other handle of this process may hold it),
// checks the table and returns what it holds. Failed checks are test
// failures; a damaged structure ends in the engine's exception.
inline TableIntegrity CheckTableIntegrity(const std::string& path, const std::string& table) {
    using namespace integrity_detail;
    TableIntegrity out;
    TQdrDiskDatabaseData db;
    TQdrDatabaseOpenParams params;
    params.FileName = path;
    params.ReadOnly = true;
    db.OpenDatabase(params);
    int32_t s = db.ConnectSession();
    {
        auto t = db.AcquireTable(table);
        t->OpenTable(s, false);
        t->FieldDefs().ComputeLayout();
        TQdrTableCounters c = t->CountersSnapshot();
        out.CounterRecords = c.RecordCount;
        out.ChangeCounter = c.ChangeCounter;
        out.Autoinc = c.AutoincValues;
        TQdrDiskRecordManager& records = t->RecordManager();
        Bytes image(size_t(t->FieldDefs().MemoryRecordSize()));
        TQdrRecordID id;
        // Natural order, bounded by the page index's count so a damaged
        // chain cannot make the walk endless.
        int64_t inPageIndex = SumOfValues(s, records.PageIndex());
        for (bool ok = records.Navigate(s, TQdrNavigateRequest::nrFirst, id, image.data());
             ok && int64_t(out.Rows.size()) <= inPageIndex;
             ok = records.Navigate(s, TQdrNavigateRequest::nrNext, id, image.data()))
            out.Rows.push_back(RowText(*t, s, image.data()));
        const int64_t found = int64_t(out.Rows.size());
        EXPECT_EQ(inPageIndex, found) << table << ": record page index";
        EXPECT_EQ(out.CounterRecords, found) << table << ": counters file";
        for (auto& index : t->RecordIndexes())
            EXPECT_EQ(CheckBTree(s, index->Tree()).LeafEntries, found) << table << ": index " << index->Tree().Root();
        if (t->BlobPageIndexRoot() >= 0) {
            TQdrBTreeBlobPageIndex blobs(db.PageManager(), t->BlobPageIndexRoot());
            out.BlobIndexBytes = SumOfValues(s, blobs);
        }
        TQdrDiskPageManager& pm = db.PageManager();
        for (int32_t p = 0; p < pm.GetTotalPageCount(); ++p)
            if (!pm.FreeSpaceManager()->IsSystemPage(p) && pm.FreeSpaceManager()->IsPageUsed(p)) ++out.UsedPages;
        t->CloseTable(s);
    }
    db.DisconnectSession(s);
    if (db.IsOpen()) db.CloseDatabase();
    return out;
}

}  // namespace traxel::qdrtest
