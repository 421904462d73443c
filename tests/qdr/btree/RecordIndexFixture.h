/*
 * Builds record images and index definitions over a two-column table and reads a finished index
 * back as a list of record IDs. A test creates a Table, inserts images through its record manager,
 * fills an index made from the definition, and compares the result of Walk with the order it
 * expects.
 */
#pragma once
// A table (Name VARCHAR(12), Nr INTEGER) with its records in memory pages,
// for the tests of table indexes, and a walk of an index in key order.
#include <cstring>
#include <vector>

#include "platform/ByteIO.h"
#include "qdr/btree/TMemoryPageManager.h"
#include "qdr/btree/TQdrBTreeRecordIndex.h"
#include "qdr/records/TQdrDiskRecordManager.h"

namespace recordindex_test {

constexpr int32_t kSession = 0;

// The record manager is built on the page manager and is therefore declared after it. The layout
// is computed from the finished field list before the page index is created.
struct Table {
    traxel::testing::TMemoryPageManager pm;
    traxel::TQdrFieldDefs defs;
    traxel::TQdrDiskRecordManager rm{pm, 3};
    explicit Table(uint32_t pageSize = 4096) : pm(pageSize) {
        auto& name = static_cast<traxel::TQdrFieldDef&>(defs.CreateAndAdd());
        name.Name = "Name";
        name.SetType(traxel::TQdrColumnType::ctString, 12);
        auto& nr = static_cast<traxel::TQdrFieldDef&>(defs.CreateAndAdd());
        nr.Name = "Nr";
        nr.SetType(traxel::TQdrColumnType::ctInteger, 0);
        defs.ComputeLayout();
        rm.InitLayout(traxel::TQdrRecordLayout(defs));
        rm.CreatePageIndex(kSession);
    }
    traxel::Bytes Image(const char* name, int32_t nr, bool nullName = false) const {
        // Starts zeroed because strncpy writes no terminator for names of 12 or more characters,
        // and a null name leaves its slot untouched.
        traxel::Bytes mem(size_t(rm.Layout().MemoryRecordSize()), 0);
        if (nullName)
            traxel::TQdrRecordLayout::SetNull(mem.data(), 0, true);
        else
            std::strncpy(reinterpret_cast<char*>(mem.data() + defs[0].MemorySlotOffset), name, 12);
        traxel::le::put32(mem.data() + defs[1].MemorySlotOffset, uint32_t(nr));
        return mem;
    }
    traxel::TQdrIndexDef Index(bool caseInsensitive, bool descendingNr, int32_t nameLength) const {
        traxel::TQdrIndexDef def;
        def.Name = "ix";
        def.Columns.push_back({"Name", false, caseInsensitive, nameLength});
        def.Columns.push_back({"Nr", descendingNr, false, 20});
        return def;
    }
};

// An empty index gives an empty list, since First then returns false.
inline std::vector<traxel::TQdrRecordID> Walk(const traxel::TQdrBTreeRecordIndex& ix) {
    std::vector<traxel::TQdrRecordID> out;
    traxel::TQdrKeyPath path;
    for (bool ok = ix.First(kSession, path); ok; ok = ix.Next(kSession, path)) out.push_back(ix.RecordIDAt(kSession, path));
    return out;
}

}  // namespace recordindex_test
