// A whole payroll conversion through the window on a German desktop: the
// application adopts the user's locale (decimal comma), and still every
// amount arrives with its fraction and the schema script's version number
// 2.8 is read as 2.8.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <QListWidget>
#include <QPushButton>

#include "app/core/ConvertCommand.h"
#include "app/core/SampleWriter.h"
#include "app/core/TTableSource.h"
#include "app/core/dbm1.h"
#include "app/core/main1.h"
#include "app/gui/TmainForm.h"
#include "platform/TDataSet.h"
#include "platform/UiServices.h"
#include "support/ScopedLocale.h"
#include "support/TempDir.h"

using namespace traxel;
using traxel::testing::ScopedLocale;

namespace {

struct Window {
    Tdbm dbm;
    Tmain logic{dbm};
    TmainForm form{logic};
};

// Every float value of the table by column name, in record order.
std::map<std::string, std::vector<double>> FloatValues(const std::string& file, const std::string& table) {
    // Null fields are skipped, so a column's list can be shorter than the record count, and a
    // column without any value has no entry at all.
    TTableSource source(file, table);
    TDataSet& ds = source.DataSet();
    std::map<std::string, std::vector<double>> values;
    for (ds.First(); !ds.Eof(); ds.Next())
        for (int i = 0; i < ds.FieldCount(); ++i)
            if (ds.Fields(i).DataType() == TFieldType::ftFloat && !ds.Fields(i).IsNull())
                values[ds.Fields(i).FieldName()].push_back(ds.Fields(i).AsFloat());
    return values;
}

TEST(TmainFormPayroll, ConversionUnderACommaLocaleKeepsEveryFraction) {
    // Set before the sample is written and converted, so that both happen under the decimal comma.
    ScopedLocale locale("de_DE.UTF-8");
    // Skipped rather than run under another locale, where the test would pass without proving
    // anything.
    if (!locale.Available()) GTEST_SKIP() << "de_DE.UTF-8 is not installed (scripts/bootstrap generates it)";
    TempDir dir;
    SampleOptions options;
    options.Product = "sa";
    options.Folder = dir.Path();
    options.Records = 120;
    const SampleResult sample = WriteSample(options);

    ScriptedUiServices ui;
    ScopedUi scope(ui);
    Window w;
    w.form.ProgList()->setCurrentRow(ProductRowOf("sa"));
    ui.OpenPaths.push_back(sample.MainFile);
    w.form.OpenButton()->click();
    w.form.ConvertButton()->click();
    ASSERT_FALSE(ui.Messages.empty());
    EXPECT_EQ(ui.Messages.back().Text, "Datenbank konvertiert");

    {
        TTableSource version(sample.MainFile, "Version");
        ASSERT_FALSE(version.DataSet().IsEmpty());
        // A number parser following the German locale would stop at the point and turn "2.8" into
        // 2.
        EXPECT_DOUBLE_EQ(version.DataSet().FieldByName("Nr").AsFloat(), 2.8);
    }
    // Counts values with a fraction, to show that the comparison had something to lose.
    int fractions = 0;
    for (const SampleDatabase& db : SampleLayout("sa")) {
        // Both reads below open MainFile, so tables of the layout's other databases are passed
        // over.
        if (db.File != "gehalt.sa") continue;
        for (const std::string& table : db.Tables) {
            const auto before = FloatValues(sample.MainFile + ".~c1", table);
            const auto after = FloatValues(sample.MainFile, table);
            for (const auto& [column, values] : before) {
                auto it = after.find(column);
                if (it == after.end()) continue;  // a column the schema renames
                // Compares exact doubles in record order, so a lost fraction, a dropped value or a
                // changed order fails here.
                EXPECT_EQ(it->second, values) << table << "." << column;
                // The cast cuts off the fraction: 12.5 becomes 12, differs and adds 1, while 12.0
                // adds 0.
                for (double v : values) fractions += v != double(int64_t(v));
            }
        }
    }
    EXPECT_GT(fractions, 0) << "the sample holds amounts with fractions";
}

}  // namespace
