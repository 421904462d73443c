#pragma once
// Compares two keys of one index in place: the key parts in order (a
// descending part reverses its result), then the record numbers. Keeps the
// no-duplicates observation: two keys with different record numbers whose
// parts are all equal.
#include <cstdint>
#include <vector>

#include "tsr/index/TTsrIndexDescription.h"
#include "tsr/index/TTsrKeyCollation.h"

namespace traxel {

class TTsrKeyComparer {
public:
    TTsrKeyComparer() = default;
    // The table gives each part's indicator byte (a column with a
    // null-indicator byte) and the level its value encodings. Parts that
    // would reach past keySize are left out of the comparison, so a damaged
    // description can never make a comparison read outside a key.
    TTsrKeyComparer(const TTsrIndexDescription& d, const TTsrTableHeader& table, int keySize,
                    const TTsrKeyCollation* collation = nullptr);

    // < 0, 0, > 0. Sets SawDuplicate when the parts are equal but the
    // record numbers differ.
    int Compare(const uint8_t* a, const uint8_t* b) const;
    // Only the key parts (record numbers ignored).
    int CompareParts(const uint8_t* a, const uint8_t* b) const;

    mutable bool SawDuplicate = false;

private:
    struct Part {
        int Offset = 0;  // in the key
        int Size = 0;
        uint8_t Type = 0;
        bool Descending = false;
        bool Indicator = false;  // the last byte is a null indicator
    };
    int ComparePart(const Part& p, const uint8_t* a, const uint8_t* b) const;
    int CompareValues(const Part& p, const uint8_t* a, const uint8_t* b, int valueSize) const;

    std::vector<Part> parts_;
    int level_ = 5;
    const TTsrKeyCollation* collation_ = nullptr;
};

}  // namespace traxel
