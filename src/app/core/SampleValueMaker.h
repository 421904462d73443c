#pragma once
// Values for the sample databases: plausible German business data chosen by
// column name and type, reproducible from a seed. Key columns get values
// unique per row, NOT NULL columns always get a value; other columns are
// sometimes left empty so the conversion meets nulls.
#include <cstdint>
#include <random>
#include <string>

#include "platform/Variant.h"

namespace traxel {

class SampleValueMaker {
public:
    SampleValueMaker(uint32_t seed, std::string product, std::string table);
    // row counts from 0; type is the target column type (VARCHAR, INTEGER,
    // AUTOINC, FLOAT, LOGICAL, DATE, DATETIME, MEMO, FORMATTEDMEMO, BLOB,
    // GRAPHIC); size the VARCHAR length.
    Variant Make(const std::string& column, const std::string& type, int size, bool notNull, int row);

    // A small, valid Windows bitmap (the pictures of the BLOB columns).
    static Bytes SmallBitmap(uint8_t red, uint8_t green, uint8_t blue);

private:
    bool Chance(int percent) { return int(rng_() % 100) < percent; }
    int Pick(int n) { return int(rng_() % uint32_t(n)); }
    std::string Text(const std::string& column, int row);
    bool IsKey(const std::string& column) const;

    std::mt19937 rng_;
    std::string product_;
    std::string table_;
};

}  // namespace traxel
