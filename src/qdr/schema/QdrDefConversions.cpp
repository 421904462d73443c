/*
 * Translates table structure between the dataset framework's descriptions, the public definitions
 * and the engine's field, index and constraint definitions. Toward the engine, public indexes are
 * built first by IndexDefFromFieldLists, because EngineDefsFromAdv derives the key constraints
 * from the finished indexes. Required flags and value bounds sit on a public field but become
 * separate constraints in the engine; reading back folds them into the fields again through each
 * constraint's target object identifier. Output lists are cleared before they are filled, so an
 * exception midway can leave the caller with a partial result.
 */
#include "qdr/schema/QdrDefConversions.h"

#include "platform/Number.h"
#include "platform/TextTrim.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefStream.h"

namespace traxel {

namespace {

// Splits at ";" keeping empty entries (positions matter for the lengths).
std::vector<std::string> SplitKeepingEmpty(const std::string& list) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The text after the last separator is pushed before the loop ends, so "10;;30" gives three
    // entries and an empty list gives one empty entry, never none.
    while (true) {
        size_t end = list.find(';', start);
        parts.push_back(TrimSpaceTab(list.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

// A missing, empty, non-numeric or out-of-range entry falls back to the default length. Zero and
// negative numbers pass through here; SettleMaxIndexedLengths replaces them later.
int32_t MaxIndexedLengthAt(const std::vector<std::string>& lengths, size_t i) {
    int64_t v;
    if (i < lengths.size() && !lengths[i].empty() && TryStrToInt64(lengths[i], v) && v >= INT32_MIN && v <= INT32_MAX)
        return int32_t(v);
    return kDefaultMaxIndexedLength;
}

// Empty texts become null of the storage type; anything else (unless it is
// an expression default) is converted to the storage type.
void PrepareValue(TQdrVariant& v, TQdrStorageType storage, bool mayBeExpression) {
    // Tested before the expression check, so an empty default becomes a typed null too.
    if (!v.IsNull() && v.AsText().empty()) {
        v.SetNull(storage);
        return;
    }
    if (mayBeExpression && IsDefaultExpression(v)) return;
    v.ConvertTo(storage);
}

bool AdvFieldIsSizedNonGuid(const TQdrAdvFieldDefs& fields, const std::string& name) {
    int i = fields.IndexOf(name);
    if (i < 0) return false;
    TQdrColumnType t = fields[i].ColumnType;
    return IsSizedColumnType(t) && t != TQdrColumnType::ctGuid;
}

// Writes the per-column flags out explicitly: an index on "A;B" that was descending only through
// its option ends up with DescFields "A;B". Every column also gets a length entry, which keeps the
// lengths aligned with Fields when the lists are parsed again.
void RewriteListsFrom(TQdrAdvIndexDef& def, const TQdrIndexDef& built) {
    std::vector<std::string> fields, desc, caseIns, lengths;
    for (const TQdrIndexColumn& c : built.Columns) {
        fields.push_back(c.Name);
        if (c.Descending) desc.push_back(c.Name);
        if (c.CaseInsensitive) caseIns.push_back(c.Name);
        lengths.push_back(std::to_string(c.MaxIndexedLength));
    }
    def.Fields = JoinFieldList(fields);
    def.DescFields = JoinFieldList(desc);
    def.CaseInsFields = JoinFieldList(caseIns);
    def.MaxIndexedLengths = JoinFieldList(lengths);
    def.Options.Unique = built.Unique;
    def.Options.Primary = built.Primary;
    def.Temporary = built.Temporary;
}

}  // namespace

// Empty entries are dropped here, so "A, B;;C" gives A, B and C.
std::vector<std::string> SplitFieldList(const std::string& list) {
    std::string text = list;
    for (char& c : text)
        if (c == ',') c = ';';
    std::vector<std::string> names;
    for (std::string& part : SplitKeepingEmpty(text))
        if (!part.empty()) names.push_back(std::move(part));
    return names;
}

std::string JoinFieldList(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ";" : "") + names[i];
    return out;
}

std::vector<std::string> FieldNamesOf(const TQdrAdvFieldDefs& defs) {
    std::vector<std::string> names;
    for (const TQdrAdvFieldDef& f : defs) names.push_back(f.Name);
    return names;
}

// Changes the caller's list as well as the output, since the GUID size is written into fieldDefs
// itself. A field type without a row in the type table raises from ColumnTypeOfFieldType.
// Defaults, bounds, autoincrement and BLOB settings keep the initial values of TQdrAdvFieldDef.
void AdvFieldDefsFromDataSet(TQdrDataSetFieldDefs& fieldDefs, TQdrAdvFieldDefs& out) {
    for (TQdrDataSetFieldDef& f : fieldDefs)
        if (f.DataType == TFieldType::ftGuid) f.Size = kGuidSize;
    out.Clear();
    for (const TQdrDataSetFieldDef& f : fieldDefs) {
        TQdrAdvFieldDef& d = out.Add();
        d.Name = f.Name;
        d.ColumnType = ColumnTypeOfFieldType(f.DataType);
        d.Size = f.Size;
        d.Required = f.Required;
    }
}

// Loses detail: several column types share one framework type. A ctShortInt column goes out as
// ftSmallint, which AdvFieldDefsFromDataSet would turn into ctSmallInt.
void DataSetFieldDefsFromAdv(const TQdrAdvFieldDefs& defs, TQdrDataSetFieldDefs& out) {
    out.clear();
    for (const TQdrAdvFieldDef& d : defs) out.push_back({d.Name, FieldTypeOfColumnType(d.ColumnType), d.Size, d.Required});
}

// The framework form has no indexed lengths or temporary flag, so these stay empty and false, and
// IndexDefFromFieldLists then uses the default length for every column.
void AdvIndexDefsFromDataSet(const TQdrDataSetIndexDefs& indexDefs, TQdrAdvIndexDefs& out) {
    out.Clear();
    for (const TQdrDataSetIndexDef& i : indexDefs) {
        TQdrAdvIndexDef& d = out.Add();
        d.Name = i.Name;
        d.Fields = i.Fields;
        d.DescFields = i.DescFields;
        d.CaseInsFields = i.CaseInsFields;
        d.Options = i.Options;
    }
}

void DataSetIndexDefsFromAdv(const TQdrAdvIndexDefs& defs, TQdrDataSetIndexDefs& out) {
    out.clear();
    for (const TQdrAdvIndexDef& d : defs) out.push_back({d.Name, d.Fields, d.DescFields, d.CaseInsFields, d.Options});
}

std::unique_ptr<TQdrIndexDef> IndexDefFromFieldLists(const TQdrAdvIndexDef& def,
                                                     const std::vector<std::string>& fieldNames) {
    if (def.Name.empty()) throw EQdrException(qdrerr::kIndexDefInvalidName, {def.Name});
    std::vector<std::string> fields = SplitFieldList(def.Fields);
    if (fields.empty()) throw EQdrException(qdrerr::kIndexDefNoFields, {def.Fields});
    auto index = std::make_unique<TQdrIndexDef>();
    index->SetName(def.Name);
    index->IndexKind = 0;
    index->Unique = def.Options.Unique;
    index->Primary = def.Options.Primary;
    index->Temporary = def.Temporary;
    std::vector<std::string> desc = SplitFieldList(def.DescFields);
    std::vector<std::string> caseIns = SplitFieldList(def.CaseInsFields);
    std::string lengthsText = def.MaxIndexedLengths;
    for (char& c : lengthsText)
        if (c == ',') c = ';';
    std::vector<std::string> lengths = SplitKeepingEmpty(lengthsText);
    for (size_t i = 0; i < fields.size(); ++i) {
        if (FindNameIgnoringCase(fieldNames, fields[i]) < 0)
            throw EQdrException(qdrerr::kIndexDefFieldMissing, {fields[i]});
        TQdrIndexColumn c;
        c.Name = fields[i];
        // A non-empty list overrides the option for the whole index. With Fields "A;B", DescFields
        // "b" and the Descending option set, only B is descending; with DescFields empty, both
        // are. Case-insensitivity follows the same rule.
        c.Descending = desc.empty() ? def.Options.Descending : FindNameIgnoringCase(desc, fields[i]) >= 0;
        c.CaseInsensitive =
            caseIns.empty() ? def.Options.CaseInsensitive : FindNameIgnoringCase(caseIns, fields[i]) >= 0;
        c.MaxIndexedLength = MaxIndexedLengthAt(lengths, i);
        index->Columns.push_back(std::move(c));
    }
    return index;
}

// The first definition that IndexDefFromFieldLists refuses ends the loop, leaving the indexes
// built before it in out.
void IndexDefsFromAdv(const TQdrAdvIndexDefs& defs, const std::vector<std::string>& fieldNames,
                      TQdrIndexDefs& out) {
    out.Clear();
    for (const TQdrAdvIndexDef& d : defs) out.AddOwned(IndexDefFromFieldLists(d, fieldNames));
}

std::unique_ptr<TQdrConstraintDefUnique> KeyConstraintOfIndex(const TQdrIndexDef& index) {
    if (!index.Primary && !index.Unique) return nullptr;
    std::unique_ptr<TQdrConstraintDefUnique> c;
    // Primary wins when an index is marked both primary and unique, so one index never yields two
    // key constraints.
    if (index.Primary)
        c = std::make_unique<TQdrConstraintDefPrimary>();
    else
        c = std::make_unique<TQdrConstraintDefUnique>();
    std::vector<std::string> names;
    for (const TQdrIndexColumn& col : index.Columns) {
        names.push_back(col.Name);
        c->Columns.push_back({col.Name, 0});
    }
    c->SetName(ConstraintNameFor(index.Primary, names));
    c->TargetName = index.Name;
    c->TargetObjectID = index.ObjectID;
    return c;
}

// Constraints come out in a fixed order: for each field its NOT NULL and then its check, and after
// all fields the key constraints of the indexes. Identifiers are not assigned yet, so field
// constraints point at their field by name.
void EngineDefsFromAdv(const TQdrAdvFieldDefs& fields, const TQdrIndexDefs& indexes, bool temporaryTable,
                       TQdrFieldDefs& fieldDefs, TQdrConstraintDefs& constraintDefs) {
    fieldDefs.Clear();
    constraintDefs.Clear();
    for (const TQdrAdvFieldDef& a : fields) {
        TQdrFieldDef& f = fieldDefs.Add();
        f.SetName(a.Name);
        f.SetType(a.ColumnType, a.Size);
        f.BlobCompressionAlgorithm = a.BlobCompressionAlgorithm;
        f.BlobCompressionMode = a.BlobCompressionMode;
        f.BlobBlockSize = a.BlobBlockSize > 0 ? a.BlobBlockSize : kDefaultBlobBlockSize;
        f.AutoincIncrement = a.AutoincIncrement;
        f.AutoincInitialValue = a.AutoincInitialValue;
        f.AutoincMinValue = a.AutoincMinValue;
        f.AutoincMaxValue = a.AutoincMaxValue;
        f.AutoincCycled = a.AutoincCycled;
        f.DefaultValue = a.DefaultValue;
        // Skips only the field constraints; a temporary table still gets the primary and unique
        // constraints added after the loop.
        if (temporaryTable) continue;
        if (a.Required) {
            auto c = std::make_unique<TQdrConstraintDefNotNull>();
            c->ObjectID = 0;
            c->TargetName = f.Name;
            constraintDefs.AddOwned(std::move(c));
        }
        // One bound is enough for a check constraint; the other is stored as null.
        if (!a.MinValue.IsNull() || !a.MaxValue.IsNull()) {
            auto c = std::make_unique<TQdrConstraintDefCheck>();
            c->ObjectID = 0;
            c->TargetName = f.Name;
            c->MinValue = a.MinValue;
            c->MaxValue = a.MaxValue;
            constraintDefs.AddOwned(std::move(c));
        }
    }
    // Runs once all fields are in the list, because the layout depends on the complete set of
    // types and sizes.
    fieldDefs.ComputeLayout();
    for (int i = 0; i < indexes.Count(); ++i)
        if (auto c = KeyConstraintOfIndex(indexes[i])) constraintDefs.AddOwned(std::move(c));
}

// Fills out in the order of fieldDefs, so a position found in fieldDefs also indexes out. The
// constraints must therefore be applied after all fields have been added.
void AdvFieldDefsFromEngine(const TQdrFieldDefs& fieldDefs, const TQdrConstraintDefs& constraintDefs,
                            TQdrAdvFieldDefs& out) {
    out.Clear();
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TQdrFieldDef& f = fieldDefs[i];
        TQdrAdvFieldDef& a = out.Add();
        a.Name = f.Name;
        a.FieldNo = f.ObjectID;
        a.ColumnType = f.ColumnType;
        // GUID sizes are hidden from the public form; PrepareAdvFieldDefs puts the fixed size back
        // before a table is created from it.
        a.Size = f.ColumnType == TQdrColumnType::ctGuid ? 0 : f.Size;
        a.AutoincIncrement = f.AutoincIncrement;
        a.AutoincInitialValue = f.AutoincInitialValue;
        a.AutoincMinValue = f.AutoincMinValue;
        a.AutoincMaxValue = f.AutoincMaxValue;
        a.AutoincCycled = f.AutoincCycled;
        // An algorithm code outside 1 to 3 reads back as 0, while the mode is passed on unchanged.
        a.BlobCompressionAlgorithm =
            f.BlobCompressionAlgorithm >= 1 && f.BlobCompressionAlgorithm <= 3 ? f.BlobCompressionAlgorithm : 0;
        a.BlobCompressionMode = f.BlobCompressionMode;
        a.BlobBlockSize = f.BlobBlockSize;
        a.DefaultValue = f.DefaultValue;
    }
    for (int i = 0; i < constraintDefs.Count(); ++i) {
        const TQdrConstraintDef& c = constraintDefs[i];
        switch (c.Kind()) {
            // Key constraints change nothing in a public field; the public form expresses them
            // through index options.
            case TQdrConstraintKind::ckPrimary:
            case TQdrConstraintKind::ckUnique: break;
            case TQdrConstraintKind::ckNotNull: {
                int at = fieldDefs.FindByObjectID(c.TargetObjectID);
                if (at < 0) throw EQdrException(qdrerr::kConstraintMaxFieldMissing, {c.TargetObjectID});
                out[at].Required = true;
                break;
            }
            case TQdrConstraintKind::ckCheck: {
                int at = fieldDefs.FindByObjectID(c.TargetObjectID);
                if (at < 0) throw EQdrException(qdrerr::kConstraintMinFieldMissing, {c.TargetObjectID});
                const auto& check = static_cast<const TQdrConstraintDefCheck&>(c);
                // Both bounds are overwritten together, so if a field had two check constraints
                // the later one would replace both values.
                out[at].MinValue = check.MinValue;
                out[at].MaxValue = check.MaxValue;
                break;
            }
            default: throw EQdrException(qdrerr::kConstraintKindNotConverted);
        }
    }
}

// More lenient than AdvFieldDefsFromEngine: a NOT NULL constraint whose field is not found is
// skipped instead of raising, and other constraint kinds are ignored.
void DataSetFieldDefsFromEngine(const TQdrFieldDefs& fieldDefs, const TQdrConstraintDefs& constraintDefs,
                                TQdrDataSetFieldDefs& out) {
    out.clear();
    for (int i = 0; i < fieldDefs.Count(); ++i) {
        const TQdrFieldDef& f = fieldDefs[i];
        bool sized = IsSizedColumnType(f.ColumnType) && f.ColumnType != TQdrColumnType::ctGuid;
        out.push_back({f.Name, FieldTypeOfColumnType(f.ColumnType), sized ? f.Size : 0, false});
    }
    for (int i = 0; i < constraintDefs.Count(); ++i) {
        const TQdrConstraintDef& c = constraintDefs[i];
        if (c.Kind() != TQdrConstraintKind::ckNotNull) continue;
        int at = fieldDefs.FindByObjectID(c.TargetObjectID);
        // A field shown as ftAutoInc is left not required even when the engine holds a NOT NULL
        // constraint for it.
        if (at >= 0 && out[size_t(at)].DataType != TFieldType::ftAutoInc) out[size_t(at)].Required = true;
    }
}

// Run this before CheckAdvFieldDefs: a GUID field read back from the engine has size 0, which the
// check would refuse until the fixed size is set here. A leftover size on an unsized type is
// cleared, so an INTEGER declared with size 10 ends with 0.
void PrepareAdvFieldDefs(TQdrAdvFieldDefs& defs) {
    for (TQdrAdvFieldDef& f : defs) {
        TQdrStorageType storage = StorageTypeOf(f.ColumnType);
        PrepareValue(f.DefaultValue, storage, true);
        PrepareValue(f.MinValue, storage, false);
        PrepareValue(f.MaxValue, storage, false);
        bool keepsSize = IsStringStorageType(storage) || f.ColumnType == TQdrColumnType::ctBytes ||
                         f.ColumnType == TQdrColumnType::ctVarBytes;
        if (f.ColumnType == TQdrColumnType::ctGuid)
            f.Size = kGuidSize;
        else if (f.Size != 0 && !keepsSize)
            f.Size = 0;
    }
}

// Stops at the first violation. A nameless field is reported by its 0-based position.
void CheckAdvFieldDefs(const TQdrAdvFieldDefs& defs, const std::string& tableName) {
    for (int i = 0; i < defs.Count(); ++i) {
        const TQdrAdvFieldDef& f = defs[i];
        if (f.Name.empty())
            throw EQdrException(qdrerr::kFieldNameMissing, {i, tableName});
        if (IsSizedColumnType(f.ColumnType) && f.Size <= 0)
            throw EQdrException(qdrerr::kFieldDefRefused, {tableName, f.Name, StorageTypeName(StorageTypeOf(f.ColumnType)), f.Size});
        // The mode matters only when an algorithm is chosen, and must then be 1 to 9; with
        // algorithm 0 any mode is accepted.
        if (IsBlobColumnType(f.ColumnType) && f.BlobCompressionAlgorithm != 0 &&
            (f.BlobCompressionMode == 0 || f.BlobCompressionMode > 9))
            throw EQdrException(qdrerr::kBlobCompressionModeRange, {f.Name, tableName});
    }
}

// Building each definition also validates it, so a bad name or field list raises here. With an
// integer Id and a string Name, Fields "Id;Name" and lengths "10;50" become "20;50".
void SettleMaxIndexedLengths(TQdrAdvIndexDefs& indexDefs, const TQdrAdvFieldDefs& fields) {
    std::vector<std::string> names = FieldNamesOf(fields);
    for (TQdrAdvIndexDef& def : indexDefs) {
        std::unique_ptr<TQdrIndexDef> built = IndexDefFromFieldLists(def, names);
        bool changed = false;
        for (TQdrIndexColumn& c : built->Columns) {
            if (c.MaxIndexedLength > 0 && AdvFieldIsSizedNonGuid(fields, c.Name)) continue;
            // Only a real difference triggers the rewrite; an index that already uses the default
            // length keeps its original list texts.
            if (c.MaxIndexedLength != kDefaultMaxIndexedLength) changed = true;
            c.MaxIndexedLength = kDefaultMaxIndexedLength;
        }
        if (changed) RewriteListsFrom(def, *built);
    }
}

}  // namespace traxel
