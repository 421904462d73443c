// An empty search text is never found: neither the search nor the replace
// may take it for a match in every value.
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

std::unique_ptr<TestTable> Streets() {
    auto t = MakeTable({{"Name", TFieldType::ftString, 20}, {"Adresse", TFieldType::ftString, 40}});
    AddRow(*t, {"Müller", "Bahnhof Str. 5"});
    AddRow(*t, {"Meier", Variant::Null()});
    AddRow(*t, {"Huber", "Gasse 1"});
    return t;
}

struct ReplaceCase {
    const char* replace;
    bool partial;
};

TEST(RecordSearchEmptyText, ReplaceChangesNoRecord) {
    const ReplaceCase cases[] = {{"X", true}, {"X", false}, {"", true}};
    for (const ReplaceCase& c : cases) {
        auto t = Streets();
        const std::vector<std::string> before = Dump(*t);
        t->First();
        t->Next();
        EXPECT_EQ(ReplaceValues(*t, "Adresse", "", c.replace, 0, c.partial), 0) << c.replace << c.partial;
        EXPECT_EQ(Dump(*t), before) << c.replace << c.partial;
    }
    // A real text still replaces, so the empty case is not a general refusal.
    auto t = Streets();
    EXPECT_EQ(ReplaceValues(*t, "Adresse", "Str.", "Strasse", 0, true), 1);
}

TEST(RecordSearchEmptyText, SearchFindsNothingAndStays) {
    for (const char* query : {"", "Adresse=", "*=", "\"\"", "Name=\"\""}) {
        for (bool exact : {false, true}) {
            auto t = Streets();
            t->Last();
            EXPECT_FALSE(SearchRecord(*t, query, 0, exact)) << query << exact;
            EXPECT_EQ(t->FieldByName("Name").AsString(), "Huber") << query << exact;
        }
    }
    auto t = Streets();
    EXPECT_TRUE(SearchRecord(*t, "Name=mei", 0, false));
    EXPECT_EQ(t->FieldByName("Name").AsString(), "Meier");
}

}  // namespace
