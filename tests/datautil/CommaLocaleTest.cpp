// The number paths of the utilities under a comma locale (a German or Swiss
// desktop): typed and imported numbers keep their fraction, exports write
// ".", and number filters work, exactly as under "C".
#include <gtest/gtest.h>

#include "DataSetFixtures.h"
#include "datautil/DBMod.h"
#include "support/ScopedLocale.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

std::unique_ptr<TestTable> Amounts() {
    auto t = MakeTable({{"Name", TFieldType::ftString, 20}, {"Betrag", TFieldType::ftFloat},
                        {"Preis", TFieldType::ftCurrency}});
    return t;
}

void ExpectNumberPaths() {
    LogReset log;
    auto t = Amounts();
    // Import: the values keep their fraction.
    const std::vector<std::string> lines = {"Name;Betrag;Preis", "A;12.5;2.8", "B;-3.25;1'234,50", "C;\"0.75\";7"};
    ASSERT_EQ(ImportLines(lines, *t), 3);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"A|12.5|2.8", "B|-3.25|1234.5", "C|0.75|7"}));
    // Typed text: "12,5" and "12.5" both give 12.5.
    t->First();
    ASSERT_TRUE(SetFieldText(*t, "Betrag", Variant(std::string("\"12,5\""))));
    t->Post();
    EXPECT_DOUBLE_EQ(t->FieldByName("Betrag").AsFloat(), 12.5);
    // Display and exports write ".".
    EXPECT_EQ(FieldDisplayText(*t, "Preis"), "2.80");
    std::vector<std::string> out;
    ASSERT_EQ(ExportText(*t, out, "Betrag,Preis", true, 0, ";"), 3);
    EXPECT_EQ(out, (std::vector<std::string>{"Betrag;Preis", "12.5;2.80", "-3.25;1234.50", "0.75;7.00"}));
    // Filters: a number with a fraction in the filter text.
    ASSERT_TRUE(FilterByField(*t, "Betrag", ">0.8"));
    EXPECT_EQ(t->Filter(), "[Betrag] > 0.8");
    EXPECT_EQ(t->RecordCount(), 1);
    t->SetFilter("[Betrag] < -3.2 or [Preis] = 7");
    EXPECT_EQ(t->RecordCount(), 2);
}

TEST(CommaLocale, NumbersImportFilterAndExportAsUnderC) {
    ExpectNumberPaths();
    for (const char* name : {"de_DE.UTF-8", "de_CH.UTF-8"}) {
        ScopedLocale locale(name);
        if (!locale.Available()) GTEST_SKIP() << name << " is not installed (scripts/bootstrap generates it)";
        ExpectNumberPaths();
    }
}

}  // namespace
