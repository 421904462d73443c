// Engine definitions: their lists, layout and stream forms.
#include <gtest/gtest.h>

#include "qdr/errors/EQdrException.h"
#include "qdr/schema/TQdrConstraintDef.h"
#include "qdr/schema/TQdrFieldDef.h"
#include "qdr/schema/TQdrIndexDef.h"
#include "support/QdrFixtures.h"

using namespace traxel;
using qdrtest::NativeErrorOf;
using CT = TQdrColumnType;
using ST = TQdrStorageType;

namespace {

// Name and type go through the setters, so that the name limit applies and the slot sizes are set.
// Offsets are still missing until ComputeLayout runs.
TQdrFieldDef& AddField(TQdrFieldDefs& defs, const std::string& name, CT type, int32_t size = 0) {
    TQdrFieldDef& f = defs.Add();
    f.SetName(name);
    f.SetType(type, size);
    return f;
}

template <typename List>
void RoundTrip(const List& in, List& out) {
    ByteWriter w;
    in.SaveToStream(w);
    ByteReader r(w.Buffer());
    out.LoadFromStream(r);
    // The reader must have used up exactly what the writer produced; a member that is written but
    // not read would leave bytes behind.
    EXPECT_TRUE(r.AtEnd());
}

}  // namespace

TEST(QdrDefinitionsFields, SetTypeDerivesStorageTypeAndSlotSizes) {
    // One definition is used for all types in turn, so each SetType call has to replace what the
    // call before it derived.
    TQdrFieldDef f;
    f.SetType(CT::ctGuid, 38);
    EXPECT_EQ(f.StorageType, ST::stChar);
    // The slot of a character type has one byte more than its size, so 38 characters take 39.
    EXPECT_EQ(f.MemorySlotSize, 39);
    f.SetType(CT::ctMemo, 0);
    EXPECT_EQ(f.StorageType, ST::stMemo);
    // A BLOB slot does not depend on the size: six bytes on disk and ten in memory.
    EXPECT_EQ(f.DiskSlotSize, 6);
    EXPECT_EQ(f.MemorySlotSize, 10);
    f.SetType(CT::ctString, 20);
    EXPECT_EQ(f.DiskSlotSize, 21);
    EXPECT_EQ(f.MemorySlotSize, 21);
    EXPECT_EQ(NativeErrorOf([&] { f.SetType(CT::ctUnknown, 0); }), 30007);
}

TEST(QdrDefinitionsFields, LayoutStartsAfterTheNullFlagBytes) {
    // The three counts lie around the edge of a null flag byte: 3 and 8 fields need one byte, 9
    // need two.
    for (int n : {3, 8, 9}) {
        TQdrFieldDefs defs;
        // Integers of 4 bytes alternate with BLOBs of 6 bytes on disk and 10 in memory, so the
        // offsets in the two images drift apart after the first BLOB.
        for (int i = 0; i < n; ++i) AddField(defs, "F" + std::to_string(i), i % 2 ? CT::ctBlob : CT::ctInteger);
        defs.ComputeLayout();
        int32_t nullBytes = (n + 7) / 8;
        EXPECT_EQ(defs.NullBytes(), nullBytes);
        EXPECT_EQ(defs[0].DiskSlotOffset, nullBytes);
        EXPECT_EQ(defs[0].MemorySlotOffset, nullBytes);
        EXPECT_EQ(defs[1].DiskSlotOffset, nullBytes + 4);
        EXPECT_EQ(defs[2].DiskSlotOffset, nullBytes + 4 + 6);
        EXPECT_EQ(defs[2].MemorySlotOffset, nullBytes + 4 + 10);
        // For 9 fields there are 4 BLOBs and 5 integers, which gives 2 + 20 + 24 = 46 bytes on
        // disk and 2 + 20 + 40 = 62 in memory.
        int blobs = n / 2, ints = n - blobs;
        EXPECT_EQ(defs.DiskRecordSize(), nullBytes + ints * 4 + blobs * 6);
        EXPECT_EQ(defs.MemoryRecordSize(), nullBytes + ints * 4 + blobs * 10);
    }
}

TEST(QdrDefinitionsFields, FieldDefinitionsRoundTripThroughTheStream) {
    TQdrFieldDefs defs;
    // All values differ from the defaults, so a member that the stream drops can't pass unnoticed.
    TQdrFieldDef& id = AddField(defs, "Nr", CT::ctAutoInc);
    id.ObjectID = 2;
    id.AutoincIncrement = 10;
    id.AutoincInitialValue = 100;
    id.AutoincMaxValue = 5000;
    id.AutoincCycled = true;
    TQdrFieldDef& name = AddField(defs, "Straße", CT::ctString, 40);
    name.ObjectID = 3;
    // The quotes make this an expression, so loading has to build an expression object for it. The
    // constant 0 of the last field needs none.
    name.DefaultValue.SetText("\"Arial\"", ST::stString);
    TQdrFieldDef& memo = AddField(defs, "Notiz", CT::ctMemo);
    memo.ObjectID = 4;
    memo.BlobCompressionAlgorithm = 1;
    memo.BlobCompressionMode = 6;
    memo.BlobBlockSize = 4096;
    TQdrFieldDef& amount = AddField(defs, "Betrag", CT::ctDouble);
    amount.DefaultValue.SetAsDouble(0);
    TQdrFieldDefs back;
    RoundTrip(defs, back);
    ASSERT_EQ(back.Count(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(back[i].Name, defs[i].Name);
        EXPECT_EQ(back[i].ObjectID, defs[i].ObjectID);
        EXPECT_EQ(back[i].StorageType, defs[i].StorageType);
        EXPECT_EQ(back[i].ColumnType, defs[i].ColumnType);
        EXPECT_EQ(back[i].Size, defs[i].Size);
        EXPECT_EQ(back[i].DefaultValue, defs[i].DefaultValue);
        EXPECT_EQ(back[i].BlobCompressionAlgorithm, defs[i].BlobCompressionAlgorithm);
        EXPECT_EQ(back[i].BlobCompressionMode, defs[i].BlobCompressionMode);
        EXPECT_EQ(back[i].BlobBlockSize, defs[i].BlobBlockSize);
        EXPECT_EQ(back[i].AutoincIncrement, defs[i].AutoincIncrement);
        EXPECT_EQ(back[i].AutoincInitialValue, defs[i].AutoincInitialValue);
        EXPECT_EQ(back[i].AutoincMinValue, defs[i].AutoincMinValue);
        EXPECT_EQ(back[i].AutoincMaxValue, defs[i].AutoincMaxValue);
        EXPECT_EQ(back[i].AutoincCycled, defs[i].AutoincCycled);
    }
    // Loading computes the layout and rebuilds expression defaults.
    EXPECT_EQ(back[3].DiskSlotOffset, 1 + 4 + 41 + 6);
    EXPECT_NE(back[1].DefaultExpression, nullptr);
    EXPECT_EQ(back[3].DefaultExpression, nullptr);
}

TEST(QdrDefinitionsFields, FieldStreamLayoutIsByteExact) {
    TQdrFieldDefs defs;
    TQdrFieldDef& f = AddField(defs, "A", CT::ctInteger);
    f.ObjectID = 7;
    ByteWriter w;
    defs.SaveToStream(w);
    const Bytes& b = w.Buffer();
    // The sum follows the stream: list count, name with its length byte, object identifier,
    // storage type, column type, size, four 64-bit auto-increment values, the cycled flag and two
    // closing bytes, 51 in all.
    ASSERT_EQ(b.size(), 4u + 2 + 4 + 1 + 1 + 4 + 32 + 1 + 2);
    EXPECT_EQ(le::getI32(b.data()), 1);
    EXPECT_EQ(b[4], 1);
    EXPECT_EQ(b[5], 'A');
    EXPECT_EQ(le::getI32(&b[6]), 7);
    EXPECT_EQ(b[10], 7);  // storage stInteger
    EXPECT_EQ(b[11], 7);  // column ctInteger
    // The auto-increment values are written for a plain integer field too, with their defaults: a
    // step of 1 and the largest 64-bit number as maximum.
    EXPECT_EQ(le::getI64(&b[16]), 1);  // increment
    EXPECT_EQ(le::getI64(&b[40]), INT64_MAX);
    EXPECT_EQ(b[48], 0);             // not cycled
    EXPECT_EQ(b[49], 0);             // no default: untyped null
    EXPECT_EQ(b[50], 1);
}

TEST(QdrDefinitionsFields, AssignRefusesDuplicateNamesAndKeepsTheList) {
    TQdrFieldDefs source, target;
    AddField(source, "Name", CT::ctInteger);
    // Adding does not compare names, so the list can hold both spellings. Assign is what refuses
    // them, treating the two as equal despite their case.
    AddField(source, "NAME", CT::ctInteger);
    AddField(target, "Keep", CT::ctInteger);
    EXPECT_EQ(NativeErrorOf([&] { target.Assign(source); }), 10424);
    // A failed Assign must leave the target as it was, so the names have to be checked before the
    // old content is given up.
    ASSERT_EQ(target.Count(), 1);
    EXPECT_EQ(target[0].Name, "Keep");
}

TEST(QdrDefinitionsFields, ListOperationsAndLookups) {
    TQdrFieldDefs defs;
    int32_t id = 11;
    for (const char* n : {"A", "Bär", "C"}) AddField(defs, n, CT::ctInteger).ObjectID = id++;
    // Case is ignored for umlauts as well, not just for plain letters. A name that is not found
    // gives -1.
    EXPECT_EQ(defs.FindByName("bÄr"), 1);
    EXPECT_EQ(defs.FindByName("x"), -1);
    EXPECT_EQ(defs.FindByObjectID(13), 2);
    // The order becomes C, A, Bär. Deleting position 1 then removes A, and Bär follows C.
    defs.Move(2, 0);
    EXPECT_EQ(defs[0].Name, "C");
    defs.Delete(1);
    EXPECT_EQ(defs.Count(), 2);
    EXPECT_EQ(defs[1].Name, "Bär");
    TQdrFieldDefs copy;
    copy.Assign(defs);
    EXPECT_EQ(copy[1].ObjectID, defs[1].ObjectID);
    // One index below the range, one equal to the count and one far above; each must raise the
    // list error.
    for (int outside : {-1, 2, 1 << 20})
        EXPECT_EQ(NativeErrorOf([&] { (void)defs[outside]; }), qdrerr::kDefListIndex.Number) << outside;
}

TEST(QdrDefinitionsFields, BaseListCannotCreateDefinitions) {
    // Overrides nothing, so CreateAndAdd ends up in the base class, and the message names that
    // class and not this one.
    class TPlainDefs : public TQdrMetaObjectDefs {};
    TPlainDefs defs;
    try {
        defs.CreateAndAdd();
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 30339);
        EXPECT_NE(e.Message().find("'InternalAddCreated' not overrided in class 'TQdrMetaObjectDefs'"),
                  std::string::npos);
    }
}

TEST(QdrDefinitionsFields, NamesAreCutTo255Characters) {
    TQdrFieldDef f;
    f.SetName(std::string(300, 'x'));
    EXPECT_EQ(f.Name.size(), 255u);
    // No result is compared here; the call only has to get through bytes that form no valid
    // characters.
    f.SetName(std::string(300, '\xC3') + "");  // invalid UTF-8 bytes count one character each
    TQdrFieldDef g;
    std::string umlauts;
    for (int i = 0; i < 300; ++i) umlauts += "ä";
    g.SetName(umlauts);
    // The limit counts characters, not bytes: 255 umlauts of two bytes each make 510.
    EXPECT_EQ(g.Name.size(), 510u);
}

TEST(QdrDefinitionsIndexes, OnlyPersistentIndexesAreStored) {
    TQdrIndexDefs defs;
    TQdrIndexDef& pk = defs.Add();
    pk.SetName("C_PK$Nr");
    pk.Primary = pk.Unique = true;
    pk.RootPage = 9;
    pk.ObjectID = 5;
    pk.Columns.push_back({"Nr", false, false, 20});
    TQdrIndexDef& temp = defs.Add();
    temp.SetName("tmp");
    // Saving skips this definition, so the loaded list has two entries and the index that was
    // third moves up to position 1.
    temp.Temporary = true;
    temp.Columns.push_back({"Nr", true, false, 20});
    TQdrIndexDef& names = defs.Add();
    names.SetName("AdrName");
    names.Columns.push_back({"Name", false, true, 30});
    names.Columns.push_back({"Vorname", true, true, 20});
    TQdrIndexDefs back;
    RoundTrip(defs, back);
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back[0].Name, "C_PK$Nr");
    EXPECT_TRUE(back[0].Primary);
    EXPECT_TRUE(back[0].Unique);
    EXPECT_EQ(back[0].RootPage, 9);
    EXPECT_EQ(back[0].ObjectID, 5);
    EXPECT_EQ(back[1].Columns, names.Columns);
    // No root page was set for this index, and -1 stands for that on both sides of the stream.
    EXPECT_EQ(back[1].RootPage, -1);
    auto replacement = std::make_unique<TQdrIndexDef>();
    replacement->SetName("Other");
    // The list takes over the new definition and puts it in place of the old one, without changing
    // the number of entries.
    back.Put(1, std::move(replacement));
    EXPECT_EQ(back.Get(1).Name, "Other");
}

TEST(QdrDefinitionsConstraints, EveryKindRoundTripsThroughTheStream) {
    TQdrConstraintDefs defs;
    auto pk = std::make_unique<TQdrConstraintDefPrimary>();
    pk->SetName(ConstraintNameFor(true, {"Nr", "Datum"}));
    pk->TableName = "Kunden";
    pk->TargetName = "C_PK$Nr$Datum";
    pk->TargetObjectID = 9;
    pk->Columns = {{"Nr", 2}, {"Datum", 3}};
    // Ownership moves into the list, so the local pointer must not be used after this.
    defs.AddOwned(std::move(pk));
    auto unique = std::make_unique<TQdrConstraintDefUnique>();
    unique->SetName("C_Unique$Code");
    unique->Columns = {{"Code", 4}};
    defs.AddOwned(std::move(unique));
    auto notNull = std::make_unique<TQdrConstraintDefNotNull>();
    notNull->TargetName = "Name";
    notNull->TargetObjectID = 3;
    defs.AddOwned(std::move(notNull));
    auto check = std::make_unique<TQdrConstraintDefCheck>();
    check->TargetName = "Menge";
    check->MinValue.SetAsInt64(0, ST::stInteger);
    defs.AddOwned(std::move(check));

    TQdrConstraintDefs back;
    RoundTrip(defs, back);
    ASSERT_EQ(back.Count(), 4);
    // The loader has to create the right class from the stored kind. Checking the kind first is
    // what makes the casts below valid.
    EXPECT_EQ(back[0].Kind(), TQdrConstraintKind::ckPrimary);
    EXPECT_EQ(back[0].Name, "C_PK$Nr$Datum");
    EXPECT_EQ(back[0].TableName, "Kunden");
    EXPECT_EQ(back[0].TargetObjectID, 9);
    EXPECT_EQ(static_cast<TQdrConstraintDefPrimary&>(back[0]).Columns,
              (std::vector<TQdrConstraintColumn>{{"Nr", 2}, {"Datum", 3}}));
    EXPECT_EQ(back[1].Kind(), TQdrConstraintKind::ckUnique);
    EXPECT_EQ(back[2].Kind(), TQdrConstraintKind::ckNotNull);
    EXPECT_EQ(back[2].TargetName, "Name");
    EXPECT_EQ(back[3].Kind(), TQdrConstraintKind::ckCheck);
    auto& c = static_cast<TQdrConstraintDefCheck&>(back[3]);
    EXPECT_EQ(c.MinValue.AsInt64(), 0);
    // Only the minimum was set; the missing maximum must come back as null and not as 0.
    EXPECT_TRUE(c.MaxValue.IsNull());

    TQdrConstraintDefs copy;
    copy.Assign(back);
    ASSERT_EQ(copy.Count(), 4);
    // Assign has to copy each constraint with its full type. A copy through the base class would
    // lose the columns and limits, and these casts would give null.
    EXPECT_NE(dynamic_cast<TQdrConstraintDefCheck*>(&copy[3]), nullptr);
    EXPECT_NE(dynamic_cast<TQdrConstraintDefPrimary*>(&copy[0]), nullptr);
}

TEST(QdrDefinitionsConstraints, NotNullStreamUsesByteLengthPrefixes) {
    TQdrConstraintDefs defs;
    auto c = std::make_unique<TQdrConstraintDefNotNull>();
    c->ObjectID = 12;
    c->TableName = "T";
    c->TargetName = "Fld";
    c->TargetObjectID = 3;
    defs.AddOwned(std::move(c));
    ByteWriter w;
    defs.SaveToStream(w);
    Bytes expected = {1, 0, 0, 0,  3,  0, 12, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0,
                      1, 0,  2, 1, 'T', 4, 3, 'F', 'l', 'd'};
    // The whole buffer is compared, so a change in the order or width of the written members shows
    // here even when saving and loading still agree with each other.
    EXPECT_EQ(w.Buffer(), expected);
}

TEST(QdrDefinitionsConstraints, UnknownKindInAStreamRaises30316) {
    // A list count of 1 followed by the kind 5, which no constraint class has. The error must come
    // from the kind, before any member is read.
    Bytes stream = {1, 0, 0, 0, 5};
    ByteReader r(stream);
    TQdrConstraintDefs defs;
    try {
        defs.LoadFromStream(r);
        FAIL();
    } catch (const EQdrException& e) {
        EXPECT_EQ(e.NativeError, 30316);
        EXPECT_NE(e.Message().find("Unknown Constraint Type: '5'"), std::string::npos);
    }
    // Asking for an unusable kind directly raises a different error from meeting one in a stream.
    EXPECT_EQ(NativeErrorOf([] { TQdrConstraintDefs::CreateOfKind(1); }), 30035);
}

TEST(QdrDefinitionsStream, TruncatedStreamsRaiseNativeErrorsNeverReadPastTheEnd) {
    TQdrFieldDefs defs;
    AddField(defs, "Name", CT::ctString, 20).DefaultValue.SetText("x", ST::stString);
    AddField(defs, "Bild", CT::ctBlob);
    ByteWriter w;
    defs.SaveToStream(w);
    const Bytes full = w.Buffer();
    // Tries each shorter length, starting with no bytes at all. The full length is left out
    // because it loads correctly.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        Bytes part(full.begin(), full.begin() + long(cut));
        ByteReader r(part);
        TQdrFieldDefs back;
        // Only EQdrException will do; any other exception type fails the test.
        EXPECT_THROW(back.LoadFromStream(r), EQdrException) << cut;
    }
    // Read as a little-endian number this is a count of 2147483647 with no entries behind it,
    // which must end in the stream's own error.
    Bytes hugeCount = {0xFF, 0xFF, 0xFF, 0x7F};
    ByteReader r(hugeCount);
    TQdrFieldDefs back;
    EXPECT_EQ(NativeErrorOf([&] { back.LoadFromStream(r); }), 30301);
}

TEST(QdrDefinitionsFields, ListsIterateInOrder) {
    TQdrFieldDefs defs;
    for (const char* n : {"A", "B", "C"}) AddField(defs, n, CT::ctInteger);
    std::string names;
    for (const TQdrFieldDef& f : defs) names += f.Name;
    EXPECT_EQ(names, "ABC");
    EXPECT_EQ(defs.at(1).Name, "B");
    // With three entries, index 3 is the first one outside the list.
    EXPECT_THROW(defs.at(3), EQdrException);
}
