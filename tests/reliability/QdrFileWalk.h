#pragma once
// A small Quader DB file to start from, and a full read of a Quader DB file through the engine: every table opened as
// a dataset, every record and field value read (BLOBs included), and every
// persistent index of the table walked and checked as a tree. Used by the
// fuzz target of the file reader and by the kill and soak tests, which need
// to know that what a file shows is whole. Header-only.
#include <cstdint>
#include <string>
#include <vector>

#include "qdr/dataset/TQdrDatabase.h"
#include "qdr/dataset/TQdrTable.h"
#include "qdr/btree/QdrBTreeCheck.h"
#include "qdr/catalog/TQdrDiskDatabaseData.h"
#include "qdr/catalog/TQdrDiskTableData.h"
#include "platform/DateTime.h"
#include "support/QdrFixtures.h"

namespace reliability {

struct QdrTableWalk {
    std::string Name;
    int64_t Records = 0;
    std::vector<int64_t> IndexEntries;  // leaf entries of each persistent index
    int UnbuiltIndexes = 0;  // plain indexes set aside and not built (yet)
    // The first field's text of every record read (at most maxRecords).
    std::vector<std::string> FirstFieldTexts;
};

// Reads every table of the open database; at most maxRecords records a table
// (a damaged count must not make a walk endless). Throws the engine's
// exceptions for anything the file cannot deliver.
inline std::vector<QdrTableWalk> WalkQdrDatabase(traxel::TQdrDatabase& db, int64_t maxRecords) {
    std::vector<std::string> names;
    for (const std::string& n : db.DiskData().GetTableNames()) names.push_back(n);
    std::vector<QdrTableWalk> out;
    for (const std::string& name : names) {
        QdrTableWalk w;
        w.Name = name;
        traxel::TQdrTable t;
        t.SetDatabaseName(db.DatabaseName());
        t.SetTableName(name);
        t.Open();
        for (t.First(); !t.Eof() && w.Records < maxRecords; t.Next()) {
            for (int i = 0; i < t.FieldCount(); ++i) {
                std::string text = t.Fields(i).AsString();
                if (i == 0) w.FirstFieldTexts.push_back(std::move(text));
            }
            ++w.Records;
        }
        auto data = db.DiskData().AcquireTable(name);
        for (auto& index : data->RecordIndexes())
            w.IndexEntries.push_back(traxel::CheckBTree(db.SessionID(), index->Tree()).LeafEntries);
        w.UnbuiltIndexes = data->DeferredIndexCount();
        t.Close();
        out.push_back(std::move(w));
    }
    return out;
}

// Opens the file under the given database name, walks it and closes it.
// needsRepair (when given) tells whether the file says that a commit was
// interrupted (or that it is of a version that needs the repair): such a
// file may show what the interrupted commit left.
inline std::vector<QdrTableWalk> WalkQdrFile(const std::string& path, const std::string& databaseName,
                                             int64_t maxRecords = INT64_MAX, bool* needsRepair = nullptr) {
    traxel::TQdrDatabase db;
    db.SetDatabaseName(databaseName);
    db.SetDatabaseFileName(path);
    db.ReadOnly = true;
    db.Open();
    if (needsRepair) *needsRepair = db.DiskData().NeedsRepair();
    struct Closer {
        traxel::TQdrDatabase& db;
        ~Closer() {
            try {
                db.Close();
            } catch (...) {
            }
        }
    } closer{db};
    return WalkQdrDatabase(db, maxRecords);
}

// A file with the three sample tables (customers with a memo, articles
// with a picture, a journal), each holding `rows` records posted through
// the datasets, so every index and BLOB kind has entries.
inline void WriteQdrFixtureDb(const std::string& path, const std::string& databaseName, int rows) {
    using traxel::Variant;
    qdrtest::CreateDatabaseWithTables(path, qdrtest::SampleTables());
    traxel::TQdrDatabase db;
    db.SetDatabaseName(databaseName);
    db.SetDatabaseFileName(path);
    db.Open();
    auto fill = [&](const std::string& table, auto&& setFields) {
        traxel::TQdrTable t;
        t.SetDatabaseName(databaseName);
        t.SetTableName(table);
        t.Open();
        for (int i = 0; i < rows; ++i) {
            t.Append();
            setFields(t, i);
            t.Post();
        }
        t.Close();
    };
    fill("Kunden", [](traxel::TQdrTable& t, int i) {
        t.FieldByName("Name").SetAsString("Müller " + std::to_string(i));
        if (i % 2) t.FieldByName("Vorname").SetAsString("Zoë");
        t.FieldByName("Geburtstag").SetValue(Variant::FromDateTime(traxel::EncodeDate(1970 + i, 1 + i % 12, 1 + i)));
        t.FieldByName("Saldo").SetValue(Variant(100.25 * i));
        t.FieldByName("Notiz").SetAsString("Zeile " + std::to_string(i) + "\r\nzwei");
    });
    fill("Artikel", [](traxel::TQdrTable& t, int i) {
        t.FieldByName("ArtNr").SetAsString("A-" + std::to_string(100 + i));
        t.FieldByName("Bez").SetAsString("Schraube " + std::to_string(i));
        t.FieldByName("Preis").SetValue(Variant(0.5 + i));
        traxel::Bytes picture(size_t(40 + 300 * i));
        for (size_t k = 0; k < picture.size(); ++k) picture[k] = uint8_t(k * 7 + size_t(i));
        t.FieldByName("Bild").SetValue(Variant(picture));
    });
    fill("Journal", [](traxel::TQdrTable& t, int i) {
        t.FieldByName("Datum").SetValue(Variant::FromDateTime(traxel::EncodeDate(2020, 3, 1 + i) + 0.5));
        t.FieldByName("Text").SetAsString(std::string(size_t(20 + 50 * i), char('a' + i % 26)));
        t.FieldByName("Betrag").SetValue(Variant(-3.5 * i));
    });
    db.Close();
}

}  // namespace reliability
