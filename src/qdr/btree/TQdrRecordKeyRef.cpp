/*
 * Builds the keys of a table index from record memory images and puts index entries in order. The
 * constructor lays every part out twice, at its offset in the stored key and in the full-value
 * key, and BuildKeyInto and CompareKeys work on either form. CompareEntry decides in stages:
 * stored keys, then full-value keys fetched through FullKeyOfRecord when truncated prefixes tie,
 * then record identifiers. CompareKnownEntries goes through the same stages with full keys its
 * caller holds, so a change to the order has to be made in both.
 */
#include "qdr/btree/TQdrRecordKeyRef.h"

#include <cstring>

#include "qdr/btree/TQdrCollation.h"
#include "qdr/errors/EQdrException.h"

namespace traxel {

namespace {

constexpr int kNullByte = 1;      // the part's leading null indicator
constexpr int kTruncationPad = 2; // zero bytes after a truncated value

bool IsTruncatable(TQdrStorageType t) {
    return IsStringStorageType(t) || t == TQdrStorageType::stBytes || t == TQdrStorageType::stVarBytes;
}

template <typename T>
int Cmp(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Whether a text of this column runs to the end of the compared bytes
// (no terminator inside), so a longer stored value could differ after it.
bool FillsPrefix(TQdrStorageType t, const uint8_t* v, int n) {
    // Wide text is searched in 16-bit units, because a single zero byte is part of an ordinary
    // character: the bytes 41 00 are a letter, 00 00 a terminator.
    if (IsWideStorageType(t)) {
        for (int i = 0; i + 1 < n; i += 2)
            if (v[i] == 0 && v[i + 1] == 0) return false;
        return true;
    }
    return std::memchr(v, 0, size_t(n)) == nullptr;
}

long double GetExtended(const uint8_t* p) {
    long double v = 0;
    static_assert(sizeof(long double) >= 10, "x87 extended values need a long double of 80 bits");
    // Values follow a one-byte null indicator, so p may be unaligned and is copied, not cast; the
    // bytes of v beyond the ten stay zero.
    std::memcpy(&v, p, 10);
    return v;
}

}  // namespace

TQdrRecordKeyRef::TQdrRecordKeyRef(std::vector<TQdrKeyColumn> columns) {
    for (const TQdrKeyColumn& c : columns) {
        Part p{c, false, c.MemorySize, keySize_, fullKeySize_};
        // A limit of zero, or one not below the slot size, leaves the value whole; fixed-size
        // types are never cut.
        if (IsTruncatable(c.StorageType) && c.MaxIndexedLength > 0 && c.MaxIndexedLength < c.MemorySize) {
            p.Truncated = true;
            p.ValueBytes = c.MaxIndexedLength;
        }
        // A 51-byte string slot indexed to 20 bytes takes 1 + 20 + 2 = 23 stored bytes and 1 + 51
        // = 52 full ones, so a second part starts at 23 and at 52.
        keySize_ += kNullByte + p.ValueBytes + (p.Truncated ? kTruncationPad : 0);
        fullKeySize_ += kNullByte + c.MemorySize;
        parts_.push_back(p);
    }
}

std::vector<TQdrKeyColumn> TQdrRecordKeyRef::ColumnsOf(const TQdrIndexDef& index, const TQdrFieldDefs& fields) {
    std::vector<TQdrKeyColumn> out;
    for (const TQdrIndexColumn& ic : index.Columns) {
        int no = fields.FindByName(ic.Name);
        if (no < 0) throw EQdrException(qdrerr::kIndexFieldMissingInKey, {ic.Name});
        const TQdrFieldDef& f = fields[no];
        if (IsBlobStorageType(f.StorageType))
            throw EQdrException(qdrerr::kIndexOnBlobField, {f.Name});
        // Columns stay in index order, which makes the first one the most significant in
        // CompareKeys.
        out.push_back({no, f.StorageType, f.MemorySlotOffset, f.MemorySlotSize, ic.Descending, ic.CaseInsensitive,
                       ic.MaxIndexedLength});
    }
    return out;
}

Bytes TQdrRecordKeyRef::BuildKey(const uint8_t* memoryImage, bool full) const {
    Bytes key(size_t(full ? fullKeySize_ : keySize_));
    BuildKeyInto(memoryImage, full, key.data());
    return key;
}

void TQdrRecordKeyRef::BuildKeyInto(const uint8_t* memoryImage, bool full, uint8_t* key) const {
    // Clearing the whole key first gives null values and the two bytes after a truncated value
    // their zeros; the loop below writes neither.
    std::memset(key, 0, size_t(full ? fullKeySize_ : keySize_));
    for (const Part& p : parts_) {
        uint8_t* out = key + (full ? p.FullOffset : p.Offset);
        if (TQdrRecordLayout::IsNull(memoryImage, p.Column.FieldNo)) {
            out[0] = 1;  // value bytes stay zero
            continue;
        }
        int n = full ? p.Column.MemorySize : p.ValueBytes;
        std::memcpy(out + kNullByte, memoryImage + p.Column.MemoryOffset, size_t(n));
    }
}

// Gives the ascending order of two values that are not null; CompareKeys handles nulls and
// direction. The length n matters to text and byte columns alone, as the other types read their
// own fixed width.
int TQdrRecordKeyRef::CompareValues(const Part& part, const uint8_t* a, const uint8_t* b, int n) {
    const TQdrKeyColumn& c = part.Column;
    const TQdrCollation& coll = TQdrCollation::Default();
    using ST = TQdrStorageType;
    switch (c.StorageType) {
        case ST::stChar:
        case ST::stString:
        case ST::stBytes:
        case ST::stVarBytes:
            return coll.CompareAnsi(a, size_t(n), b, size_t(n), c.CaseInsensitive);
        case ST::stWideChar:
        case ST::stWideString:
            return coll.CompareWide(a, size_t(n), b, size_t(n), c.CaseInsensitive);
        case ST::stShortInt: return Cmp(int8_t(a[0]), int8_t(b[0]));
        case ST::stSmallInt: return Cmp(le::getI16(a), le::getI16(b));
        case ST::stInteger:
        case ST::stDate:
        case ST::stTime: return Cmp(le::getI32(a), le::getI32(b));
        case ST::stLargeInt: return Cmp(le::getI64(a), le::getI64(b));
        case ST::stByte: return Cmp(a[0], b[0]);
        case ST::stWord: return Cmp(le::get16(a), le::get16(b));
        case ST::stCardinal: return Cmp(le::get32(a), le::get32(b));
        case ST::stSingle: return Cmp(le::getFloat(a), le::getFloat(b));
        case ST::stDouble:
        case ST::stCurrency: return Cmp(le::getDouble(a), le::getDouble(b));
        case ST::stExtended: return Cmp(GetExtended(a), GetExtended(b));
        case ST::stDateTime: {
            int c1 = Cmp(le::getI32(a), le::getI32(b));
            return c1 ? c1 : Cmp(le::getI32(a + 4), le::getI32(b + 4));
        }
        // Any nonzero value counts as true, so 1 and -1 compare equal.
        case ST::stLogical: return Cmp(le::getI16(a) != 0, le::getI16(b) != 0);
        default:
            throw EQdrException(qdrerr::kKeyUnknownDataType, {StorageTypeName(c.StorageType)});
    }
}

int TQdrRecordKeyRef::CompareKeys(const uint8_t* a, const uint8_t* b, bool full, bool* truncatedEqual) const {
    if (truncatedEqual) *truncatedEqual = false;
    for (const Part& p : parts_) {
        const int off = full ? p.FullOffset : p.Offset;
        const bool an = a[off] != 0, bn = b[off] != 0;
        int c;
        if (an || bn) {
            c = an && bn ? 0 : (an ? -1 : 1);  // a null is lower than any value
        } else {
            int n = full ? p.Column.MemorySize : p.ValueBytes;
            c = CompareValues(p, a + off + kNullByte, b + off + kNullByte, n);
            // Equal prefixes that fill the truncated part say nothing about
            // the full values: the order is unknown from here on, and the
            // full-value keys have to decide.
            if (c == 0 && !full && p.Truncated && FillsPrefix(p.Column.StorageType, a + off + kNullByte, n) &&
                FillsPrefix(p.Column.StorageType, b + off + kNullByte, n)) {
                if (truncatedEqual) *truncatedEqual = true;
                // Later columns must not be consulted: with tied name prefixes and ages 3 and 5,
                // the ages would give -1 although the full names may order the records the other
                // way.
                return 0;
            }
        }
        // The sign of a null comparison turns too, so nulls come last in a descending column.
        if (c) return p.Column.Descending ? -c : c;
    }
    return 0;
}

// The result refers to the cache or to scratch, so it holds only until the cache changes or
// scratch goes away; a caller that needs two keys at once copies the first.
const Bytes& TQdrRecordKeyRef::FullKeyOfRecord(int32_t session, const uint8_t* recordID, Bytes& scratch) const {
    const TQdrRecordID id = GetRecordID(recordID);
    if (cache_)
        if (const Bytes* cached = cache_->FindFullKey(session, id)) return *cached;
    Bytes image;
    if (!reader_ || !reader_(session, id, image)) throw EQdrException(qdrerr::kIndexRecordMissing);
    scratch = BuildKey(image.data(), true);
    if (cache_) cache_->StoreFullKey(session, id, scratch);
    return scratch;
}

int TQdrRecordKeyRef::CompareEntry(int32_t session, const TQdrSearchKey& search, const uint8_t* entryKey,
                                   const uint8_t* entryValue) const {
    bool truncatedEqual = false;
    int c = CompareKeys(search.Key, entryKey, false, &truncatedEqual);
    // Without an entry value there is no record to read, so the result of the stored keys stands,
    // even a 0 from tied prefixes.
    if (c || !entryValue) return c;
    const bool sameRecord = search.Value && std::memcmp(search.Value, entryValue, kRecordIDSize) == 0;
    // Equal prefixes of truncated columns: the full values decide. The
    // entry of the searched record itself needs no reading.
    if (truncatedEqual && !sameRecord && (search.FullKey || search.Value)) {
        // A copy of the searched record's key: reading the entry's may empty
        // the cache it came from.
        Bytes searchCopy, entryScratch;
        if (!search.FullKey) searchCopy = FullKeyOfRecord(session, search.Value, searchCopy);
        const uint8_t* searchFull = search.FullKey ? search.FullKey : searchCopy.data();
        const Bytes& full = FullKeyOfRecord(session, entryValue, entryScratch);
        c = CompareKeys(searchFull, full.data(), true, nullptr);
        if (c) return c;
    }
    // A search without an identifier matches every entry whose key is equal.
    if (!search.Value) return 0;
    return CompareRecordIDs(GetRecordID(search.Value), GetRecordID(entryValue));
}

int TQdrRecordKeyRef::CompareKnownEntries(const uint8_t* keyA, const uint8_t* fullA, const uint8_t* idA,
                                          const uint8_t* keyB, const uint8_t* fullB, const uint8_t* idB) const {
    bool truncatedEqual = false;
    int c = CompareKeys(keyA, keyB, false, &truncatedEqual);
    if (c) return c;
    // If either full key is null, tied prefixes go straight to the identifiers.
    if (truncatedEqual && fullA && fullB) {
        c = CompareKeys(fullA, fullB, true, nullptr);
        if (c) return c;
    }
    return CompareRecordIDs(GetRecordID(idA), GetRecordID(idB));
}

}  // namespace traxel
