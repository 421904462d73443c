#pragma once
// A small Tessera single-file database with two tables of every column type
// (levels 3 and 4), each with its AutoInc index and an index by name; and
// the complete read of such a database through the engine that the fuzz
// target and the tests share: every table opened (a repair-mode open when
// the normal one is refused), every record and field value read, every
// index walked from the first key to the last. Header-only.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/fs/TfsCompoundFileIntf.h"
#include "tsr/fs/TsrCompoundFileBuilder.h"
#include "tsr/index/TTsrIndexFile.h"
#include "tsr/index/TTsrIndexOwner.h"
#include "tsr/index/TsrIndexBuilder.h"
#include "tsr/index/TsrIndexNames.h"

namespace reliability {

inline void WriteTsrFixtureDb(const std::string& path, int rows) {
    traxel::CreateCompoundFile(path);
    traxel::TfsCompoundFileIntf fs(path, false, false);
    fs.Open();
    const struct {
        const char* name;
        int level;
    } tables[] = {{"Kunden", 4}, {"Artikel", 3}};
    for (const auto& t : tables) {
        traxel::TTsrTableSpec spec = tsrfix::AllTypesSpec(t.level, t.name);
        spec.Indexes = {traxel::AutoIncIndexName(t.name, t.level), t.level <= 3 ? "ByName.ind" : "ByName"};
        std::vector<std::vector<traxel::Variant>> data;
        for (int i = 0; i < rows; ++i) data.push_back(tsrfix::AllTypesRow(spec, i));
        traxel::BuildTable(&fs, spec, data);
        traxel::BuildTableIndexes(&fs, std::string(t.name) + ".dat",
                                  {traxel::TTsrIndexSpec(spec.Indexes[0], "Id", true),
                                   traxel::TTsrIndexSpec(spec.Indexes[1], "Name", false)});
    }
    fs.Close();
}

struct TsrTableWalk {
    std::string Name;
    int64_t Records = 0;
    std::vector<int64_t> IndexKeys;  // keys met walking each index, in header order
};

// Bounds that keep one walk short; a damaged count must not make it endless.
struct TsrWalkLimits {
    int64_t MaxRecords = INT64_MAX;
    int64_t MaxIndexKeys = INT64_MAX;
    size_t MaxTables = SIZE_MAX;
};

inline std::vector<int64_t> WalkTsrIndexes(traxel::TTsrDatabase& db, traxel::TTsrTable& table,
                                           const TsrWalkLimits& limits) {
    using namespace traxel;
    std::vector<int64_t> counts;
    TTsrTableFiles* files = table.Files();
    if (!files) return counts;
    const TTsrTableHeader& h = files->Header();
    const std::string tableName = ChangeFileExt(table.DataFileName(), "");
    TTsrTableFilesIndexOwner owner(db.FileSystem(), *files);
    for (const std::string& name : h.Indexes) {
        TTsrIndexFile index;
        index.Attach(&owner, tableName, name, h.TableLevel, true);
        index.SetKind(IndexKindOf(name, h.TableLevel));
        index.SetLastError(&db.LastError());
        int64_t keys = -1;  // -1: the index did not open
        if (index.OpenForUse() == 0) {
            std::vector<uint8_t> key, next;
            keys = 0;
            for (int r = index.First(key); r == 0 && keys < limits.MaxIndexKeys; ++keys) {
                r = index.Next(key.data(), next);
                key.swap(next);
            }
        }
        index.Close();
        counts.push_back(keys);
    }
    return counts;
}

inline TsrTableWalk WalkTsrTable(traxel::TTsrDatabase& db, const std::string& name, bool repair,
                                 const TsrWalkLimits& limits) {
    traxel::TTsrTable table;
    table.Database = &db;
    table.TableName = name;
    table.ReadOnly = true;
    table.RepairMode = repair;
    table.Open();
    TsrTableWalk w;
    w.Name = name;
    for (table.First(); !table.Eof() && w.Records < limits.MaxRecords; table.Next(), ++w.Records)
        for (int i = 0; i < table.FieldCount(); ++i) (void)table.Fields(i).AsString();
    w.IndexKeys = WalkTsrIndexes(db, table, limits);
    table.Close();
    return w;
}

// Reads every table of the database at path (folder or container). A table
// the engine refuses even in repair mode is left out of the result.
inline std::vector<TsrTableWalk> ReadTsrDb(const std::string& path, const TsrWalkLimits& limits = {},
                                           const std::string& password = "") {
    traxel::TTsrDatabase db;
    db.Location = path;
    db.ReadOnly = true;
    db.OnPassword = [&](traxel::TTsrTable&, std::string& answer, bool& retry) {
        answer = password;
        retry = false;
    };
    db.Open();
    std::vector<std::string> names;
    db.GetTableNames(names);
    if (names.size() > limits.MaxTables) names.resize(limits.MaxTables);
    std::vector<TsrTableWalk> out;
    for (const std::string& name : names) {
        if (traxel::ExtractFileExt(name) == ".rel") continue;
        for (bool repair : {false, true}) {
            try {
                out.push_back(WalkTsrTable(db, name, repair, limits));
                break;
            } catch (const traxel::Exception&) {
                // Refused: once more in repair mode, then left out.
            }
        }
    }
    db.Close();
    return out;
}

}  // namespace reliability
