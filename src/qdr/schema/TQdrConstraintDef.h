#pragma once
// Constraint definitions of a table: primary key, unique, NOT NULL and
// check (minimum / maximum). Each carries three (name, object identifier)
// pairs: the first is reserved (empty, 0), the second names the table, the
// third the constrained object (the field for NOT NULL and check, the index
// for primary key and unique).
#include <cstdint>
#include <string>
#include <vector>

#include "qdr/schema/TQdrMetaObjectDef.h"
#include "qdr/schema/TQdrVariant.h"

namespace traxel {

enum class TQdrConstraintKind : uint8_t { ckPrimary = 0, ckUnique = 2, ckNotNull = 3, ckCheck = 4 };

// True for the kinds the engine supports (0, 2, 3, 4).
bool IsSupportedConstraintKind(uint8_t kind);

class TQdrConstraintDef : public TQdrMetaObjectDef {
public:
    virtual TQdrConstraintKind Kind() const = 0;

    std::string FirstName;
    int32_t FirstObjectID = 0;
    std::string TableName;
    int32_t TableObjectID = 0;
    std::string TargetName;
    int32_t TargetObjectID = 0;

    void Assign(const TQdrMetaObjectDef& source) override;

protected:
    // The three numbers, then the three strings, each string preceded by its
    // length + 1 in a field of the given width (1 or 4 bytes).
    void SavePairs(ByteWriter& w, int prefixWidth) const;
    void LoadPairs(ByteReader& r, int prefixWidth);
};

class TQdrConstraintDefNotNull : public TQdrConstraintDef {
public:
    TQdrConstraintKind Kind() const override { return TQdrConstraintKind::ckNotNull; }
    void LoadFromStream(ByteReader& r) override;
    void SaveToStream(ByteWriter& w) const override;
    std::unique_ptr<TQdrMetaObjectDef> NewOfSameKind() const override {
        return std::make_unique<TQdrConstraintDefNotNull>();
    }
    std::string ClassName() const override { return "TQdrConstraintDefNotNull"; }
};

class TQdrConstraintDefCheck : public TQdrConstraintDef {
public:
    TQdrConstraintKind Kind() const override { return TQdrConstraintKind::ckCheck; }
    TQdrVariant MinValue;  // null: no lower bound
    TQdrVariant MaxValue;  // null: no upper bound

    void Assign(const TQdrMetaObjectDef& source) override;
    void LoadFromStream(ByteReader& r) override;
    void SaveToStream(ByteWriter& w) const override;
    std::unique_ptr<TQdrMetaObjectDef> NewOfSameKind() const override {
        return std::make_unique<TQdrConstraintDefCheck>();
    }
    std::string ClassName() const override { return "TQdrConstraintDefCheck"; }
};

struct TQdrConstraintColumn {
    std::string Name;
    int32_t FieldObjectID = 0;
    bool operator==(const TQdrConstraintColumn&) const = default;
};

class TQdrConstraintDefUnique : public TQdrConstraintDef {
public:
    TQdrConstraintKind Kind() const override { return TQdrConstraintKind::ckUnique; }
    std::vector<TQdrConstraintColumn> Columns;

    void Assign(const TQdrMetaObjectDef& source) override;
    void LoadFromStream(ByteReader& r) override;
    void SaveToStream(ByteWriter& w) const override;
    std::unique_ptr<TQdrMetaObjectDef> NewOfSameKind() const override {
        return std::make_unique<TQdrConstraintDefUnique>();
    }
    std::string ClassName() const override { return "TQdrConstraintDefUnique"; }
};

class TQdrConstraintDefPrimary : public TQdrConstraintDefUnique {
public:
    TQdrConstraintKind Kind() const override { return TQdrConstraintKind::ckPrimary; }
    std::unique_ptr<TQdrMetaObjectDef> NewOfSameKind() const override {
        return std::make_unique<TQdrConstraintDefPrimary>();
    }
    std::string ClassName() const override { return "TQdrConstraintDefPrimary"; }
};

// Name of a primary or unique constraint: "C_PK" or "C_Unique", then "$" and
// each column name in order (C_PK$Nr$Datum).
std::string ConstraintNameFor(bool primary, const std::vector<std::string>& columns);

class TQdrConstraintDefs : public TQdrDefList<TQdrConstraintDef> {
public:
    // A new, empty constraint of the given kind; native error 30035 for an
    // unsupported kind.
    static std::unique_ptr<TQdrConstraintDef> CreateOfKind(uint8_t kind,
                                                           const qdrerr::TQdrError& unsupported = qdrerr::kConstraintKindUnknown);

    // Copies each definition into a new object of its own kind.
    void Assign(const TQdrMetaObjectDefs& other) override;
    // int32 count, then per constraint its uint8 kind and its definition; an
    // unknown kind raises native error 30316.
    void LoadFromStream(ByteReader& r) override;
    void SaveToStream(ByteWriter& w) const override;
    std::string ClassName() const override { return "TQdrConstraintDefs"; }
};

}  // namespace traxel
