#pragma once
// Engine field definitions: type, size, slot layout of the record images,
// default value, BLOB compression settings and auto-increment settings.
#include <cstdint>
#include <limits>
#include <memory>

#include "qdr/schema/TQdrDefaultExpression.h"
#include "qdr/schema/TQdrMetaObjectDef.h"
#include "qdr/schema/QdrTypes.h"
#include "qdr/schema/TQdrVariant.h"

namespace traxel {

constexpr int32_t kDefaultBlobBlockSize = 102400;
constexpr int32_t kDefaultMaxIndexedLength = 20;

// BLOB compression algorithms of a field.
enum class TQdrBlobCompression : uint8_t { None = 0, Zlib = 1, Bzip = 2, Ppm = 3 };

class TQdrFieldDef : public TQdrMetaObjectDef {
public:
    TQdrFieldDef() = default;

    TQdrStorageType StorageType = TQdrStorageType::stNone;
    TQdrColumnType ColumnType = TQdrColumnType::ctUnknown;
    int32_t Size = 0;
    int32_t DiskSlotSize = 0;
    int32_t MemorySlotSize = 0;
    int32_t DiskSlotOffset = 0;
    int32_t MemorySlotOffset = 0;
    TQdrVariant DefaultValue;
    // Present only when the default is an expression.
    std::shared_ptr<const TQdrDefaultExpression> DefaultExpression;
    uint8_t BlobCompressionAlgorithm = 0;
    uint8_t BlobCompressionMode = 0;
    int32_t BlobBlockSize = kDefaultBlobBlockSize;
    int64_t AutoincIncrement = 1;
    int64_t AutoincInitialValue = 0;
    int64_t AutoincMinValue = 0;
    int64_t AutoincMaxValue = std::numeric_limits<int64_t>::max();
    bool AutoincCycled = false;

    // Stores the column type, derives the storage type (native error 30007
    // when there is none), stores the size and recomputes both slot sizes.
    void SetType(TQdrColumnType columnType, int32_t size);
    // Drops any old default expression and parses the default again.
    void RebuildDefaultExpression();

    void Assign(const TQdrMetaObjectDef& source) override;
    void LoadFromStream(ByteReader& r) override;
    void SaveToStream(ByteWriter& w) const override;
    std::unique_ptr<TQdrMetaObjectDef> NewOfSameKind() const override { return std::make_unique<TQdrFieldDef>(); }
    std::string ClassName() const override { return "TQdrFieldDef"; }

private:
    void ComputeSlotSizes();
};

class TQdrFieldDefs : public TQdrDefList<TQdrFieldDef> {
public:
    TQdrMetaObjectDef& CreateAndAdd() override { return AddOwned(std::make_unique<TQdrFieldDef>()); }
    // Copies the other list; a source holding one name twice (letter case
    // ignored) raises native error 10424 and leaves this list unchanged.
    void Assign(const TQdrMetaObjectDefs& other) override;
    void LoadFromStream(ByteReader& r) override;
    std::string ClassName() const override { return "TQdrFieldDefs"; }

    // Null-flag bytes at the start of a record: ceil(n / 8).
    int32_t NullBytes() const { return (Count() + 7) / 8; }
    // Slot offsets after the null bytes, in field order.
    virtual void ComputeLayout();
    int32_t DiskRecordSize() const;
    int32_t MemoryRecordSize() const;
};

}  // namespace traxel
