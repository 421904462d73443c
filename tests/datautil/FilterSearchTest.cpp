/*
 * Tests how user input becomes a filter, how records are searched, and how values are set or
 * replaced over many records. The same four records serve most tests, created under one of two
 * class names, because the filter syntax for nulls and booleans depends on the class. Filter tests
 * look at the generated text and at the records left visible. The tests that change data
 * concentrate on records that leave the active filter once posted, and on whether position and
 * filter are restored.
 */
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"
#include "platform/DateTime.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

// cls is the class name the table reports, which selects the filter dialect. Bern occurs twice and
// Bernex once, so that whole and partial matches give different counts.
std::unique_ptr<TestTable> Places(const std::string& cls = "TClientDataSet") {
    auto t = MakeTable({{"Name", TFieldType::ftString, 30}, {"Ort", TFieldType::ftString, 20},
                        {"Land", TFieldType::ftString, 2}, {"Betrag", TFieldType::ftFloat},
                        {"Datum", TFieldType::ftDate}, {"Aktiv", TFieldType::ftBoolean}},
                       cls);
    AddRow(*t, {"Müller", "Bern", "CH", 5.0, Variant::FromDateTime(EncodeDate(2005, 1, 1)), true});
    AddRow(*t, {"Meier", "Bernex", "CH", 2.0, Variant::Null(), false});
    AddRow(*t, {"Mühle", "Basel", "CH", Variant::Null(), Variant::Null(), true});
    AddRow(*t, {"Huber", "Bern", "DE", 9.0, Variant::Null(), false});
    return t;
}

struct FilterCase {
    const char* cls;
    const char* field;
    const char* input;
    const char* filter;
};

TEST(FilterSearchByField, BuildsTheFilterText) {
    // Plain text becomes a prefix match: "*" turns into % and "?" into _, and % is added at the
    // end unless it is already there. "<>" compares the whole value instead. Numbers stay
    // unquoted, and a quote inside text is doubled. For null, TTsrTable needs "is null" or "is not
    // null" where TClientDataSet uses = and <>.
    const FilterCase cases[] = {
        {"TClientDataSet", "Name", "Mül", "[Name] like 'Mül%'"},
        {"TClientDataSet", "Name", "Mü*", "[Name] like 'Mü%'"},
        {"TClientDataSet", "Name", "M?ier", "[Name] like 'M_ier%'"},
        {"TClientDataSet", "Name", "<>Meier", "[Name] <> 'Meier'"},
        {"TClientDataSet", "Betrag", ">=5", "[Betrag] >= 5"},
        {"TClientDataSet", "Betrag", " < 3 ", "[Betrag] < 3"},
        {"TClientDataSet", "Betrag", "<> null", "[Betrag] <> null"},
        {"TTsrTable", "Betrag", "<> null", "[Betrag] is not null"},
        {"TTsrTable", "Betrag", "null", "[Betrag] is null"},
        {"TClientDataSet", "Datum", "01.01.2005", "[Datum] = '01.01.2005'"},
        {"TClientDataSet", "Name", "O'Neil", "[Name] like 'O''Neil%'"},
    };
    for (const FilterCase& c : cases) {
        auto t = Places(c.cls);
        EXPECT_TRUE(FilterByField(*t, c.field, c.input)) << c.input;
        EXPECT_EQ(t->Filter(), c.filter) << c.input;
        EXPECT_TRUE(t->Filtered());
    }
}

TEST(FilterSearchByField, FiltersExtendsAndClears) {
    auto t = Places();
    EXPECT_TRUE(FilterByField(*t, "Land", "=CH"));
    // A leading "=" does not ask for an exact match; text is still compared by its beginning.
    EXPECT_EQ(t->Filter(), "[Land] like 'CH%'");
    t->SetFilter("[Land] = 'CH'");
    // The leading "+" appends the condition to the existing filter with "and" instead of replacing
    // it.
    EXPECT_TRUE(FilterByField(*t, "Ort", "+=Bern"));
    EXPECT_EQ(t->Filter(), "[Land] = 'CH' and [Ort] like 'Bern%'");
    // Two records remain, Bern and Bernex, both with CH; the Bern record with DE fails the first
    // condition.
    EXPECT_EQ(Dump(*t).size(), 2u);
    // A lone "*" turns the filter off.
    EXPECT_TRUE(FilterByField(*t, "Ort", "*"));
    EXPECT_FALSE(t->Filtered());
    EXPECT_EQ(t->RecordCount(), 4);
    EXPECT_FALSE(FilterByField(*t, "Gibts", "x"));
    // A value that breaks the filter language restores the old filter.
    t->SetFilter("[Land] = 'CH'");
    t->SetFiltered(true);
    // The unclosed parenthesis makes the filter invalid. Both its text and its active state must
    // then be as before, or a typing error would lose the user's selection.
    EXPECT_FALSE(FilterByField(*t, "Betrag", "5 and ("));
    EXPECT_EQ(t->Filter(), "[Land] = 'CH'");
    EXPECT_TRUE(t->Filtered());
}

TEST(FilterSearchByField, AsksWhenTheInputIsAQuestionMark) {
    ScriptedUiServices ui;
    ScopedUi scope(ui);
    auto t = Places();
    // Only one answer is scripted, so the second question finds none and counts as cancelled; the
    // filter must then stay as it is.
    ui.Inputs = {"Hu"};
    EXPECT_TRUE(FilterByField(*t, "Name", "?"));
    EXPECT_EQ(t->Filter(), "[Name] like 'Hu%'");
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_FALSE(FilterByField(*t, "Name", "?"));  // cancelled
    EXPECT_EQ(t->Filter(), "[Name] like 'Hu%'");
}

TEST(FilterSearchAddFilter, PutsTheConditionInFront) {
    auto t = Places();
    EXPECT_FALSE(AddFilter(*t, ""));
    t->SetFilter("[Land] = 'DE'");  // not filtered: forgotten
    EXPECT_TRUE(AddFilter(*t, "[Ort] = 'Bern'"));
    EXPECT_EQ(t->Filter(), "[Ort] = 'Bern'");
    // The new condition goes in front and the active filter into parentheses, so that an "or"
    // inside the old filter would keep its meaning.
    EXPECT_TRUE(AddFilter(*t, "[Land] = 'CH'"));
    EXPECT_EQ(t->Filter(), "[Land] = 'CH' and ([Ort] = 'Bern')");
    // Repeating the leading condition succeeds without adding it again, so the text does not grow
    // with repeated calls.
    EXPECT_TRUE(AddFilter(*t, "[Land] = 'CH'"));  // already in front
    EXPECT_EQ(t->Filter(), "[Land] = 'CH' and ([Ort] = 'Bern')");
    EXPECT_EQ(t->RecordCount(), 1);
}

TEST(FilterSearchLine, Lines) {
    auto cds = Places();
    auto tsr = Places("TTsrTable");
    // The arguments are connective, field, value and operator. The result ends in a blank so that
    // several lines can be joined directly.
    EXPECT_EQ(FilterLine(*cds, "", "Name", "M*", "="), "[Name] like 'M%' ");
    EXPECT_EQ(FilterLine(*cds, "or", "Name", "Meier", "<>"), "or [Name] <> 'Meier' ");
    EXPECT_EQ(FilterLine(*cds, "and", "Betrag", "5", ">"), "and [Betrag] > 5 ");
    // Booleans are normalised per class: "ja" becomes -1 for TClientDataSet, and "0" becomes false
    // for TTsrTable.
    EXPECT_EQ(FilterLine(*cds, "", "Aktiv", "ja", "="), "[Aktiv] = -1 ");
    EXPECT_EQ(FilterLine(*tsr, "", "Aktiv", "0", "="), "[Aktiv] = false ");
    // Dates are rewritten with two-digit day and month. Text that is no date gives an empty line,
    // as do an unknown field, an empty value and an empty operator below.
    EXPECT_EQ(FilterLine(*cds, "", "Datum", "1.1.2005", "="), "[Datum] = '01.01.2005' ");
    EXPECT_EQ(FilterLine(*cds, "", "Datum", "kein", "="), "");
    EXPECT_EQ(FilterLine(*tsr, "", "Betrag", "NULL", "<>"), "[Betrag] is not NULL ");
    EXPECT_EQ(FilterLine(*cds, "", "Betrag", "null", "="), "[Betrag] = null ");
    EXPECT_EQ(FilterLine(*cds, "", "Gibts", "1", "="), "");
    EXPECT_EQ(FilterLine(*cds, "", "Name", "", "="), "");
    EXPECT_EQ(FilterLine(*cds, "", "Name", "x", ""), "");
}

TEST(FilterSearchRecord, FindsForwardBackwardAndStays) {
    auto t = Places();
    EXPECT_TRUE(SearchRecord(*t, "bern", 0, true));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Müller");
    // The last argument asks for the whole value, so searching forward from the first record skips
    // Bernex and stops at the fourth.
    EXPECT_TRUE(SearchRecord(*t, "bern", 1, true));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Huber");
    // Direction -1 searches backward from the last record, passes Basel and stops at Bernex,
    // because a partial match is enough here. "Ort=" limits the search to one field.
    EXPECT_TRUE(SearchRecord(*t, "Ort=bern", -1, false));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Meier");
    // Quotes around the text are removed, and case is ignored for umlauts too.
    EXPECT_TRUE(SearchRecord(*t, "\"MÜH\"", 0, false));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Mühle");
    EXPECT_TRUE(SearchRecord(*t, "Betrag=9", 0, true));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Huber");
    // On the last record, forward finds nothing and stays.
    EXPECT_FALSE(SearchRecord(*t, "bern", 1, false));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Huber");
    // Basel does occur, but in Ort; with the search limited to Name nothing is found and the
    // position stays.
    EXPECT_FALSE(SearchRecord(*t, "Name=basel", 0, false));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Huber");
    EXPECT_FALSE(SearchRecord(*t, "", 0, false));
    EXPECT_FALSE(t->ControlsDisabled());
}

TEST(FilterSearchSetValues, SetsPostsAndFollowsTheFilter) {
    LogReset log;
    auto t = Places();
    // Assignments may be separated by "~", or by ";" as further down, and the comma in 1,5 is the
    // decimal point.
    EXPECT_EQ(SetValues(*t, "Land=AT~Betrag=1,5"), 4);
    EXPECT_EQ(Dump(*t)[0], "Müller|Bern|AT|1.5|01.01.2005|True");
    EXPECT_EQ(SetValues(*t, "Gibts=1"), 0);
    t->SetFilter("[Ort] = 'Bern'");
    t->SetFiltered(true);
    // Each record leaves the filter when posted; the next one moves up.
    EXPECT_EQ(SetValues(*t, "Ort=Thun;Land=CH"), 2);
    EXPECT_EQ(t->RecordCount(), 0);
    t->SetFiltered(false);
    EXPECT_EQ(Dump(*t)[3], "Huber|Thun|CH|1.5||False");
    t->First();
    // With posting switched off only one record can be changed, despite the count of 2, because it
    // is left open in edit state.
    EXPECT_EQ(SetValues(*t, "Name=X", 2, false), 1);
    EXPECT_EQ(t->State(), TDataSetState::dsEdit);
    t->Cancel();
    t->Last();
    EXPECT_EQ(SetValues(*t, "Name=Y", 3), 1);  // does not repeat the last record
    t->ReadOnly = true;
    EXPECT_EQ(SetValues(*t, "Name=Z"), 0);
}

TEST(FilterSearchSetValues, TesseraTablesStartOverWhenARecordLeavesTheFilter) {
    LogReset log;
    auto t = Places("TTsrTable");
    t->SetFilter("[Land] = 'CH'");
    t->SetFiltered(true);
    // Three records match at the start and leave the filter one after another. The count of 3 and
    // the final contents show that none was skipped and that the DE record was not touched.
    EXPECT_EQ(SetValues(*t, "Land=FR"), 3);
    t->SetFiltered(false);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"Müller|Bern|FR|5|01.01.2005|True", "Meier|Bernex|FR|2||False",
                                               "Mühle|Basel|FR|||True", "Huber|Bern|DE|9||False"}));
}

TEST(FilterSearchReplaceValues, PartialAndCaseSensitive) {
    auto t = MakeTable({{"Adresse", TFieldType::ftString, 40}});
    for (const char* a : {"Bahnhof Str. 5", "Bahnhofstr. 5", "Str. 1 Str. 2", "Str."}) AddRow(*t, {a});
    t->First();
    t->Next();
    // Matching is case-sensitive, so "Bahnhofstr." is left alone, and only the first occurrence in
    // a value is replaced, as "Strasse 1 Str. 2" shows. The run covers the whole table although it
    // starts on the second record.
    EXPECT_EQ(ReplaceValues(*t, "Adresse", "Str.", "Strasse", 0, true), 3);
    EXPECT_EQ(t->FieldByName("Adresse").AsString(), "Bahnhofstr. 5");  // back where it was
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"Bahnhof Strasse 5", "Bahnhofstr. 5", "Strasse 1 Str. 2", "Strasse"}));
    // Without partial matching the whole value must equal the search text, which holds only for
    // the last record.
    EXPECT_EQ(ReplaceValues(*t, "Adresse", "Strasse", "Gasse", 0, false), 1);
    EXPECT_EQ(ReplaceValues(*t, "Adresse", "x", "x", 0, true), 0);
    EXPECT_EQ(ReplaceValues(*t, "Gibts", "a", "b", 0, true), 0);
}

TEST(FilterSearchReplaceValues, NegativeCountWorksOnAllRecords) {
    auto t = Places();
    t->SetFilter("[Land] = 'DE'");
    t->SetFiltered(true);
    // A negative count lifts the filter for the run: the CH record with Bern is changed as well,
    // giving 2 although only one record is visible. Bernex does not match as a whole value. The
    // filter must be active again afterwards.
    EXPECT_EQ(ReplaceValues(*t, "Ort", "Bern", "Biel", -1, false), 2);
    EXPECT_TRUE(t->Filtered());
    EXPECT_EQ(t->RecordCount(), 1);
    EXPECT_EQ(t->FieldByName("Ort").AsString(), "Biel");
}

}  // namespace
