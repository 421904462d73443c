// The window's safeguards: "Prüfen" appends the dry run to the log and
// leaves the folder as it was; "Alte Datenbank wiederherstellen..." brings
// back the old database after a conversion, only on Yes.
#include <algorithm>
#include <fstream>

#include "ConvertFixture.h"
#include "app/core/PreflightCheck.h"
#include "platform/OsFile.h"

using namespace convert_test;

namespace {

// Must match the wording of the report lines. If that changes, the damaged cases fail with 0 lines
// found, while the undamaged case would go on passing.
constexpr char kRepairNote[] = "(muss repariert werden)";

// The window after "Öffnen (Quelle)" with the path.
void ChooseSource(Session& s, const std::string& product, const std::string& source) {
    // The path is queued before the click, because btOpenClick asks for it while it runs.
    s.Choose(product);
    s.ui.OpenPaths.push_back(source);
    s.main.btOpenClick();
}

// One sample and the closing message it must lead to; Damaged also decides whether a repair line
// is expected in the log.
struct CheckCase {
    const char* Product;
    bool Damaged;
    const char* Message;
    TMsgDlgType Type;
};

class MainSafeguardsCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(MainSafeguardsCheck, AppendsThePredictionAndWritesNothing) {
    const CheckCase c = GetParam();
    SampleOptions o;
    o.Product = c.Product;
    o.Records = 8;
    if (c.Damaged) o.Damage = SampleOptions::TDamage::DisplayIndex;
    SampleSet set(o);
    const std::string source = set.Written().MainFile;
    Session s;
    ChooseSource(s, c.Product, source);
    // A line from before the check, to prove that the report is appended and the log not cleared.
    s.main.lLog.Add("vorher");
    // Taken after the source was chosen, so the comparison covers the click on "Prüfen" alone.
    const auto before = Snapshot(set.Set());
    s.main.btCheckClick();
    EXPECT_EQ(Snapshot(set.Set()), before);

    // The earlier line stays; then an empty line, the heading and the
    // report exactly as the dry run gives it.
    const std::vector<std::string> expected = PreflightCheck(c.Product, source, s.main.lZiel.Caption).Lines();
    const std::vector<std::string>& log = s.main.lLog.Items;
    // The 3 are "vorher", the empty line and the heading. This has to be an ASSERT: with a shorter
    // log the indexes and std::equal below would read past its end.
    ASSERT_EQ(log.size(), 3 + expected.size());
    EXPECT_EQ(log[0], "vorher");
    EXPECT_EQ(log[1], "");
    EXPECT_EQ(log[2], "Prüfung: " + source);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), log.begin() + 3));

    std::vector<std::string> repair;
    for (const std::string& line : log)
        if (line.find(kRepairNote) != std::string::npos) repair.push_back(line);
    if (c.Damaged) {
        ASSERT_EQ(repair.size(), 1u);
        // rfind(text, 0) == 0 means "starts with". The blank after the name keeps a table whose
        // name merely begins the same from matching.
        EXPECT_EQ(repair[0].rfind("  " + DamagedTable(c.Product) + " ", 0), 0u) << repair[0];
    } else {
        // The text after << is evaluated only when the check fails, and then repair has a first
        // element.
        EXPECT_TRUE(repair.empty()) << repair.front();
    }
    ASSERT_EQ(s.ui.Messages.size(), 1u);
    EXPECT_EQ(s.ui.Messages[0].Text, c.Message);
    EXPECT_EQ(s.ui.Messages[0].Type, c.Type);
}

INSTANTIATE_TEST_SUITE_P(
    Samples, MainSafeguardsCheck,
    ::testing::Values(
        CheckCase{"ven", true, "Prüfung beendet, bitte Hinweise im Protokoll beachten", TMsgDlgType::mtWarning},
        CheckCase{"sa", true, "Prüfung beendet, bitte Hinweise im Protokoll beachten", TMsgDlgType::mtWarning},
        CheckCase{"kvt", false, "Prüfung beendet", TMsgDlgType::mtInformation}));

TEST(MainSafeguardsCheck, AnObstacleEndsInTheWarning) {
    SampleOptions o;
    o.Product = "kvt";
    o.Records = 4;
    SampleSet set(o);
    // The stream is a temporary, closed at the end of the statement, so "alt" is on disk before
    // the check runs. The sample is undamaged, which leaves this taken backup name as the reason
    // for the warning.
    std::ofstream(set.Set("mannzeit.kvt.~c1")) << "alt";
    Session s;
    ChooseSource(s, "kvt", set.Written().MainFile);
    s.main.btCheckClick();
    EXPECT_EQ(s.ui.LastMessage(), "Prüfung beendet, bitte Hinweise im Protokoll beachten");
    EXPECT_EQ(FileBytes(set.Set("mannzeit.kvt.~c1")), "alt");
}

TEST(MainSafeguardsCheck, NeedsAProductAndAnExistingSource) {
    Session s;
    s.main.btCheckClick();
    ASSERT_EQ(s.ui.Messages.size(), 1u);
    EXPECT_EQ(s.ui.Messages[0].Text, "Zuerst Programm wählen!");
    EXPECT_EQ(s.ui.Messages[0].Type, TMsgDlgType::mtError);

    s.Choose("ven");
    s.main.btCheckClick();  // source still "XX"
    TempDir dir;
    // Set directly, since the file does not exist. Both clicks with a product but no usable source
    // stay silent: the count remains at the 1 message from the start, and the log stays empty.
    s.main.lQuelle.Caption = dir.File("vendaro.ven");  // gone meanwhile
    s.main.btCheckClick();
    EXPECT_EQ(s.ui.Messages.size(), 1u);
    EXPECT_TRUE(s.main.lLog.Items.empty());
}

TEST(MainSafeguardsRestore, AfterAConversionYesBringsBackTheSourceAndNoLeavesAll) {
    SampleOptions o;
    o.Product = "ven";
    o.Records = 8;
    SampleSet set(o);
    // Only the file name is kept, because the same name is looked up in both set.Set() and
    // set.Orig().
    const std::string main = ExtractFileName(set.Written().MainFile);
    Session s;
    s.Convert("ven", set.Set(main));
    ASSERT_EQ(s.main.LastOutcome(), TRunOutcome::roConverted);
    // Kept for later: after the restore these bytes must be found under ".neu".
    const std::string converted = FileBytes(set.Set(main));

    // No: asked once, nothing moves.
    const size_t shown = s.ui.Messages.size();
    const auto before = Snapshot(set.Set());
    s.ui.Answers.push_back(mrNo);
    s.main.RestoreClick();
    EXPECT_EQ(Snapshot(set.Set()), before);
    // Counted from shown, because the conversion may have left messages of its own.
    ASSERT_EQ(s.ui.Messages.size(), shown + 1);
    EXPECT_EQ(s.ui.Messages.back().Text, "Alte Datenbank wiederherstellen?");
    EXPECT_EQ(s.main.lLog.Items.back(), "Nicht wiederhergestellt");

    // Yes: the old file byte for byte under its name, the new one aside.
    s.ui.Answers.push_back(mrYes);
    s.main.RestoreClick();
    EXPECT_EQ(FileBytes(set.Set(main)), FileBytes(set.Orig(main)));
    EXPECT_EQ(FileBytes(set.Set(main + ".neu")), converted);
    EXPECT_FALSE(FileExists(set.Set(main + ".~c1")));
    // Three more than before: the question answered with No, the question answered with Yes, and
    // the success message.
    ASSERT_EQ(s.ui.Messages.size(), shown + 3);
    EXPECT_EQ(s.ui.Messages.back().Type, TMsgDlgType::mtInformation);
    EXPECT_EQ(s.ui.Messages.back().Text.rfind("Alte Datenbank wiederhergestellt: " + set.Set(main), 0), 0u);
    EXPECT_EQ(s.main.lLog.Items.back(), s.ui.Messages.back().Text);
}

TEST(MainSafeguardsRestore, RefusedRenameEndsInTheErrorAndNothingMoves) {
    TempDir dir;
    const std::string db = dir.File("vendaro.ven");
    std::ofstream(db) << "neu";
    std::ofstream(db + ".~c1") << "alt";
    // The name the restore needs for the new database is already taken. Three different contents
    // make any move or overwrite visible in the byte checks at the end.
    std::ofstream(db + ".neu") << "frueher";
    Session s;
    s.main.RestoreClick();  // no product: nothing, not even the question
    s.Choose("ven");
    s.main.RestoreClick();  // no source chosen
    EXPECT_TRUE(s.ui.Messages.empty());

    // The labels are set by hand, so no conversion is needed; the files above stand for its
    // result.
    s.main.lQuelle.Caption = db;
    s.main.lZiel.Caption = db;
    s.ui.Answers.push_back(mrYes);
    s.main.RestoreClick();
    // The question and then the error, which must name the file in the way.
    ASSERT_EQ(s.ui.Messages.size(), 2u);
    EXPECT_EQ(s.ui.Messages[1].Type, TMsgDlgType::mtError);
    EXPECT_NE(s.ui.Messages[1].Text.find(db + ".neu"), std::string::npos) << s.ui.Messages[1].Text;
    EXPECT_EQ(FileBytes(db), "neu");
    EXPECT_EQ(FileBytes(db + ".~c1"), "alt");
    EXPECT_EQ(FileBytes(db + ".neu"), "frueher");
}

}  // namespace
