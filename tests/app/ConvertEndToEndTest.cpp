// End-to-end conversions of sample sets: every record arrives with equal
// values under the mapped names, and the old files stay as they were.
#include <algorithm>
#include <filesystem>

#include "ConvertFixture.h"
#include "platform/CodePage.h"
#include "platform/OsFile.h"
#include "util/TextSearch.h"

using namespace convert_test;

namespace {

constexpr int kRecords = 12;

// One source database of a product and the new file its tables go to.
struct Route {
    std::string Source;  // relative to the set
    std::string Target;  // relative to the set
};

struct ProductCase {
    std::string Code;
    std::vector<Route> Routes;
    std::vector<std::string> Absent;  // files that must not be created
};

void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.Code; }

std::vector<ProductCase> Cases() {
    return {
        {"ven", {{"vendaro.ven", "vendaro.ven"}, {"posten.pst", "vendaro.ven"}, {"kontakt.knt", "vendaro.ven"}}, {}},
        {"kvt", {{"mannzeit.kvt", "mannzeit.kvt"}, {"kontakt.knt", "mannzeit.kvt"}}, {}},
        {"rb", {{"stundenbuch.rb", "stundenbuch.rb"}, {"kontakt.knt", "stundenbuch.rb"}}, {}},
        {"sa",
         {{"gehalt.sa", "gehalt.sa"}, {"buch/buch_2004.sa", "gehalt_2004.sa"}, {"buch/buch_2005a.sa", "gehalt_2005a.sa"}},
         {"gehalt_1999.sa", "gehalt_2004bak.sa", "gehalt_bak.sa"}},
    };
}

// The target name of a source column under the product's field maps.
std::string TargetColumn(const std::string& product, const std::string& table, const std::string& column) {
    static const std::map<std::string, std::string> kMaps = {
        {"time/Firma/Z1-Von", "Z1Von"}, {"time/Firma/Z1-Bis", "Z1Bis"}, {"time/Firma/Z2-Tag", "Z2Tag"},
        {"time/Zeit/Von", "Start"},     {"time/Zeit/Bis", "End"},       {"sa/Personal/SUVA-Code", "UVG-Code"},
        {"sa/Lohnart/SUVA", "UVG"}};
    const std::string family = product == "kvt" || product == "rb" ? "time" : product;
    auto it = kMaps.find(family + "/" + table + "/" + column);
    return it == kMaps.end() ? column : it->second;
}

// Tables the product's routine copies from a source database.
bool IsCopied(const std::string& product, const std::string& table) {
    if (product == "ven") return FoldCaseSameLength(table) != "version";
    return table != "Version";
}

// The window's side: every log line, the progress, and the copy progress
// with the final count of each table.
struct RecordingView : TmainView {
    std::vector<std::string> Lines;
    std::vector<int> Progress;
    std::map<std::string, std::pair<int, int>> LastCopy;  // table: done, total
    void LogLineAdded(const std::string& line) override { Lines.push_back(line); }
    void ProgressChanged(int position) override { Progress.push_back(position); }
    void CopyProgress(const std::string& table, int done, int total) override { LastCopy[table] = {done, total}; }
};

class ConvertEndToEnd : public ::testing::TestWithParam<ProductCase> {
protected:
    void SetUp() override { CopyAutoInc = false; }
};

// Compares one source table with its target table; rejected holds the
// 1-based positions of the source records the target refused.
void ExpectTableArrived(const std::string& product, const std::string& sourceFile, const std::string& targetFile,
                        const std::string& table, const std::set<int>& rejected, bool autoIncCarried) {
    SCOPED_TRACE(sourceFile + " " + table);
    Rows src = ReadTessera(sourceFile, table);
    Rows dst = ReadQuader(targetFile, table);
    ASSERT_EQ(dst.Values.size() + rejected.size(), src.Values.size());
    size_t k = 0;
    for (size_t i = 0; i < src.Values.size(); ++i) {
        if (rejected.count(int(i) + 1)) continue;
        for (size_t c = 0; c < src.Names.size(); ++c) {
            const int d = dst.Field(TargetColumn(product, table, src.Names[c]));
            if (d < 0) continue;
            const Variant& want = src.Values[i][c];
            const Variant& got = dst.Values[k][size_t(d)];
            if (!autoIncCarried && !want.IsClear() && dst.Names[size_t(d)] == "Adrnr") continue;
            EXPECT_TRUE(SameValue(want, got)) << "record " << i + 1 << " field " << src.Names[c] << ": "
                                              << want.AsString() << " != " << got.AsString();
        }
        ++k;
    }
}

TEST_P(ConvertEndToEnd, EveryRecordArrivesAndTheOldFilesStayAsTheyWere) {
    const ProductCase& pc = GetParam();
    SampleOptions opt;
    opt.Product = pc.Code;
    opt.Records = kRecords;
    SampleSet set(opt);
    RejectedRecorder rejected;
    Session s;
    RecordingView view;
    s.main.SetView(&view);
    s.Convert(pc.Code, set.Set(pc.Routes.front().Source));
    EXPECT_EQ(view.Lines, s.main.lLog.Items);
    ASSERT_FALSE(view.Progress.empty());
    EXPECT_EQ(view.Progress.back(), 0);
    EXPECT_EQ(*std::max_element(view.Progress.begin(), view.Progress.end()), 100);
    // The payroll set copies each table once per database: the last copy
    // of a name is the one the view saw last.
    std::map<std::string, int> lastRead;
    for (const TTableCopyFigures& f : s.main.Report().Tables) lastRead[f.SourceTable] = f.Read;
    for (const auto& [table, read] : lastRead) {
        EXPECT_EQ(view.LastCopy[table].first, read) << table;
        EXPECT_EQ(view.LastCopy[table].second, read) << table;
    }

    EXPECT_EQ(s.main.LastOutcome(), TRunOutcome::roConverted);
    EXPECT_EQ(s.MessageTexts(), std::vector<std::string>{"Datenbank konvertiert"});
    EXPECT_EQ(s.main.pBar.Position, 0);

    // The main database became the backup, byte for byte; every other
    // source file is untouched; no working copy or lock file is left.
    const std::string mainFile = pc.Routes.front().Source;
    EXPECT_EQ(FileBytes(set.Set(mainFile + ".~c1")), FileBytes(set.Orig(mainFile)));
    std::map<std::string, std::string> after = Snapshot(set.Set());
    for (const auto& [rel, bytes] : Snapshot(set.Orig())) {
        if (rel == mainFile) continue;
        EXPECT_EQ(after[rel], bytes) << rel;
    }
    for (const auto& [rel, bytes] : after) {
        EXPECT_EQ(rel.find(".~tmp"), std::string::npos) << rel;
        EXPECT_EQ(rel.find('!'), std::string::npos) << rel;
    }
    for (const std::string& absent : pc.Absent) EXPECT_FALSE(FileExists(set.Set(absent))) << absent;

    int tablesCompared = 0;
    for (const SampleDatabase& db : SampleLayout(pc.Code)) {
        auto route = std::find_if(pc.Routes.begin(), pc.Routes.end(), [&](const Route& r) { return r.Source == db.File; });
        if (route == pc.Routes.end()) continue;
        const std::string read = db.File == mainFile ? set.Set(mainFile + ".~c1") : set.Set(db.File);
        for (const std::string& table : db.Tables) {
            if (!IsCopied(pc.Code, table)) continue;
            ExpectTableArrived(pc.Code, set.Orig(db.File), set.Set(route->Target), table,
                               rejected.Rejected[read + "|" + table], pc.Code == "ven");
            ++tablesCompared;
        }
    }
    EXPECT_EQ(size_t(tablesCompared), s.main.Report().Tables.size());

    // Each refused record is logged once, inside its table's block, and the
    // block ends with the figures line.
    for (const TTableCopyFigures& f : s.main.Report().Tables) {
        const std::vector<std::string>& log = s.main.lLog.Items;
        // Each target table is copied once, so its header line is unique.
        auto head = std::find(log.begin(), log.end(), "[" + f.Target + ": " + f.TargetTable + "]");
        ASSERT_NE(head, log.end()) << f.TargetTable;
        auto figures = std::find(head, log.end(), FiguresLogLine(f));
        ASSERT_NE(figures, log.end());
        EXPECT_EQ(figures - head - 1, f.Failed) << f.TargetTable;
        EXPECT_EQ(f.Read, f.Posted + f.Failed) << f.TargetTable;
    }
    EXPECT_EQ(rejected.Texts.size(), size_t([&] {
                  int n = 0;
                  for (const auto& f : s.main.Report().Tables) n += f.Failed;
                  return n;
              }()));
}

INSTANTIATE_TEST_SUITE_P(Products, ConvertEndToEnd, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.Code; });

// The orders conversion leaves out every table named "version", so the new
// Version table holds only the script's own row.
TEST(ConvertEndToEndRules, OrdersConversionKeepsOnlyTheScriptsVersionRow) {
    CopyAutoInc = false;
    SampleOptions opt;
    opt.Product = "ven";
    opt.Records = 3;
    SampleSet set(opt);
    Session s;
    s.Convert("ven", set.Set("vendaro.ven"));
    Rows version = ReadQuader(set.Set("vendaro.ven"), "Version");
    ASSERT_EQ(version.Values.size(), 1u);
    EXPECT_EQ(version.Values[0][size_t(version.Field("Bez"))].AsString(), "Ven_Conv");
    for (const std::string& line : s.main.lLog.Items) EXPECT_EQ(line.find(": Version]"), std::string::npos) << line;
}

}  // namespace
