// The product profiles carry the file rules the conversion and its dry run
// share: the journal plan of a payroll set, the backup name and the routine
// a product runs. The check shows the plan's answers, the run acts on them,
// and the restore finds the backup where the run put it.
#include "app/core/ProductProfiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/core/ConvertCommand.h"
#include "app/core/PreflightCheck.h"
#include "app/core/RestoreBackup.h"
#include "app/core/SampleWriter.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"
#include "tsr/errors/TsrReasons.h"
#include "support/FileBytes.h"
#include "support/TempDir.h"

namespace traxel {
namespace {

SampleResult WriteProductSample(const std::string& product, const TempDir& dir) {
    SampleOptions opt;
    opt.Product = product;
    opt.Folder = dir.Path();
    opt.Records = 5;
    return WriteSample(opt);
}

int Convert(const std::string& product, const std::string& source) {
    TConvertRequest request;
    request.Product = product;
    request.Source = source;
    std::ostringstream log, messages;
    return RunConvertCommand(request, log, messages);
}

// The Quader DB files of a folder that a payroll run may create.
std::set<std::string> YearlyTargets(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("gehalt_", 0) == 0) files.insert(e.path().string());
    }
    return files;
}

TEST(ProductProfiles, TheCheckShowsTheJournalPlanAndTheRunConvertsExactlyIt) {
    TempDir dir;
    const SampleResult sample = WriteProductSample("sa", dir);
    const std::vector<TJournalPlanEntry> plan = JournalPlan(sample.MainFile);

    // The sample's journals cover every rule: two years converted, one
    // before the first year and one "bak" copy skipped.
    std::set<std::string> planned;
    int skipped = 0;
    for (const TJournalPlanEntry& j : plan) {
        EXPECT_NE(j.Target.empty(), j.SkipReason.empty()) << j.File;
        if (j.Target.empty()) ++skipped;
        else planned.insert(j.Target);
    }
    EXPECT_EQ(planned, (std::set<std::string>{dir.File("gehalt_2004.sa"), dir.File("gehalt_2005a.sa")}));
    EXPECT_EQ(skipped, 2);

    const TPreflightReport check = PreflightCheck("sa", sample.MainFile);
    ASSERT_EQ(check.Journals.size(), plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        EXPECT_EQ(check.Journals[i].File, plan[i].File);
        EXPECT_EQ(check.Journals[i].YearText, plan[i].YearText) << plan[i].File;
        EXPECT_EQ(check.Journals[i].Target, plan[i].Target) << plan[i].File;
        EXPECT_EQ(check.Journals[i].Converted, !plan[i].Target.empty()) << plan[i].File;
        if (plan[i].Target.empty()) {
            EXPECT_EQ(check.Journals[i].Reason, plan[i].SkipReason) << plan[i].File;
        }
    }

    ASSERT_EQ(Convert("sa", sample.MainFile), kConvertOk);
    EXPECT_EQ(YearlyTargets(dir.Path()), planned);
}

TEST(ProductProfiles, TheBackupNameIsWhereTheRunPutsTheOldFileAndWhereCheckAndRestoreLook) {
    TempDir dir;
    const SampleResult sample = WriteProductSample("kvt", dir);
    const std::string backup = BackupFileName(sample.MainFile);

    // A file under the backup name stops the run; the check names it.
    std::ofstream(backup) << "taken";
    const TPreflightReport blocked = PreflightCheck("kvt", sample.MainFile);
    ASSERT_EQ(blocked.Problems.size(), 1u);
    EXPECT_NE(blocked.Problems[0].find(backup), std::string::npos) << blocked.Problems[0];
    EXPECT_NE(Convert("kvt", sample.MainFile), kConvertOk);
    EXPECT_EQ(ReadFileBytes(backup), "taken");

    std::filesystem::remove(backup);
    EXPECT_TRUE(PreflightCheck("kvt", sample.MainFile).Problems.empty());
    ASSERT_EQ(Convert("kvt", sample.MainFile), kConvertOk);
    EXPECT_TRUE(FileExists(backup));

    ScriptedUiServices ui;
    ui.Answers.push_back(mrNo);
    ScopedUi scope(ui);
    EXPECT_EQ(RestoreBackup(sample.MainFile).Backup, backup);
}

// Every product of the list has a profile; its routine decides what the
// check looks at: only a payroll set has yearly journals.
TEST(ProductProfiles, EveryProductHasARoutineAndTheCheckFollowsIt) {
    for (const char* code : {"ven", "kvt", "rb", "sa"}) {
        const TProductProfile* profile = FindProductProfile(code);
        ASSERT_NE(profile, nullptr) << code;
        TempDir dir;
        const SampleResult sample = WriteProductSample(code, dir);
        const TPreflightReport check = PreflightCheck(code, sample.MainFile);
        EXPECT_EQ(!check.Journals.empty(), profile->Routine == TRoutineKind::rkPayroll) << code;
        EXPECT_EQ(check.Databases.size(), 1 + profile->Companions.size() +
                                              (profile->Routine == TRoutineKind::rkPayroll ? 2 : 0))
            << code;
    }
}

}  // namespace
}  // namespace traxel

TEST(ProductProfiles, RepairIsForBadIndexesAndUnopenableMemoOrBlobFiles) {
    const std::pair<int, bool> cases[] = {{-traxel::tsr_reason::InconsistentIndex, true}, {-traxel::tsr_reason::CannotOpenMemoFile, true},
                                          {-traxel::tsr_reason::CannotOpenBlobFile, true}, {traxel::tsr_reason::InconsistentIndex, false},
                                          {-traxel::tsr_reason::CannotOpenFile, false},    {0, false}};
    for (const auto& [reason, repair] : cases) EXPECT_EQ(traxel::NeedsRepair(reason), repair) << reason;
}
