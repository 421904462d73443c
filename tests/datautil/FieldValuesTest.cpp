/*
 * Covers access to single fields by name or position: classifying their type, converting text into
 * them, reading them as text or with a default for null, and moving BLOB content to and from hex,
 * files and pictures. The tests share one table with a field for each type under test and mostly
 * start from a single, nearly empty record. Since several setters put the dataset into edit state
 * themselves, the tests also check that state and post or cancel before they go on.
 */
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"
#include "platform/DateTime.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

// The order of the fields matters: tests address "0" and "1" by position and change the fourth
// definition by index, so new types belong at the end.
std::unique_ptr<TestTable> AllTypes() {
    auto t = MakeTable({{"S", TFieldType::ftString, 20},   {"I", TFieldType::ftInteger},
                        {"B", TFieldType::ftBoolean},      {"F", TFieldType::ftFloat},
                        {"C", TFieldType::ftCurrency},     {"D", TFieldType::ftDate},
                        {"A", TFieldType::ftAutoInc},      {"X", TFieldType::ftBlob},
                        {"M", TFieldType::ftMemo},         {"L", TFieldType::ftLargeint},
                        {"W", TFieldType::ftWord},         {"T", TFieldType::ftDateTime},
                        {"G", TFieldType::ftGraphic}});
    return t;
}

struct LetterCase {
    const char* field;
    const char* plain;  // any other mode
    const char* mode0;
    const char* mode1;
};

TEST(FieldValuesTypeLetter, ByTypeAndMode) {
    auto t = AllTypes();
    // Mode 0 folds the number types into "n", while mode 1 folds AutoInc into "i" and leaves Float
    // and Currency as they are. Largeint and Graphic have no letter. A numeric name is a
    // zero-based position: "1" is the Integer field, and "99" is out of range and gives an empty
    // text.
    const LetterCase cases[] = {{"S", "s", "s", "s"}, {"I", "i", "n", "i"}, {"B", "b", "b", "b"},
                                {"F", "f", "n", "f"}, {"C", "c", "n", "c"}, {"D", "d", "d", "d"},
                                {"A", "a", "n", "i"}, {"X", "x", "x", "x"}, {"M", "m", "m", "m"},
                                {"L", "", "", ""},    {"W", "i", "n", "i"}, {"T", "d", "d", "d"},
                                {"G", "", "", ""},    {"Nope", "", "", ""}, {"0", "s", "s", "s"},
                                {"1", "i", "n", "i"}, {"99", "", "", ""}};
    for (const LetterCase& c : cases) {
        EXPECT_EQ(FieldTypeLetter(*t, c.field, 2), c.plain) << c.field;
        EXPECT_EQ(FieldTypeLetter(*t, c.field, 0), c.mode0) << c.field;
        EXPECT_EQ(FieldTypeLetter(*t, c.field, 1), c.mode1) << c.field;
    }
}

TEST(FieldValuesIsType, LettersAndTypeNames) {
    auto t = AllTypes();
    struct {
        const char* field;
        const char* letters;
        bool expected;
    } cases[] = {{"S", "s", true},    {"S", "n", false},    {"I", "i", true},     {"I", "n", true},
                 {"F", "f", true},    {"F", "i", false},    {"C", "i", true},     {"C", "f", true},
                 {"C", "c", true},    {"A", "a", true},     {"A", "i", true},     {"D", "d", true},
                 {"X", "blob", true}, {"X", "x", false},    {"T", "date", true},  {"T", "time", true},
                 {"M", "m", true},    {"S", "s,n", true},   {"B", "n,b", true},   {"B", "n,s", false},
                 {"D", "Date", true}, {"I", "string", false}, {"L", "i", false}, {"W", "I", true}};
    for (auto& c : cases) EXPECT_EQ(FieldIsType(*t, c.field, c.letters), c.expected) << c.field << " " << c.letters;
}

TEST(FieldValuesSetText, ConvertsByTypeLetter) {
    auto t = AllTypes();
    AddRow(*t, {"x"});
    // Surrounding quotes are removed and the comma is read as the decimal point. The setter opens
    // edit state by itself, as the next line checks.
    EXPECT_TRUE(SetFieldText(*t, "F", Variant("\"12,5\"")));
    EXPECT_EQ(t->State(), TDataSetState::dsEdit);
    EXPECT_DOUBLE_EQ(t->FieldByName("F").AsFloat(), 12.5);
    // The apostrophe is a thousands separator and is dropped.
    EXPECT_TRUE(SetFieldText(*t, "I", Variant("1'234")));
    EXPECT_EQ(t->FieldByName("I").AsInteger(), 1234);
    EXPECT_TRUE(SetFieldText(*t, "B", Variant("Ja")));
    EXPECT_TRUE(t->FieldByName("B").AsBoolean());
    EXPECT_TRUE(SetFieldText(*t, "D", Variant("07.03.2005")));
    EXPECT_DOUBLE_EQ(t->FieldByName("D").AsDateTime(), EncodeDate(2005, 3, 7));
    // Text that is no date still counts as handled: the call returns true and the field becomes
    // null instead of keeping its old date.
    EXPECT_TRUE(SetFieldText(*t, "D", Variant("kein Datum")));
    EXPECT_TRUE(t->FieldByName("D").IsNull());
    EXPECT_TRUE(SetFieldText(*t, "M", Variant("eins|zwei")));
    EXPECT_EQ(t->FieldByName("M").AsString(), "eins\r\nzwei");
    // Here "|" is present and makes the line break, while the semicolon stays in the text.
    EXPECT_TRUE(SetFieldText(*t, "M", Variant("eins;zwei|drei")));  // ";" stands for "|"
    EXPECT_EQ(t->FieldByName("M").AsString(), "eins;zwei\r\ndrei");
    // Without "|" the tab becomes the line break; the comma and blank are kept.
    EXPECT_TRUE(SetFieldText(*t, "M", Variant("a, b\tc")));
    EXPECT_EQ(t->FieldByName("M").AsString(), "a, b\r\nc");
    EXPECT_TRUE(SetFieldText(*t, "X", Variant("0x4142")));
    EXPECT_EQ(BlobHex(*t, "X"), "4142");
    EXPECT_TRUE(SetFieldText(*t, "S", Variant(42)));
    EXPECT_EQ(t->FieldByName("S").AsString(), "42");
    // An empty text is stored as null, not as an empty string.
    EXPECT_TRUE(SetFieldText(*t, "S", Variant("")));
    EXPECT_TRUE(t->FieldByName("S").IsNull());
    // Letters it does not convert leave the field alone.
    EXPECT_FALSE(SetFieldText(*t, "L", Variant("5")));
    EXPECT_FALSE(SetFieldText(*t, "Nope", Variant("5")));
    t->Post();
}

TEST(FieldValuesSetText, EmptyTextStillEntersEditState) {
    auto t = AllTypes();
    AddRow(*t, {"x", 5});
    // Null counts as a change: the earlier 5 is cleared and the dataset is left in edit state for
    // the caller to post or cancel.
    EXPECT_TRUE(SetFieldText(*t, "I", Variant::Null()));
    EXPECT_EQ(t->State(), TDataSetState::dsEdit);
    EXPECT_TRUE(t->FieldByName("I").IsNull());
    t->Cancel();
    t->ReadOnly = true;
    // A read-only dataset cannot be put into edit state, so the setter reports false.
    EXPECT_FALSE(SetFieldText(*t, "I", Variant("3")));
}

TEST(FieldValues, ValueOrZeroTextAndDisplayText) {
    auto t = AllTypes();
    // Index 3 is the Float field F. The dataset is closed and created again so that its fields are
    // built from the changed definition.
    t->FieldDefs()[3].Precision = 3;
    t->Close();
    t->CreateDataSet();
    AddRow(*t, {});
    Variant v;
    // Null values are replaced by a default that fits the type: an integer, 0 for the date, a
    // boolean, or an empty string. An unknown field gives a string too.
    FieldValueOrZero(*t, "I", v);
    EXPECT_EQ(v.Type(), VarType::Integer);
    FieldValueOrZero(*t, "D", v);
    EXPECT_EQ(v.AsInt64(), 0);
    FieldValueOrZero(*t, "B", v);
    EXPECT_EQ(v.Type(), VarType::Boolean);
    FieldValueOrZero(*t, "S", v);
    EXPECT_EQ(v.AsString(), "");
    FieldValueOrZero(*t, "Nope", v);
    EXPECT_EQ(v.Type(), VarType::String);
    EXPECT_EQ(FieldText(*t, "I"), "");
    EXPECT_EQ(FieldDisplayText(*t, "X"), "");

    t->Edit();
    t->FieldByName("F").SetValue(Variant(2.5));
    t->FieldByName("C").SetValue(Variant(3.0));
    t->FieldByName("X").SetValue(Variant(Bytes{0x0A, 0xFF}));
    t->FieldByName("D").SetValue(Variant::FromDateTime(EncodeDate(2005, 1, 1)));
    t->FieldByName("I").SetValue(Variant(-4));
    t->Post();
    // The display text uses the precision set above, so 2.5 shows three decimals; currency shows
    // two. BLOB bytes appear as hex with a 0x prefix.
    EXPECT_EQ(FieldDisplayText(*t, "F"), "2.500");
    EXPECT_EQ(FieldDisplayText(*t, "C"), "3.00");
    EXPECT_EQ(FieldDisplayText(*t, "X"), "0x0AFF");
    EXPECT_EQ(FieldDisplayText(*t, "D"), "01.01.2005");
    EXPECT_EQ(FieldText(*t, "I"), "-4");
    EXPECT_EQ(FieldText(*t, "1"), "-4");
    FieldValueOrZero(*t, "F", v);
    EXPECT_DOUBLE_EQ(v.AsFloat(), 2.5);
}

TEST(FieldValuesBlobAccess, BytesHexFilesAndPictures) {
    TempDir dir;
    auto t = AllTypes();
    AddRow(*t, {"x"});
    EXPECT_EQ(BlobSize(*t, "X"), 0);
    EXPECT_EQ(BlobKind(*t, "X"), "");
    // Empty hex text is refused, so it cannot be used to clear the field.
    EXPECT_FALSE(HexToBlob("", *t, "X"));
    t->Edit();
    EXPECT_TRUE(HexToBlob("0x255044462D312E340A", *t, "X"));  // "%PDF-1.4\n"
    EXPECT_FALSE(HexToBlob("41", *t, "S"));                  // not a BLOB field
    t->Post();
    EXPECT_EQ(BlobSize(*t, "X"), 9);
    // The kind comes from the content, here the leading %PDF, as no file name is involved.
    EXPECT_EQ(BlobKind(*t, "X"), "pdf");
    EXPECT_EQ(BlobHex(*t, "X"), "255044462D312E340A");
    EXPECT_EQ(BlobHex(*t, "S"), "");
    TPicture pic;
    pic.Kind = "old";
    pic.Graphic = {1};
    // The kind is returned even though a PDF is no picture. The old contents of pic must be wiped,
    // or the caller would go on showing the previous image.
    EXPECT_EQ(BlobToPicture(*t, "X", pic), "pdf");
    EXPECT_TRUE(pic.Empty());
    EXPECT_TRUE(pic.Kind.empty());

    std::string path = dir.File("blob.bin");
    EXPECT_TRUE(BlobToFile(*t, "X", path));
    // Loading a file opens edit state, which is why a Post follows.
    EXPECT_TRUE(FileToBlob(*t, "G", path));
    t->Post();
    EXPECT_EQ(t->FieldByName("G").SaveToBytes(), t->FieldByName("X").SaveToBytes());
    // A missing file must be noticed before editing begins; the dataset is still in browse state
    // afterwards.
    EXPECT_FALSE(FileToBlob(*t, "G", dir.File("missing")));
    EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
    // An empty path is not an error but clears the field.
    EXPECT_TRUE(FileToBlob(*t, "G", ""));
    EXPECT_TRUE(t->FieldByName("G").IsNull());
    t->Post();
    EXPECT_FALSE(BlobToFile(*t, "G", path));  // null

    // These 14 bytes are only the start of a bitmap file, which is enough for the kind to be
    // recognised; the bytes must come back unchanged.
    Bytes bmp = {'B', 'M', 0x3A, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    TPicture in{"bmp", bmp};
    EXPECT_TRUE(PictureToBlob(in, *t, "G"));
    t->Post();
    TPicture out;
    EXPECT_EQ(BlobToPicture(*t, "G", out), "bmp");
    EXPECT_EQ(out.Graphic, bmp);
    // An empty picture clears the field in the same way as an empty path does above.
    EXPECT_TRUE(PictureToBlob(TPicture{}, *t, "G"));
    EXPECT_TRUE(t->FieldByName("G").IsNull());
    t->Cancel();
}

}  // namespace
