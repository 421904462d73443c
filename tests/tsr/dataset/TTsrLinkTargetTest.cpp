// Link columns show the referenced record's display columns: two linked
// tables in one database, a referenced record that is gone, a table without
// display columns, a referenced table that is missing.
#include <gtest/gtest.h>

#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrLinkTarget.h"
#include "tsr/dataset/TTsrTable.h"

using namespace traxel;
using tsrfix::Col;

namespace {

TTsrColumnSpec LinkTo(const std::string& name, const std::string& table) {
    TTsrColumnSpec c = Col(name, tsrcode::Link);
    c.RefTable = table;
    return c;
}

class TTsrLinkTargetTest : public ::testing::TestWithParam<tsrfix::TsrTestDb::Kind> {
protected:
    // Orte: the referenced table, shown by postcode and place.
    void BuildPlaces(std::vector<std::string> indication) {
        TTsrTableSpec s;
        s.TableName = "Orte";
        s.Level = 4;
        s.Columns = {Col("Id", tsrcode::AutoInc), Col("Plz", tsrcode::String, 6), Col("Ort", tsrcode::String, 20),
                     Col("Einwohner", tsrcode::Integer)};
        s.AutoIncIndication = std::move(indication);
        BuildTable(Db.Fs(), s,
                   {{Variant(), Variant("3000"), Variant("Bern   "), Variant(140000)},
                    {Variant(), Variant("8000"), Variant("Zürich"), Variant(420000)},
                    {Variant(), Variant("1200"), Variant::Null(), Variant(200000)}});
    }
    // Kunden: links to Orte and to the customer who recommended them.
    void BuildCustomers(const std::string& placesTable) {
        TTsrTableSpec s;
        s.TableName = "Kunden";
        s.Level = 4;
        s.Columns = {Col("Id", tsrcode::AutoInc), Col("Name", tsrcode::String, 20), LinkTo("Wohnort", placesTable),
                     LinkTo("Geworben", "@")};
        s.AutoIncIndication = {"Name"};
        BuildTable(Db.Fs(), s,
                   {{Variant(), Variant("Keller"), Variant(2), Variant::Null()},
                    {Variant(), Variant("Brunner"), Variant(1), Variant(1)},
                    {Variant(), Variant("Graf"), Variant(3), Variant(7)},
                    {Variant(), Variant("Huber"), Variant(99), Variant(0)}});
    }
    // Wohnort and Geworben texts of every record.
    std::vector<std::pair<std::string, std::string>> Texts() {
        Db.Shut();
        TTsrDatabase db;
        db.DatabaseName = "LinkDb";
        db.Location = GetParam() == tsrfix::TsrTestDb::Container ? Db.ContainerPath() : Db.Folder();
        db.Open();
        TTsrTable t;
        t.Database = &db;
        t.TableName = "Kunden";
        t.Open();
        std::vector<std::pair<std::string, std::string>> out;
        for (t.First(); !t.Eof(); t.Next()) {
            const Variant& geworben = t.FieldByName("Geworben").Value();
            out.emplace_back(t.FieldByName("Wohnort").AsString(), geworben.IsNull() ? "NULL" : geworben.AsString());
        }
        return out;
    }
    tsrfix::TsrTestDb Db{GetParam()};
};

using TextList = std::vector<std::pair<std::string, std::string>>;

TEST_P(TTsrLinkTargetTest, LinkShowsTheReferencedRecordsDisplayColumns) {
    BuildPlaces({"Plz", "Ort"});
    BuildCustomers("Orte");
    // Trailing blanks go, a NULL part is empty, a record that is not there
    // and an id of 0 or less show as such.
    EXPECT_EQ(Texts(), (TextList{{"8000, Zürich", "NULL"},
                              {"3000, Bern", "Keller"},
                              {"1200, ", "(7)"},
                              {"(99)", "NULL"}}));
}

TEST_P(TTsrLinkTargetTest, DisplayColumnsDefaultToTheIdAndAMissingTableShowsIds) {
    BuildPlaces({});  // the indication is the AutoInc column
    BuildCustomers("Orte");
    EXPECT_EQ(Texts()[0].first, "2");
}

TEST_P(TTsrLinkTargetTest, MissingReferencedTableShowsIds) {
    BuildCustomers("Nirgends");
    EXPECT_EQ(Texts(), (TextList{{"(2)", "NULL"}, {"(1)", "Keller"}, {"(3)", "(7)"}, {"(99)", "NULL"}}));
}

INSTANTIATE_TEST_SUITE_P(Kinds, TTsrLinkTargetTest,
                         ::testing::Values(tsrfix::TsrTestDb::Container, tsrfix::TsrTestDb::Directory));

TEST(TTsrLinkTargetPartText, TextsAreCutToTheirDeclaredLength) {
    TColumnDefinition c;
    c.TypeCode = tsrcode::String;
    c.SlotSize = 5;  // four characters and the length byte
    EXPECT_EQ(LinkPartText(c, Variant("Ähnlichkeit")), "Ähnl");
    EXPECT_EQ(LinkPartText(c, Variant("ab  ")), "ab");
    EXPECT_EQ(LinkPartText(c, Variant::Null()), "");
    TColumnDefinition n;
    n.TypeCode = tsrcode::Float;
    n.SlotSize = 8;
    EXPECT_EQ(LinkPartText(n, Variant(2.5)), "2.5");
}

}  // namespace
