#pragma once
// An index over one integer column with a null indicator, in a folder of its
// own: key = record number, value, indicator (9 bytes). The B-tree tests
// build their trees on it.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/ByteIO.h"
#include "support/TempDir.h"
#include "tsr/fs/TfsOSFileSystem.h"
#include "tsr/index/TTsrBTree.h"
#include "tsr/index/TTsrIndexDescription.h"
#include "tsr/index/TTsrKeyComparer.h"

namespace traxel::tsr_index_test {

// The column, key description and comparer of such an index, for tests
// that keep the index files elsewhere.
struct IntegerKeyLayout {
    static constexpr int kKeySize = 9;
    explicit IntegerKeyLayout(int level) : Level(level) {
        Table.TableLevel = level;
        TColumnDefinition c;
        c.Name = "Nr";
        c.TypeCode = tsrcode::Integer;
        c.SlotSize = 5;
        c.Flags = tsrflag::NullIndicator | tsrflag::NullAllowed;
        Table.Columns.push_back(c);
        Table.RecordSize = 5;
        Desc.Parts = {TTsrKeyPart{1, 5, tsrcode::Integer}};
        Desc.KeySize = kKeySize;
        Comparer = TTsrKeyComparer(Desc, Table, kKeySize);
    }
    static std::vector<uint8_t> Key(int32_t rec, int32_t value) {
        std::vector<uint8_t> k(kKeySize);
        le::put32(k.data(), uint32_t(rec));
        le::put32(k.data() + 4, uint32_t(value));
        k[8] = 1;
        return k;
    }
    // value, record number
    static std::pair<int32_t, int32_t> Decode(const std::vector<uint8_t>& k) {
        return {le::getI32(k.data() + 4), le::getI32(k.data())};
    }

    int Level;
    TTsrTableHeader Table;
    TTsrIndexDescription Desc;
    TTsrKeyComparer Comparer;
};

// The layout with its own folder and file system, for the B-tree tests.
struct IntegerKeyIndex : IntegerKeyLayout {
    explicit IntegerKeyIndex(int level) : IntegerKeyLayout(level), Fs(Dir.Path()) {}
    std::unique_ptr<TTsrBTree> NewTree() {
        auto t = std::make_unique<TTsrBTree>(&Fs);
        t->SetComparer(&Comparer);
        return t;
    }

    TempDir Dir;
    TfsOSFileSystem Fs;
};

}  // namespace traxel::tsr_index_test
