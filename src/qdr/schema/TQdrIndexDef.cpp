/*
 * Copies and streams index definitions and replaces entries in their owning list. An index
 * definition puts its flags, root page and column records after the head its base class writes,
 * and loading must read them in exactly the order saving wrote them. The list leaves temporary
 * indexes out of its stream, so a reloaded list can be shorter and positions can shift.
 */
#include "qdr/schema/TQdrIndexDef.h"

#include "qdr/schema/QdrDefStream.h"

namespace traxel {

void TQdrIndexDef::Assign(const TQdrMetaObjectDef& source) {
    TQdrMetaObjectDef::Assign(source);
    const auto* d = dynamic_cast<const TQdrIndexDef*>(&source);
    // A source of another kind hands over just the base attributes; the index members keep their
    // values.
    if (!d) return;
    IndexKind = d->IndexKind;
    Unique = d->Unique;
    Primary = d->Primary;
    Columns = d->Columns;
    RootPage = d->RootPage;
    Temporary = d->Temporary;
    TemporarySession = d->TemporarySession;
    CreationChangeCounter = d->CreationChangeCounter;
    TemporaryUseCount = d->TemporaryUseCount;
}

void TQdrIndexDef::SaveToStream(ByteWriter& w) const {
    TQdrMetaObjectDef::SaveToStream(w);
    w.U8(IndexKind);
    w.U8(Unique ? 1 : 0);
    w.U8(Primary ? 1 : 0);
    w.I32(int32_t(Columns.size()));
    w.I32(RootPage);
    for (const TQdrIndexColumn& c : Columns) {
        WriteShortString(w, c.Name);
        w.U8(c.Descending ? 1 : 0);
        w.U8(c.CaseInsensitive ? 1 : 0);
        w.I32(c.MaxIndexedLength);
    }
}

void TQdrIndexDef::LoadFromStream(ByteReader& r) {
    TQdrMetaObjectDef::LoadFromStream(r);
    IndexKind = r.U8();
    Unique = r.U8() != 0;
    Primary = r.U8() != 0;
    // The column count stands before the root page and the columns after it, so these two reads
    // cannot be swapped.
    int32_t n = ReadCount(r, qdrerr::kIndexDefUnreadable, qdrerr::kIndexColumnCountInvalid);
    RootPage = r.I32();
    Columns.clear();
    for (int32_t i = 0; i < n; ++i) {
        TQdrIndexColumn c;
        c.Name = ReadShortString(r);
        c.Descending = r.U8() != 0;
        c.CaseInsensitive = r.U8() != 0;
        c.MaxIndexedLength = r.I32();
        Columns.push_back(std::move(c));
    }
    Temporary = false;
}

void TQdrIndexDefs::Put(int index, std::unique_ptr<TQdrIndexDef> def) {
    CheckIndex(index);
    items_[size_t(index)] = std::move(def);
}

void TQdrIndexDefs::SaveToStream(ByteWriter& w) const {
    // The count precedes the items, so a first pass is needed: three definitions with one
    // temporary write 2.
    int32_t persistent = 0;
    for (int i = 0; i < Count(); ++i)
        if (!Get(i).Temporary) ++persistent;
    w.I32(persistent);
    for (int i = 0; i < Count(); ++i)
        if (!Get(i).Temporary) Get(i).SaveToStream(w);
}

const qdrerr::TQdrError& TQdrIndexDefs::CountUnreadable() const { return qdrerr::kIndexCountUnreadable; }
const qdrerr::TQdrError& TQdrIndexDefs::CountInvalid() const { return qdrerr::kIndexCountInvalid; }
const qdrerr::TQdrError& TQdrIndexDefs::ItemUnreadable() const { return qdrerr::kIndexDefUnreadable; }

}  // namespace traxel
