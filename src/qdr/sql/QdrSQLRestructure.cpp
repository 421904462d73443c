#include "qdr/sql/QdrSQLRestructure.h"

#include <cstdint>
#include <limits>
#include <random>

#include "qdr/schema/QdrAdvDefs.h"

namespace traxel {

namespace {

// A table name that does not exist yet: "TmpRestructure" and a random number.
std::string FreeTemporaryName(TQdrSQLTarget& target, TQdrSQLTableRef ref) {
    std::random_device rd;
    std::mt19937 gen(rd());
    std::uniform_int_distribution<int> number(0, 999999);
    for (int attempt = 0; attempt < 100; ++attempt) {
        ref.TableName = "TmpRestructure" + std::to_string(number(gen));
        if (!target.TableExists(ref)) return ref.TableName;
    }
    throw Exception("Cannot find a free temporary table name");
}

void CopyRecords(TQdrSQLTarget& target, const TQdrSQLTableRef& from, const TQdrSQLTableRef& to,
                 const std::vector<std::string>& oldFieldNames, const TQdrAdvFieldDefs& newFields,
                 const std::vector<std::string>& sources) {
    auto reader = target.OpenForRead(from);
    auto writer = target.OpenForInsert(to);
    std::vector<std::pair<int, int>> map;  // (old record position, new field index)
    for (int i = 0; i < newFields.Count(); ++i) {
        if (sources[size_t(i)].empty()) continue;
        int old = FindNameIgnoringCase(oldFieldNames, sources[size_t(i)]);
        int field = writer->FindField(newFields[i].Name);
        if (old >= 0 && field >= 0) map.emplace_back(old, field);
    }
    std::vector<TQdrVariant> row;
    while (reader->Next(row)) {
        writer->Insert();
        try {
            for (auto [old, field] : map)
                if (size_t(old) < row.size()) writer->SetFieldValue(field, row[size_t(old)]);
            writer->Post();
        } catch (...) {
            writer->Cancel();
            throw;
        }
    }
}

// Each field of the new structure continues the auto-increment counter of
// the old field it takes its values from: a value handed out once is never
// handed out again, also when its record was deleted since (the copied
// records alone would let the counter fall back to their highest value).
void CarryAutoincCounters(TQdrSQLTarget& target, const TQdrSQLTableRef& from, const TQdrSQLTableRef& to,
                          const std::vector<std::string>& oldFieldNames, const TQdrAdvFieldDefs& newFields,
                          const std::vector<std::string>& sources) {
    const std::vector<int64_t> old = target.AutoincCounters(from);
    TQdrAdvFieldDefs created;
    TQdrAdvIndexDefs createdIndexes;
    target.ReadTableDefs(to, created, createdIndexes);
    std::vector<int64_t> atLeast(size_t(created.Count()), std::numeric_limits<int64_t>::min());
    for (int i = 0; i < newFields.Count(); ++i) {
        if (sources[size_t(i)].empty()) continue;
        int o = FindNameIgnoringCase(oldFieldNames, sources[size_t(i)]);
        int n = created.IndexOf(newFields[i].Name);
        if (o >= 0 && size_t(o) < old.size() && n >= 0) atLeast[size_t(n)] = old[size_t(o)];
    }
    target.RaiseAutoincCounters(to, atLeast);
}

}  // namespace

void RestructureTableByCopy(TQdrSQLTarget& target, const TQdrSQLTableRef& table,
                            const std::vector<std::string>& oldFieldNames, TQdrAdvFieldDefs& newFields,
                            TQdrAdvIndexDefs& newIndexes, const std::vector<std::string>& sources) {
    // The old table is this session's alone from before its first record is
    // read until it is dropped: a record another client stored in between
    // would be missing from the copy and would go with the old table.
    std::unique_ptr<TQdrSQLTableHold> hold = target.HoldExclusively(table);
    TQdrSQLTableRef temporary = table;
    temporary.TableName = FreeTemporaryName(target, table);
    target.CreateTable(temporary, newFields, newIndexes);
    try {
        CopyRecords(target, table, temporary, oldFieldNames, newFields, sources);
        CarryAutoincCounters(target, table, temporary, oldFieldNames, newFields, sources);
        target.DeleteTable(table);
    } catch (...) {
        // While the old table stands (also when it could not be deleted, for
        // example because it is open elsewhere) the copy goes; once the old
        // table is gone the copy holds the records and stays.
        try {
            if (target.TableExists(table)) target.DeleteTable(temporary);
        } catch (...) {
            // The restructure's own error is the one to report.
        }
        throw;
    }
    target.RenameTable(temporary, table.TableName);
}

}  // namespace traxel
