/*
 * Drives the in-memory data set as a form would: define fields, create, append, edit and post,
 * then navigate, search, filter, save and load. Most tests start from the same four people and
 * follow the cursor through the Nr field, since the rules at stake are mainly where the cursor
 * lands after each operation. Fields can be changed only between Edit, Append or Insert and the
 * closing Post or Cancel. The rest covers the wildcard matcher, the file format with damaged
 * files, and the events sent to observers.
 */
#include <gtest/gtest.h>

#include "platform/TClientDataSet.h"
#include "platform/FilterExpression.h"
#include "platform/OsFile.h"
#include "support/TempDir.h"

using namespace traxel;

namespace {

// Nr (integer, required), Name (string 20), Betrag (float), Datum (date),
// Aktiv (boolean), Notiz (memo), Bild (BLOB).
void MakePeople(TClientDataSet& ds) {
    ds.FieldDefs().Add("Nr", TFieldType::ftInteger, 0, true);
    ds.FieldDefs().Add("Name", TFieldType::ftString, 20);
    ds.FieldDefs().Add("Betrag", TFieldType::ftFloat);
    ds.FieldDefs().Add("Datum", TFieldType::ftDate);
    ds.FieldDefs().Add("Aktiv", TFieldType::ftBoolean);
    ds.FieldDefs().Add("Notiz", TFieldType::ftMemo);
    ds.FieldDefs().Add("Bild", TFieldType::ftBlob);
    ds.CreateDataSet();
    struct Row { int nr; const char* name; double betrag; int day; bool aktiv; } rows[] = {
        {1, "Müller", 10.5, 1, true}, {2, "Meier", 200, 2, false}, {3, "Bernasconi", 5, 3, true},
        {4, "Mühlemann", 0, 4, false}};
    for (const Row& r : rows) {
        // Each row is a complete append and post. Notiz and Bild are never set and stay null,
        // which later tests rely on.
        ds.Append();
        ds.FieldByName("Nr").SetAsInteger(r.nr);
        ds.FieldByName("Name").SetAsString(r.name);
        ds.FieldByName("Betrag").SetAsFloat(r.betrag);
        ds.FieldByName("Datum").SetAsDateTime(EncodeDate(2005, 3, r.day));
        ds.FieldByName("Aktiv").SetAsBoolean(r.aktiv);
        ds.Post();
    }
    // The tests count their steps from here: first record, browse state.
    ds.First();
}

// Lists Nr in the order of the visible records, so an active filter applies. It moves the cursor
// and leaves it at the end, so callers must position again before they edit.
std::vector<int> Numbers(TClientDataSet& ds) {
    std::vector<int> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName("Nr").AsInteger());
    return out;
}

}  // namespace

TEST(TClientDataSet, BofEofFollowTheClassicRules) {
    TClientDataSet ds;
    MakePeople(ds);
    EXPECT_TRUE(ds.Bof());
    EXPECT_FALSE(ds.Eof());
    ds.Prior();  // already at the beginning: stays
    EXPECT_TRUE(ds.Bof());
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 1);
    ds.Last();
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 4);
    ds.Next();  // past the end: stays on the last record
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 4);
    ds.Prior();
    EXPECT_FALSE(ds.Eof());
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 3);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_EQ(ds.RecordCount(), 4);
    // The result is the distance really moved: from record 3 the cursor can go back only two
    // steps.
    EXPECT_EQ(ds.MoveBy(-10), -2);

    // With no records both ends are true at once, and a field reads as null instead of failing.
    TClientDataSet empty;
    empty.FieldDefs().Add("X", TFieldType::ftInteger);
    empty.CreateDataSet();
    EXPECT_TRUE(empty.Bof());
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(empty.FieldByName("X").IsNull());
}

TEST(TClientDataSet, StatesModifiedAndCancel) {
    TClientDataSet ds;
    MakePeople(ds);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    ds.Edit();
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    // Entering the edit state is no change yet; only setting a field makes the record modified.
    EXPECT_FALSE(ds.Modified());
    ds.FieldByName("Name").SetAsString("Muster");
    EXPECT_TRUE(ds.Modified());
    ds.Cancel();
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "Müller");
    ds.Append();
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(ds.FieldByName("Name").IsNull());
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 4);
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 1);  // back where the insert started
    // The cursor goes to Nr 2 first, so the new record 9 must land between 1 and 2.
    ds.Next();
    ds.Insert();  // before the current record
    ds.FieldByName("Nr").SetAsInteger(9);
    ds.Post();
    EXPECT_EQ(Numbers(ds), (std::vector<int>{1, 9, 2, 3, 4}));
    EXPECT_THROW(ds.FieldByName("Name").SetAsString("x"), EDatabaseError);  // browse state
    ds.Edit();
    // Text that is no number fails while the field is being set, before any post. Cancel then
    // drops the open edit.
    EXPECT_THROW(ds.FieldByName("Nr").SetAsString("abc"), EConvertError);
    ds.Cancel();
    EXPECT_THROW(ds.FieldByName("Nope"), EDatabaseError);
    // Names are found without regard to case, and both lookups give the same field object.
    EXPECT_EQ(ds.FindField("NAME"), &ds.FieldByName("name"));
}

TEST(TClientDataSet, DeleteMovesToTheFollowingRecord) {
    TClientDataSet ds;
    MakePeople(ds);
    ds.Next();
    // Removes Nr 2, and the cursor takes Nr 3, which moves up into its place.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 3);
    ds.Last();
    // Nr 4 has no follower, so the cursor falls back to Nr 3 and the end is reported.
    ds.Delete();
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 3);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(Numbers(ds), (std::vector<int>{1, 3}));
}

TEST(TClientDataSet, RequiredFieldCheckAndPostErrorActions) {
    TClientDataSet ds;
    MakePeople(ds);
    ds.Append();
    ds.FieldByName("Name").SetAsString("Ohne Nummer");
    try {
        ds.Post();
        FAIL() << "post without the required Nr must fail";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Feld 'Nr' muss einen Wert haben");
    }
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);  // a failed post keeps the state

    // Retry after the handler mended the record; abort ends silently.
    int calls = 0;
    // The handler works on the record still being posted and chooses what happens next. Retry runs
    // the check again, now with Nr set to 5, so one call is enough.
    ds.OnPostError = [&](TDataSet& d, EDatabaseError&, TDataAction& action) {
        ++calls;
        d.FieldByName("Nr").SetAsInteger(5);
        action = TDataAction::daRetry;
    };
    ds.Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ds.RecordCount(), 5);
    ds.OnPostError = [](TDataSet&, EDatabaseError&, TDataAction& action) { action = TDataAction::daAbort; };
    // This record has no Nr either, so the required check fails again. The caller now gets EAbort
    // in place of the database error.
    ds.Append();
    EXPECT_THROW(ds.Post(), EAbort);
}

TEST(TClientDataSet, LocateWithOneAndTwoKeys) {
    TClientDataSet ds;
    MakePeople(ds);
    EXPECT_TRUE(ds.Locate("Name", Variant("Meier")));
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 2);
    // Field names separated by semicolons pair up with the array elements in order. The text 3
    // matches the integer 3, as values are compared across types.
    EXPECT_TRUE(ds.Locate("Nr;Name", Variant(std::vector<Variant>{Variant("3"), Variant("Bernasconi")})));
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 3);
    EXPECT_FALSE(ds.Locate("Name", Variant("meier")));  // exact and case-sensitive
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 3);     // a failed search does not move
    EXPECT_TRUE(ds.Locate("Name", Variant("meier"), loCaseInsensitive));
    // The partial option needs only the beginning: Berna finds Bernasconi. Case still counts,
    // since the options are separate flags.
    EXPECT_TRUE(ds.Locate("Name", Variant("Berna"), loPartialKey));
}

TEST(TClientDataSet, BookmarksAsText) {
    TClientDataSet ds;
    MakePeople(ds);
    ds.Next();
    ds.Next();
    std::string bm = ds.GetBookmark();
    ds.First();
    // Inserting in front moves the marked record from position 3 to 4. The bookmark must still
    // find Nr 3, so it has to name the record and not its position.
    ds.Insert();
    ds.FieldByName("Nr").SetAsInteger(7);
    ds.Post();
    ds.GotoBookmark(bm);
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 3);
    EXPECT_THROW(ds.GotoBookmark("999"), EDatabaseError);
    EXPECT_TRUE(ds.BookmarkValid(bm));
}

TEST(TClientDataSet, FiltersWithEveryOperator) {
    TClientDataSet ds;
    MakePeople(ds);
    ds.Edit();
    // Nr 1 loses its amount, so the others have 200, 5 and 0. A null takes part in no ordinary
    // comparison: Nr 1 is missing even from the result for <> 200, and only the null tests decide
    // about it. A trailing asterisk after = matches a prefix, and dates are compared as dates
    // although written as text.
    ds.FieldByName("Betrag").Clear();
    ds.Post();
    struct Case { const char* filter; std::vector<int> expected; } cases[] = {
        {"[Name] = 'Meier'", {2}},
        {"[Betrag] > 5", {2}},
        {"[Betrag] >= 5", {2, 3}},
        {"[Betrag] < 5", {4}},
        {"[Betrag] <= 5", {3, 4}},
        {"[Betrag] <> 200", {3, 4}},
        {"[Name] like 'M%'", {1, 2, 4}},
        {"[Name] like 'M_ier'", {2}},
        {"[Name] like 'mü%'", {1, 4}},  // case-insensitive option below
        {"[Betrag] is null", {1}},
        {"[Betrag] is not null", {2, 3, 4}},
        {"[Betrag] = null", {1}},
        {"[Betrag] <> null", {2, 3, 4}},
        {"[Aktiv] = true and not ([Nr] = 1)", {3}},
        {"[Nr] = 1 or [Nr] = 4", {1, 4}},
        {"[Datum] >= '03.03.2005'", {3, 4}},
        {"Name = 'Bern*'", {3}},
    };
    ds.FilterOptions = foCaseInsensitive;
    for (const Case& c : cases) {
        ds.SetFilter(c.filter);
        ds.SetFiltered(true);
        EXPECT_EQ(Numbers(ds), c.expected) << c.filter;
        // The record count follows the filter as well, not just the navigation.
        EXPECT_EQ(ds.RecordCount(), int(c.expected.size())) << c.filter;
        ds.SetFiltered(false);
    }
    ds.FilterOptions = 0;
    // Without the option the case counts, so meier no longer finds Meier.
    ds.SetFilter("[Name] = 'meier'");
    ds.SetFiltered(true);
    EXPECT_TRUE(Numbers(ds).empty());
    // A malformed filter is refused when it is set, so the error does not wait for the next move
    // of the cursor.
    EXPECT_THROW(ds.SetFilter("[Name] = "), EDatabaseError);
    EXPECT_THROW(ds.SetFilter("[Name = 'x'"), EDatabaseError);
}

TEST(TClientDataSet, LikeMatchesCharactersNotBytes) {
    // In UTF-8 the ü takes two bytes, yet the underscore stands for the whole character.
    EXPECT_TRUE(LikeMatch("Müller", "M_ller", false));
    EXPECT_TRUE(LikeMatch("abc", "%", false));
    EXPECT_TRUE(LikeMatch("", "%", false));
    // The pattern must cover the whole text; a matching beginning is not enough.
    EXPECT_FALSE(LikeMatch("abc", "ab", false));
    EXPECT_TRUE(LikeMatch("a%b", "a%b", false));
    // The matcher has to try different lengths for each percent sign: x, nothing and y.
    EXPECT_TRUE(LikeMatch("xaby", "%a%b%", false));
    EXPECT_TRUE(LikeMatch("ÄBC", "äb%", true));
}

TEST(TClientDataSet, FileRoundTripKeepsEveryTypeBlobsAndNulls) {
    TempDir dir;
    TClientDataSet ds;
    const TFieldType types[] = {TFieldType::ftString,   TFieldType::ftSmallint, TFieldType::ftInteger,
                                TFieldType::ftWord,     TFieldType::ftBoolean,  TFieldType::ftFloat,
                                TFieldType::ftCurrency, TFieldType::ftBCD,      TFieldType::ftDate,
                                TFieldType::ftTime,     TFieldType::ftDateTime, TFieldType::ftBytes,
                                TFieldType::ftVarBytes, TFieldType::ftAutoInc,  TFieldType::ftBlob,
                                TFieldType::ftMemo,     TFieldType::ftGraphic,  TFieldType::ftFixedChar,
                                TFieldType::ftWideString, TFieldType::ftLargeint, TFieldType::ftGuid,
                                TFieldType::ftWideMemo};
    // Each field is named after its type, so a failed comparison tells which type was lost. Only
    // string types need a size.
    for (TFieldType t : types) ds.FieldDefs().Add(FieldTypeName(t), t, IsStringType(t) ? 40 : 0);
    // The required flag must survive the file too. It is also the reason why the second record
    // below fills field 0 and leaves the rest null.
    ds.FieldDefs()[0].Required = true;
    ds.CreateDataSet();
    Bytes blob;
    // Steps of 7 run through all 256 byte values, zero included, so a blob cut at a zero byte
    // would be noticed.
    for (int i = 0; i < 300; ++i) blob.push_back(uint8_t(i * 7));
    ds.Append();
    for (int i = 0; i < ds.FieldCount(); ++i) {
        TField& f = ds.Fields(i);
        switch (f.DataType()) {
            case TFieldType::ftBoolean: f.SetAsBoolean(true); break;
            // One third has no short decimal form, so the exact comparison after loading fails if
            // the value was rounded on the way.
            case TFieldType::ftFloat: f.SetAsFloat(1.0 / 3); break;
            case TFieldType::ftCurrency:
            // Uses all four decimals that a currency value holds.
            case TFieldType::ftBCD: f.SetValue(Variant::FromCurrency(1234.5678)); break;
            case TFieldType::ftDate: f.SetAsDateTime(EncodeDate(1999, 12, 31)); break;
            case TFieldType::ftTime: f.SetAsDateTime(EncodeTime(13, 45, 30, 500)); break;
            case TFieldType::ftDateTime: f.SetAsDateTime(EncodeDate(2000, 2, 29) + 0.25); break;
            case TFieldType::ftBytes:
            case TFieldType::ftVarBytes:
            case TFieldType::ftBlob:
            case TFieldType::ftGraphic: f.LoadFromBytes(blob); break;
            case TFieldType::ftMemo:
            case TFieldType::ftWideMemo: f.SetAsString("Zeile 1\r\nZeile 2 äöü €"); break;
            // 2^40 does not fit in 32 bits, so a truncated integer would show.
            case TFieldType::ftLargeint: f.SetAsInteger(int64_t(1) << 40); break;
            default:
                // A word has no sign, so it gets -12 + 100 = 88 while the other integer types keep
                // a negative value.
                if (IsIntegerType(f.DataType()))
                    f.SetAsInteger(-12 + (f.DataType() == TFieldType::ftWord ? 100 : 0));
                else
                    f.SetAsString("Grüße");
        }
    }
    ds.Post();
    ds.Append();
    ds.Fields(0).SetAsString("nur Pflichtfeld");
    ds.Post();
    std::string path = dir.File("t.cds");
    ds.SaveToFile(path);

    Bytes head = OsFile(path, OpenMode::ReadOnly).ReadAll();
    ASSERT_GE(head.size(), 6u);
    // Fixes the leading bytes of the format, which a mere round trip would not notice if saving
    // and loading changed together.
    EXPECT_EQ(Bytes(head.begin(), head.begin() + 6), (Bytes{0x96, 0x19, 0xE0, 0xBD, 0x01, 0x00}));

    TClientDataSet back;
    // The new data set has no definitions of its own: fields, types and the required flag all come
    // from the file.
    back.LoadFromFile(path);
    ASSERT_EQ(back.FieldCount(), ds.FieldCount());
    ASSERT_EQ(back.RecordCount(), 2);
    EXPECT_TRUE(back.Fields(0).Required);
    ds.First();
    for (int rec = 0; rec < 2; ++rec) {
        for (int i = 0; i < ds.FieldCount(); ++i) {
            EXPECT_EQ(back.Fields(i).DataType(), ds.Fields(i).DataType());
            // SameAs is checked for the second record too, where all fields but the first are null
            // and must not return as zero or empty text.
            EXPECT_TRUE(back.Fields(i).Value().SameAs(ds.Fields(i).Value()))
                << ds.Fields(i).FieldName() << " in record " << rec;
        }
        ds.Next();
        back.Next();
    }
}

TEST(TClientDataSet, DamagedClientFileIsAClearError) {
    TempDir dir;
    TClientDataSet ds;
    MakePeople(ds);
    std::string path = dir.File("t.cds");
    ds.SaveToFile(path);
    Bytes all = OsFile(path, OpenMode::ReadOnly).ReadAll();
    // The cuts fall inside the leading bytes, shortly after them, in the middle, and one byte
    // before the end. Even a single missing byte must be noticed.
    for (size_t cut : {size_t(3), size_t(10), all.size() / 2, all.size() - 1}) {
        std::string p = dir.File("cut.cds");
        OsFile f(p, OpenMode::Create);
        f.WriteAt(0, all.data(), cut);
        f.Close();
        TClientDataSet back;
        EXPECT_THROW(back.LoadFromFile(p), EDatabaseError) << cut;
        // A failed load must not leave a half-filled data set open.
        EXPECT_FALSE(back.Active());
    }
}

namespace {
// Counts events of every kind, since the test asks only how many arrive.
struct CountingObserver : TDataSetObserver {
    int events = 0;
    void DataSetEvent(TDataSet&, TDataEvent) override { ++events; }
};
}  // namespace

TEST(TClientDataSet, DisabledControlsGetOneChangeAtTheEnd) {
    TClientDataSet ds;
    MakePeople(ds);
    CountingObserver obs;
    ds.AddObserver(&obs);
    ds.DisableControls();
    // Walks all records without a body; the moves themselves would cause the events.
    for (ds.First(); !ds.Eof(); ds.Next()) {
    }
    EXPECT_EQ(obs.events, 0);
    ds.EnableControls();
    EXPECT_EQ(obs.events, 1);
    ds.First();
    EXPECT_GT(obs.events, 1);
    // The data set was given a pointer, and the observer, declared later, is destroyed first.
    // Removing it keeps that pointer from outliving its object.
    ds.RemoveObserver(&obs);
}

TEST(TClientDataSet, FieldDisplayForms) {
    TClientDataSet ds;
    MakePeople(ds);
    EXPECT_EQ(ds.FieldByName("Datum").AsString(), "01.03.2005");
    EXPECT_EQ(ds.FieldByName("Betrag").AsString(), "10.5");
    EXPECT_EQ(ds.FieldByName("Aktiv").AsString(), "True");
    // A memo shows a fixed placeholder instead of its content, here even though the field is null.
    EXPECT_EQ(ds.FieldByName("Notiz").DisplayText(), "(memo)");
    EXPECT_EQ(ds.FieldByName("Name").DisplayWidth(), 20);
    ds.Edit();
    ds.FieldByName("Betrag").SetAsString("");  // an empty text clears a number
    EXPECT_TRUE(ds.FieldByName("Betrag").IsNull());
    ds.FieldByName("Betrag").SetAsString("12,5");
    EXPECT_EQ(ds.FieldByName("Betrag").AsFloat(), 12.5);
    // 2^40 is beyond a 32-bit integer field. The range check raises a database error, unlike
    // unreadable text, which is a conversion error.
    EXPECT_THROW(ds.FieldByName("Nr").SetAsInteger(int64_t(1) << 40), EDatabaseError);
    ds.Cancel();
}

TEST(TClientDataSet, PostedRecordThatLeavesTheFilterGivesWayToTheNext) {
    TClientDataSet ds;
    MakePeople(ds);
    ds.SetFilter("[Betrag] < 100");
    ds.SetFiltered(true);
    ASSERT_EQ(Numbers(ds), (std::vector<int>{1, 3, 4}));
    ds.First();
    ds.Edit();
    ds.FieldByName("Betrag").SetAsFloat(500);
    // With 500 the record no longer satisfies the filter and disappears from view while the cursor
    // is on it. Nr 3, the next visible one, becomes current.
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 3);
    ds.Last();
    ds.Edit();
    ds.FieldByName("Betrag").SetAsFloat(500);
    // Nr 4 was the last visible record, so nothing follows it. The cursor goes back to Nr 3, the
    // only one left, and reports the end, just as after deleting the last record.
    ds.Post();
    EXPECT_EQ(ds.FieldByName("Nr").AsInteger(), 3);
    EXPECT_TRUE(ds.Eof());
}
