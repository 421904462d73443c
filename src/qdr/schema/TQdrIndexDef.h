#pragma once
// Engine index definitions: the columns of one B-tree index, its flags and
// its root page. Temporary indexes (made by cursors) live only in memory.
#include <cstdint>
#include <string>
#include <vector>

#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/TQdrMetaObjectDef.h"

namespace traxel {

struct TQdrIndexColumn {
    std::string Name;
    bool Descending = false;
    bool CaseInsensitive = false;
    // Value bytes of the column that a key holds.
    int32_t MaxIndexedLength = kDefaultMaxIndexedLength;
    bool operator==(const TQdrIndexColumn&) const = default;
};

class TQdrIndexDef : public TQdrMetaObjectDef {
public:
    uint8_t IndexKind = 0;
    bool Unique = false;
    bool Primary = false;
    std::vector<TQdrIndexColumn> Columns;
    int32_t RootPage = -1;  // -1 while the index is not built
    bool Temporary = false;
    // Bookkeeping of temporary indexes: owning session, and the record
    // manager's change counter at creation plus a second counter.
    int32_t TemporarySession = -1;
    int64_t CreationChangeCounter = 0;
    int64_t TemporaryUseCount = 0;

    void Assign(const TQdrMetaObjectDef& source) override;
    void LoadFromStream(ByteReader& r) override;
    void SaveToStream(ByteWriter& w) const override;
    std::unique_ptr<TQdrMetaObjectDef> NewOfSameKind() const override { return std::make_unique<TQdrIndexDef>(); }
    std::string ClassName() const override { return "TQdrIndexDef"; }
};

class TQdrIndexDefs : public TQdrDefList<TQdrIndexDef> {
public:
    TQdrMetaObjectDef& CreateAndAdd() override { return AddOwned(std::make_unique<TQdrIndexDef>()); }
    virtual TQdrIndexDef& Get(int index) const { return (*this)[index]; }
    // Replaces (and frees) the definition at index.
    virtual void Put(int index, std::unique_ptr<TQdrIndexDef> def);
    // Only persistent definitions are written; the count counts those alone.
    void SaveToStream(ByteWriter& w) const override;
    std::string ClassName() const override { return "TQdrIndexDefs"; }

protected:
    const qdrerr::TQdrError& CountUnreadable() const override;
    const qdrerr::TQdrError& CountInvalid() const override;
    const qdrerr::TQdrError& ItemUnreadable() const override;
};

}  // namespace traxel
