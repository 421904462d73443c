// Conversions between framework, public and engine definitions, and the
// preparation and checks before a table is created.
#include <gtest/gtest.h>

#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/schema/TQdrDefaultExpression.h"
#include "support/QdrFixtures.h"

using namespace traxel;
using qdrtest::NativeErrorOf;
using qdrtest::MessageOf;
using CT = TQdrColumnType;
using ST = TQdrStorageType;
using FT = TFieldType;

namespace {

// The caller sets further members through the returned reference. Each use here is finished before
// the next field is added to the list.
TQdrAdvFieldDef& AddAdv(TQdrAdvFieldDefs& defs, const std::string& name, CT type, int32_t size = 0) {
    TQdrAdvFieldDef& f = defs.Add();
    f.Name = name;
    f.ColumnType = type;
    f.Size = size;
    return f;
}

// Builds a default or limit as plain text typed as a string, the form it has before preparation
// converts it to the type of the field.
TQdrVariant Text(const std::string& s) {
    TQdrVariant v;
    v.SetText(s, ST::stString);
    return v;
}

}  // namespace

TEST(QdrDefConversions, FrameworkFieldsBecomePublicFieldsAndBack) {
    TQdrDataSetFieldDefs in = {{"Name", FT::ftWideString, 30, true},
                               {"Betrag", FT::ftBCD, 0, false},
                               {"Id", FT::ftGuid, 0, false}};
    TQdrAdvFieldDefs adv;
    // The conversion also settles the input: the GUID field comes in with size 0, and afterwards
    // both lists show 38.
    AdvFieldDefsFromDataSet(in, adv);
    ASSERT_EQ(adv.Count(), 3);
    EXPECT_EQ(adv[0].ColumnType, CT::ctWideChar);
    EXPECT_TRUE(adv[0].Required);
    EXPECT_EQ(adv[1].ColumnType, CT::ctDouble);
    EXPECT_EQ(adv[2].Size, 38);
    EXPECT_EQ(in[2].Size, 38);
    TQdrDataSetFieldDefs back;
    DataSetFieldDefsFromAdv(adv, back);
    EXPECT_EQ(back[0], (TQdrDataSetFieldDef{"Name", FT::ftWideString, 30, true}));
    // The way back is not an exact inverse. The BCD field became a double column, and a double
    // column returns as a float field.
    EXPECT_EQ(back[1].DataType, FT::ftFloat);
}

TEST(QdrDefConversions, PreparationSettlesDefaultsAndSizes) {
    TQdrAdvFieldDefs defs;
    AddAdv(defs, "Sollzeit", CT::ctDouble).DefaultValue = Text("0");
    AddAdv(defs, "Leer", CT::ctString, 10).DefaultValue = Text("");
    AddAdv(defs, "Font", CT::ctString, 20).DefaultValue = Text("\"Arial\"");
    AddAdv(defs, "Datum", CT::ctDateTime).DefaultValue = Text("now");
    AddAdv(defs, "Nr", CT::ctInteger, 12);
    AddAdv(defs, "Tag", CT::ctDate, 5);
    AddAdv(defs, "Guid", CT::ctGuid);
    AddAdv(defs, "Menge", CT::ctInteger).MinValue = Text("5");
    // Works in place. Constants take on the storage type of their field, while expressions stay as
    // text.
    PrepareAdvFieldDefs(defs);
    EXPECT_EQ(defs[0].DefaultValue.DataType(), ST::stDouble);
    EXPECT_DOUBLE_EQ(defs[0].DefaultValue.AsDouble(), 0.0);
    EXPECT_TRUE(defs[1].DefaultValue.IsNull());
    EXPECT_EQ(defs[1].DefaultValue.DataType(), ST::stString);
    EXPECT_TRUE(IsDefaultExpression(defs[2].DefaultValue));
    // The quotes are kept because they belong to the expression; they disappear only when it is
    // evaluated.
    EXPECT_EQ(defs[2].DefaultValue.AsText(), "\"Arial\"");
    EXPECT_TRUE(IsDefaultExpression(defs[3].DefaultValue));
    EXPECT_EQ(defs[3].DefaultValue.DataType(), ST::stString);
    // Integer and date columns have a fixed width, so the sizes 12 and 5 given above are reset to
    // 0, while the GUID column receives 38 without being given a size.
    EXPECT_EQ(defs[4].Size, 0);
    EXPECT_EQ(defs[5].Size, 0);
    EXPECT_EQ(defs[6].Size, 38);
    // Limits are converted like defaults: the text "5" becomes the integer 5.
    EXPECT_EQ(defs[7].MinValue.DataType(), ST::stInteger);
    EXPECT_EQ(defs[7].MinValue.AsInt64(), 5);
}

TEST(QdrDefConversions, DefaultExpressionsAreToldFromConstants) {
    // Only NOW, in upper or lower case, and quoted text count as expressions here. A bare word, a
    // number and NULL are taken as constants.
    struct Case {
        std::string text;
        bool expression;
    } cases[] = {{"NOW", true},  {"now", true},   {"\"Arial\"", true}, {"0", false},
                 {"Arial", false}, {"-5", false}, {"NULL", false},     {"", false}};
    for (const Case& c : cases) EXPECT_EQ(IsDefaultExpression(Text(c.text)), c.expression) << c.text;
    TQdrVariant integer;
    integer.SetAsInt64(0, ST::stInteger);
    // A value that is not text can't be an expression, whatever it holds.
    EXPECT_FALSE(IsDefaultExpression(integer));
    TQdrVariant value;
    // Evaluation strips the quotes, turning the quoted text into the five characters of Arial.
    ASSERT_TRUE(DefaultExpressionOf(Text("\"Arial\""))->Evaluate(value));
    EXPECT_EQ(value.AsText(), "Arial");
}

TEST(QdrDefConversions, AFailingDefaultConversionAborts) {
    TQdrAdvFieldDefs defs;
    // The text is no number, so preparation must stop with an error and not drop the default or
    // keep it as a string.
    AddAdv(defs, "Nr", CT::ctInteger).DefaultValue = Text("zwölf");
    EXPECT_EQ(NativeErrorOf([&] { PrepareAdvFieldDefs(defs); }), 30061);
}

TEST(QdrDefConversions, ChecksRejectBadFieldsWithTheirMessages) {
    struct Case {
        CT type;
        int32_t size;
        uint8_t algorithm, mode;
        std::string name;
        int code;
        std::string message;
    } cases[] = {
        {CT::ctString, 0, 0, 0, "Name", 30453, "Cannot create table 'T' with field: Name STRING(0)"},
        {CT::ctChar, -1, 0, 0, "Kz", 30453, "Cannot create table 'T' with field: Kz CHAR(-1)"},
        {CT::ctBytes, 0, 0, 0, "B", 30453, "Cannot create table 'T' with field: B BYTES(0)"},
        {CT::ctVarBytes, 0, 0, 0, "V", 30453, "Cannot create table 'T' with field: V VARBYTES(0)"},
        {CT::ctBlob, 0, 1, 0, "Bild", 20257,
         "Invalid BlobCompressionMode (must be in 1..9 range) for blob field 'Bild'. Cannot create table 'T'"},
        {CT::ctMemo, 0, 1, 10, "Text", 20257, "for blob field 'Text'"},
        {CT::ctInteger, 0, 0, 0, "", 30499, "Missing field name. FieldNo=1, table 'T'"},
    };
    for (const Case& c : cases) {
        TQdrAdvFieldDefs defs;
        // A valid field comes first, so the bad one is the second. The message for the missing
        // name says FieldNo=1, which shows that it counts from 0.
        AddAdv(defs, "Ok", CT::ctInteger);
        TQdrAdvFieldDef& f = AddAdv(defs, c.name, c.type, c.size);
        f.BlobCompressionAlgorithm = c.algorithm;
        f.BlobCompressionMode = c.mode;
        EXPECT_EQ(NativeErrorOf([&] { CheckAdvFieldDefs(defs, "T"); }), c.code) << c.name;
        // The check runs a second time for its message. Only part of the text is compared, which
        // is why the memo case can list just the end of its message.
        EXPECT_NE(MessageOf([&] { CheckAdvFieldDefs(defs, "T"); }).find(c.message), std::string::npos) << c.name;
    }
    TQdrAdvFieldDefs fine;
    AddAdv(fine, "Bild", CT::ctBlob).BlobCompressionMode = 0;  // algorithm NONE: mode not checked
    EXPECT_NO_THROW(CheckAdvFieldDefs(fine, "T"));
}

TEST(QdrDefConversions, IndexDefinitionsFromFieldLists) {
    std::vector<std::string> fields = {"Name", "Vorname", "Nr"};
    TQdrAdvIndexDef def;
    def.Name = "AdrName";
    // Commas and semicolons both separate field names, even when mixed in one list.
    def.Fields = "Name,Vorname;Nr";
    // Written in lower case on purpose: descending fields are matched to the index fields without
    // regard to case.
    def.DescFields = "vorname";
    def.Options.CaseInsensitive = true;
    // Lengths are assigned by position. The gap in the middle leaves Vorname with the default of
    // 20, while the columns around it get 30 and 8.
    def.MaxIndexedLengths = "30;;8";
    auto index = IndexDefFromFieldLists(def, fields);
    ASSERT_EQ(index->Columns.size(), 3u);
    EXPECT_FALSE(index->Columns[0].Descending);
    EXPECT_TRUE(index->Columns[1].Descending);
    // The option belongs to the whole index and is copied to each of its columns.
    EXPECT_TRUE(index->Columns[0].CaseInsensitive);
    EXPECT_TRUE(index->Columns[2].CaseInsensitive);
    EXPECT_EQ(index->Columns[0].MaxIndexedLength, 30);
    EXPECT_EQ(index->Columns[1].MaxIndexedLength, 20);
    EXPECT_EQ(index->Columns[2].MaxIndexedLength, 8);

    TQdrAdvIndexDef allDesc;
    allDesc.Name = "D";
    allDesc.Fields = "Nr;Name";
    // With this option set and no list of descending fields, all columns become descending.
    allDesc.Options.Descending = true;
    auto d = IndexDefFromFieldLists(allDesc, fields);
    EXPECT_TRUE(d->Columns[0].Descending && d->Columns[1].Descending);

    TQdrAdvIndexDef bad = allDesc;
    bad.Name = "";
    EXPECT_EQ(NativeErrorOf([&] { IndexDefFromFieldLists(bad, fields); }), 20048);
    // The name is filled in again so that the next call gets past the name check and reaches the
    // one for the fields.
    bad.Name = "X";
    bad.Fields = "";
    EXPECT_EQ(NativeErrorOf([&] { IndexDefFromFieldLists(bad, fields); }), 20049);
    bad.Fields = "Nr;Strasse";
    // Only the first 36 characters are compared, up to and including the dash and the blank after
    // it; what follows is left open.
    EXPECT_EQ(MessageOf([&] { IndexDefFromFieldLists(bad, fields); }).substr(0, 36),
              "Cannot find index field 'Strasse' - ");
}

TEST(QdrDefConversions, EngineDefinitionsCarryConstraints) {
    TQdrAdvFieldDefs adv;
    AddAdv(adv, "Name", CT::ctString, 30).Required = true;
    AddAdv(adv, "Vorname", CT::ctString, 30);
    TQdrAdvFieldDef& menge = AddAdv(adv, "Menge", CT::ctInteger);
    // One limit is enough to produce a check constraint; the minimum stays unset.
    menge.MaxValue.SetAsInt64(99, ST::stInteger);
    // A block size of 0 asks for the default, which is expected as 102400 below.
    AddAdv(adv, "Bild", CT::ctBlob).BlobBlockSize = 0;
    // The name has 300 characters and must arrive cut to 255.
    AddAdv(adv, std::string(300, 'L'), CT::ctInteger);
    TQdrAdvIndexDefs advIndexes;
    TQdrAdvIndexDef& pk = advIndexes.Add();
    pk.Name = "Primary";
    pk.Fields = "Name;Vorname";
    pk.Options.Primary = true;
    TQdrAdvIndexDef& code = advIndexes.Add();
    code.Name = "Code";
    code.Fields = "Menge";
    code.Options.Unique = true;
    TQdrAdvIndexDef& plain = advIndexes.Add();
    plain.Name = "Plain";
    plain.Fields = "Vorname";
    TQdrIndexDefs indexes;
    // The index definitions have to be converted first, because EngineDefsFromAdv derives the
    // primary and unique constraints from them.
    IndexDefsFromAdv(advIndexes, FieldNamesOf(adv), indexes);

    TQdrFieldDefs fields;
    TQdrConstraintDefs constraints;
    EngineDefsFromAdv(adv, indexes, false, fields, constraints);
    ASSERT_EQ(fields.Count(), 5);
    EXPECT_EQ(fields[3].BlobBlockSize, 102400);
    EXPECT_EQ(fields[4].Name.size(), 255u);
    // Constraints from fields come first, then those from indexes: not null for Name, check for
    // Menge, primary and unique. The plain index adds none.
    ASSERT_EQ(constraints.Count(), 4);
    EXPECT_EQ(constraints[0].Kind(), TQdrConstraintKind::ckNotNull);
    EXPECT_EQ(constraints[0].TargetName, "Name");
    EXPECT_EQ(constraints[0].Name, "");
    EXPECT_EQ(constraints[0].ObjectID, 0);
    EXPECT_EQ(constraints[1].Kind(), TQdrConstraintKind::ckCheck);
    EXPECT_EQ(constraints[2].Kind(), TQdrConstraintKind::ckPrimary);
    // The name is built from the indexed columns, not from the index name. The index itself is
    // given as the target.
    EXPECT_EQ(constraints[2].Name, "C_PK$Name$Vorname");
    EXPECT_EQ(constraints[2].TargetName, "Primary");
    EXPECT_EQ(constraints[3].Kind(), TQdrConstraintKind::ckUnique);
    EXPECT_EQ(constraints[3].Name, "C_Unique$Menge");

    TQdrFieldDefs tempFields;
    TQdrConstraintDefs tempConstraints;
    // The same fields with the flag set to true yield no constraints at all, although Name is
    // required and Menge has a maximum.
    EngineDefsFromAdv(adv, TQdrIndexDefs(), true, tempFields, tempConstraints);
    EXPECT_EQ(tempConstraints.Count(), 0);
}

TEST(QdrDefConversions, StructureReadsBackFromEngineDefinitions) {
    TQdrAdvFieldDefs adv;
    AddAdv(adv, "Nr", CT::ctAutoInc).Required = true;
    AddAdv(adv, "Name", CT::ctString, 30).Required = true;
    AddAdv(adv, "Guid", CT::ctGuid, 38);
    TQdrAdvFieldDef& menge = AddAdv(adv, "Menge", CT::ctInteger);
    menge.MinValue.SetAsInt64(1, ST::stInteger);
    TQdrAdvFieldDef& bild = AddAdv(adv, "Bild", CT::ctBlob);
    bild.BlobCompressionAlgorithm = 2;
    bild.BlobCompressionMode = 5;
    TQdrFieldDefs fields;
    TQdrConstraintDefs constraints;
    EngineDefsFromAdv(adv, TQdrIndexDefs(), false, fields, constraints);
    // Storage hands out object identifiers and resolves the targets.
    for (int i = 0; i < fields.Count(); ++i) fields[i].ObjectID = 2 + i;
    for (int i = 0; i < constraints.Count(); ++i)
        constraints[i].TargetObjectID = fields[fields.FindByName(constraints[i].TargetName)].ObjectID;

    TQdrAdvFieldDefs back;
    AdvFieldDefsFromEngine(fields, constraints, back);
    // The field number read back is the object identifier, not the position in the list.
    EXPECT_EQ(back[0].FieldNo, 2);
    EXPECT_TRUE(back[0].Required);
    EXPECT_TRUE(back[1].Required);
    // The size 38 that the GUID column was given is not reported back.
    EXPECT_EQ(back[2].Size, 0);
    EXPECT_EQ(back[3].MinValue.AsInt64(), 1);
    EXPECT_EQ(back[4].BlobCompressionAlgorithm, 2);

    TQdrDataSetFieldDefs framework;
    DataSetFieldDefsFromEngine(fields, constraints, framework);
    EXPECT_EQ(framework[0].DataType, FT::ftAutoInc);
    EXPECT_FALSE(framework[0].Required);  // auto-increment fields may be left empty
    EXPECT_TRUE(framework[1].Required);
    EXPECT_EQ(framework[1].Size, 30);
    EXPECT_EQ(framework[2].Size, 0);

    // No field has the identifier 99, so the constraint points nowhere and reading the structure
    // must fail.
    constraints[0].TargetObjectID = 99;
    EXPECT_EQ(NativeErrorOf([&] { AdvFieldDefsFromEngine(fields, constraints, back); }), 30032);
}

TEST(QdrDefConversions, MaxIndexedLengthsAreKeptOnlyForSizedColumns) {
    TQdrAdvFieldDefs fields;
    AddAdv(fields, "Name", CT::ctString, 40);
    AddAdv(fields, "Nr", CT::ctInteger);
    AddAdv(fields, "Guid", CT::ctGuid, 38);
    TQdrAdvIndexDefs indexes;
    TQdrAdvIndexDef& keep = indexes.Add();
    keep.Name = "K";
    keep.Fields = "Name";
    keep.MaxIndexedLengths = "35";
    TQdrAdvIndexDef& change = indexes.Add();
    change.Name = "C";
    change.Fields = "Name,Nr,Guid";
    change.DescFields = "Nr";
    change.MaxIndexedLengths = "35,8,30";
    change.Options.Unique = true;
    // Changes the index list in place. An index that has only sized columns with fitting lengths
    // stays as it was.
    SettleMaxIndexedLengths(indexes, fields);
    EXPECT_EQ(indexes[0].MaxIndexedLengths, "35");
    EXPECT_EQ(indexes[0].Fields, "Name");
    // Name is a string column and keeps 35. The integer and the GUID column fall back to 20, the
    // GUID even though it has a size of 38. The lists are also rewritten with semicolons.
    EXPECT_EQ(indexes[1].MaxIndexedLengths, "35;20;20");
    EXPECT_EQ(indexes[1].Fields, "Name;Nr;Guid");
    // Rewriting the columns must not lose the other settings of the index, such as descending
    // fields and uniqueness.
    EXPECT_EQ(indexes[1].DescFields, "Nr");
    EXPECT_TRUE(indexes[1].Options.Unique);
}
