/*
 * Implements the common head of a definition and the list that owns definitions. Loading and
 * copying a list both clear it first and then let the virtual CreateAndAdd append an object of the
 * list's own kind, which fills itself through its own LoadFromStream or Assign. A concrete list
 * therefore has to override CreateAndAdd, and can override the error getters to report its own
 * kind.
 */
#include "qdr/schema/TQdrMetaObjectDef.h"

#include "platform/CodePage.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefStream.h"

namespace traxel {

void TQdrMetaObjectDef::SetName(const std::string& name) { Name = TruncateDefName(name); }

void TQdrMetaObjectDef::Assign(const TQdrMetaObjectDef& source) {
    Name = source.Name;
    ObjectID = source.ObjectID;
    TransientText = source.TransientText;
    TransientNumber = source.TransientNumber;
}

void TQdrMetaObjectDef::LoadFromStream(ByteReader& r) {
    Name = ReadShortString(r);
    ObjectID = r.I32();
}

void TQdrMetaObjectDef::SaveToStream(ByteWriter& w) const {
    WriteShortString(w, Name);
    w.I32(ObjectID);
}

TQdrMetaObjectDef& TQdrMetaObjectDefs::AddOwned(std::unique_ptr<TQdrMetaObjectDef> def) {
    items_.push_back(std::move(def));
    return *items_.back();
}

TQdrMetaObjectDef& TQdrMetaObjectDefs::CreateAndAdd() {
    throw EQdrException(qdrerr::kMethodNotOverridden, {"InternalAddCreated", ClassName()});
}

const qdrerr::TQdrError& TQdrMetaObjectDefs::CountUnreadable() const { return qdrerr::kFieldCountUnreadable; }
const qdrerr::TQdrError& TQdrMetaObjectDefs::CountInvalid() const { return qdrerr::kFieldCountInvalid; }
const qdrerr::TQdrError& TQdrMetaObjectDefs::ItemUnreadable() const { return qdrerr::kFieldDefUnreadable; }

void TQdrMetaObjectDefs::LoadFromStream(ByteReader& r) {
    Clear();
    int32_t n = ReadCount(r, CountUnreadable(), CountInvalid());
    for (int32_t i = 0; i < n; ++i) {
        // The definition joins the list before it is read, so a read that throws leaves it there,
        // partly filled, behind those already loaded.
        TQdrMetaObjectDef& def = CreateAndAdd();
        GuardStreamRead(ItemUnreadable(), [&] { def.LoadFromStream(r); });
    }
}

void TQdrMetaObjectDefs::SaveToStream(ByteWriter& w) const {
    w.I32(Count());
    for (const auto& def : items_) def->SaveToStream(w);
}

void TQdrMetaObjectDefs::Assign(const TQdrMetaObjectDefs& other) {
    // Without this test Clear would empty the source before anything was copied.
    if (&other == this) return;
    Clear();
    for (int i = 0; i < other.Count(); ++i) CreateAndAdd().Assign(other.Item(i));
}

void TQdrMetaObjectDefs::RaiseIndexError(int index) { throw EQdrException(qdrerr::kDefListIndex, {index}); }

void TQdrMetaObjectDefs::Delete(int index) {
    CheckIndex(index);
    items_.erase(items_.begin() + index);
}

void TQdrMetaObjectDefs::Insert(int index, std::unique_ptr<TQdrMetaObjectDef> def) {
    // An index equal to Count is allowed and appends; CheckIndex alone would reject it.
    if (index != Count()) CheckIndex(index);
    items_.insert(items_.begin() + index, std::move(def));
}

void TQdrMetaObjectDefs::Move(int from, int to) {
    CheckIndex(from);
    CheckIndex(to);
    // The target is the final position, counted after the removal: moving 0 to 2 in A B C D leaves
    // B C D, then gives B C A D.
    auto def = std::move(items_[size_t(from)]);
    items_.erase(items_.begin() + from);
    items_.insert(items_.begin() + to, std::move(def));
}

int TQdrMetaObjectDefs::FindByName(const std::string& name) const {
    std::string upper = AnsiUpperCase(name);
    for (size_t i = 0; i < items_.size(); ++i)
        if (AnsiUpperCase(items_[i]->Name) == upper) return int(i);
    return -1;
}

int TQdrMetaObjectDefs::FindByObjectID(int32_t objectID) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->ObjectID == objectID) return int(i);
    return -1;
}

}  // namespace traxel
