/*
 * Converts table constraints to and from the binary definition stream and copies them between
 * lists. A list writes its count, then a kind byte and the definition for each constraint; on
 * loading, that byte picks the class to create, and the new object reads its own fields. The
 * common part and three identifier and name pairs come first, after which check adds its bounds
 * and unique its columns. Save and load must mirror each other exactly, since the fields carry no
 * tags.
 */
#include "qdr/schema/TQdrConstraintDef.h"

#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefStream.h"

namespace traxel {

// Code 1 is a gap in the numbering and is refused. The accepted set must match the cases in
// CreateOfKind.
bool IsSupportedConstraintKind(uint8_t kind) { return kind == 0 || (kind >= 2 && kind <= 4); }

void TQdrConstraintDef::Assign(const TQdrMetaObjectDef& source) {
    TQdrMetaObjectDef::Assign(source);
    const auto* c = dynamic_cast<const TQdrConstraintDef*>(&source);
    // A source that is not a constraint still passes on its common part; the pairs here then keep
    // their old values.
    if (!c) return;
    FirstName = c->FirstName;
    FirstObjectID = c->FirstObjectID;
    TableName = c->TableName;
    TableObjectID = c->TableObjectID;
    TargetName = c->TargetName;
    TargetObjectID = c->TargetObjectID;
}

void TQdrConstraintDef::SavePairs(ByteWriter& w, int prefixWidth) const {
    w.I32(FirstObjectID);
    w.I32(TableObjectID);
    w.I32(TargetObjectID);
    for (const std::string* s : {&FirstName, &TableName, &TargetName}) {
        // The name Nr gives prefix 3, its length 2 plus one.
        uint32_t prefix = uint32_t(ShortStringLength(*s) + 1);
        if (prefixWidth == 1)
            w.U8(uint8_t(prefix));
        else
            w.U32(prefix);
        WriteShortString(w, *s);
    }
}

// The width must equal the one given to SavePairs, 1 for NOT NULL and check, 4 for unique and
// primary key, or later reads start at the wrong byte.
void TQdrConstraintDef::LoadPairs(ByteReader& r, int prefixWidth) {
    FirstObjectID = r.I32();
    TableObjectID = r.I32();
    TargetObjectID = r.I32();
    for (std::string* s : {&FirstName, &TableName, &TargetName}) {
        // The length prefix repeats what the short string says; the short
        // string is what counts.
        r.Skip(size_t(prefixWidth));
        *s = ReadShortString(r);
    }
}

void TQdrConstraintDefNotNull::SaveToStream(ByteWriter& w) const {
    TQdrMetaObjectDef::SaveToStream(w);
    SavePairs(w, 1);
}

void TQdrConstraintDefNotNull::LoadFromStream(ByteReader& r) {
    TQdrMetaObjectDef::LoadFromStream(r);
    LoadPairs(r, 1);
}

void TQdrConstraintDefCheck::Assign(const TQdrMetaObjectDef& source) {
    TQdrConstraintDef::Assign(source);
    if (const auto* c = dynamic_cast<const TQdrConstraintDefCheck*>(&source)) {
        MinValue = c->MinValue;
        MaxValue = c->MaxValue;
    }
}

void TQdrConstraintDefCheck::SaveToStream(ByteWriter& w) const {
    TQdrMetaObjectDef::SaveToStream(w);
    SavePairs(w, 1);
    MinValue.SaveToStream(w);
    MaxValue.SaveToStream(w);
}

void TQdrConstraintDefCheck::LoadFromStream(ByteReader& r) {
    TQdrMetaObjectDef::LoadFromStream(r);
    LoadPairs(r, 1);
    MinValue.LoadFromStream(r);
    MaxValue.LoadFromStream(r);
}

// The primary key class inherits this method and the stream methods below, so its definition has
// the same stored form as a unique constraint.
void TQdrConstraintDefUnique::Assign(const TQdrMetaObjectDef& source) {
    TQdrConstraintDef::Assign(source);
    if (const auto* c = dynamic_cast<const TQdrConstraintDefUnique*>(&source)) Columns = c->Columns;
}

void TQdrConstraintDefUnique::SaveToStream(ByteWriter& w) const {
    TQdrMetaObjectDef::SaveToStream(w);
    SavePairs(w, 4);
    w.I32(int32_t(Columns.size()));
    for (const TQdrConstraintColumn& c : Columns) {
        w.I32(c.FieldObjectID);
        w.U32(uint32_t(ShortStringLength(c.Name) + 1));
        WriteShortString(w, c.Name);
    }
}

void TQdrConstraintDefUnique::LoadFromStream(ByteReader& r) {
    TQdrMetaObjectDef::LoadFromStream(r);
    LoadPairs(r, 4);
    int32_t n = ReadCount(r, qdrerr::kConstraintDefUnreadable, qdrerr::kConstraintColumnCountInvalid);
    Columns.clear();
    for (int32_t i = 0; i < n; ++i) {
        TQdrConstraintColumn c;
        c.FieldObjectID = r.I32();
        r.Skip(4);
        c.Name = ReadShortString(r);
        Columns.push_back(std::move(c));
    }
}

// Without columns the result is the bare C_PK or C_Unique; a unique constraint on Nr and Datum
// gets C_Unique$Nr$Datum.
std::string ConstraintNameFor(bool primary, const std::vector<std::string>& columns) {
    std::string name = primary ? "C_PK" : "C_Unique";
    for (const std::string& c : columns) name += "$" + c;
    return name;
}

std::unique_ptr<TQdrConstraintDef> TQdrConstraintDefs::CreateOfKind(uint8_t kind, const qdrerr::TQdrError& unsupported) {
    switch (kind) {
        case 0: return std::make_unique<TQdrConstraintDefPrimary>();
        case 2: return std::make_unique<TQdrConstraintDefUnique>();
        case 3: return std::make_unique<TQdrConstraintDefNotNull>();
        case 4: return std::make_unique<TQdrConstraintDefCheck>();
        default: throw EQdrException(unsupported);
    }
}

void TQdrConstraintDefs::Assign(const TQdrMetaObjectDefs& other) {
    if (&other == this) return;
    // Copies are gathered in a local list and moved in at the end, so an item that raises an error
    // leaves the present items intact.
    std::vector<std::unique_ptr<TQdrMetaObjectDef>> copies;
    for (int i = 0; i < other.Count(); ++i) {
        const TQdrMetaObjectDef& src = other.Item(i);
        const auto* c = dynamic_cast<const TQdrConstraintDef*>(&src);
        if (!c) throw EQdrException(qdrerr::kConstraintKindUnknown);
        auto copy = CreateOfKind(uint8_t(c->Kind()));
        copy->Assign(*c);
        copies.push_back(std::move(copy));
    }
    items_ = std::move(copies);
}

void TQdrConstraintDefs::LoadFromStream(ByteReader& r) {
    // Old items go first, so a load that fails part way leaves the constraints read up to then. A
    // definition joins the list after it has been read completely.
    Clear();
    int32_t n = ReadCount(r, qdrerr::kConstraintCountUnreadable, qdrerr::kConstraintCountInvalid);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t kind = GuardStreamRead(qdrerr::kConstraintTypeUnreadable, [&] { return r.U8(); });
        // Tested before CreateOfKind so that the error carries the offending code.
        if (!IsSupportedConstraintKind(kind))
            throw EQdrException(qdrerr::kUnknownConstraintType, {int(kind)});
        auto def = CreateOfKind(kind);
        GuardStreamRead(qdrerr::kConstraintDefUnreadable, [&] { def->LoadFromStream(r); });
        AddOwned(std::move(def));
    }
}

void TQdrConstraintDefs::SaveToStream(ByteWriter& w) const {
    w.I32(Count());
    for (int i = 0; i < Count(); ++i) {
        w.U8(uint8_t((*this)[i].Kind()));
        (*this)[i].SaveToStream(w);
    }
}

}  // namespace traxel
