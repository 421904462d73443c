// A record the target refuses is logged and the copy goes on; a failure of
// the target's storage (a write that did not reach the disk, a full disk)
// is no refused record: the copy ends with that error, so that no caller
// can take the records after it for copied or merely refused.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "DataSetFixtures.h"
#include "datautil/TCopyObserver.h"
#include "datautil/DBMod.h"

using namespace traxel;
using namespace traxel::testing;

namespace {

// A target whose n-th post fails with the exception the test chooses.
class FailingTarget : public TestTable {
public:
    int FailAt = 0;
    std::function<void()> Raise;

protected:
    void InternalPost() override {
        if (++posts_ == FailAt) Raise();
        TestTable::InternalPost();
    }

private:
    int posts_ = 0;
};

struct Rejections : TCopyObserver {
    int Count = 0;
    void RecordRejected(TDataSet&, int, const std::string&) override { ++Count; }
};

std::unique_ptr<TestTable> ThreeRows() {
    auto s = MakeTable({{"Nr", TFieldType::ftInteger}});
    for (int i = 1; i <= 3; ++i) AddRow(*s, {i});
    return s;
}

std::unique_ptr<FailingTarget> Target(int failAt, std::function<void()> raise) {
    auto t = std::make_unique<FailingTarget>();
    t->FieldDefs().Add("Nr", TFieldType::ftInteger, 0);
    t->CreateDataSet();
    t->FailAt = failAt;
    t->Raise = std::move(raise);
    return t;
}

TEST(TableCopyStorageFailure, RefusedRecordIsLoggedAndTheCopyGoesOn) {
    LogReset log;
    Rejections rejected;
    SetCopyObserver(&rejected);
    auto s = ThreeRows();
    auto t = Target(2, [] { throw EDatabaseError("Schlüssel doppelt"); });
    EXPECT_EQ(CopyRecords(*s, *t), 2);
    SetCopyObserver(nullptr);
    EXPECT_EQ(Dump(*t), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Schlüssel doppelt"});
    EXPECT_EQ(rejected.Count, 1);
}

TEST(TableCopyStorageFailure, StorageFailureEndsTheCopyWithTheError) {
    for (int failAt : {1, 2, 3}) {
        SCOPED_TRACE(failAt);
        LogReset log;
        Rejections rejected;
        SetCopyObserver(&rejected);
        auto s = ThreeRows();
        auto t = Target(failAt, [] { throw EInOutError("Datenträger voll", ENOSPC); });
        try {
            CopyRecords(*s, *t);
            ADD_FAILURE() << "the copy went on past a failed write";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.ErrorCode, ENOSPC);
        }
        SetCopyObserver(nullptr);
        // Nothing after the failure was tried, the failed record is not
        // counted as refused, and the target is not left half-edited.
        EXPECT_EQ(int(Dump(*t).size()), failAt - 1);
        EXPECT_EQ(rejected.Count, 0);
        EXPECT_EQ(t->State(), TDataSetState::dsBrowse);
        EXPECT_FALSE(t->ControlsDisabled());
    }
}

}  // namespace
