// Candidate keys, check constraints and foreign keys survive a
// restructuring: the primary key follows a renamed column and gets its
// index built from the records (a record colliding on it is left out), the
// constraints and foreign keys come through unchanged, and a key over a
// column the new table lacks is refused with the old table kept.
#include <gtest/gtest.h>

#include "support/TsrFixtures.h"
#include "tsr/dataset/TTsrDatabase.h"
#include "tsr/dataset/TTsrTable.h"
#include "tsr/errors/TsrErrors.h"

using namespace traxel;
using tsrfix::Col;

namespace {

class TsrRestructureKey : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        TTsrTableSpec s;
        s.TableName = "Artikel";
        s.Level = GetParam();
        s.Columns = {Col("Id", tsrcode::AutoInc), Col("Nr", tsrcode::Integer), Col("Name", tsrcode::String, 20)};
        s.CandidateKeys = {TTsrCandidateKeyDef{1, "", "Nr"}};
        s.Constraints = {TConstraint{"NrPositiv", "Nr > 0", ""}};
        TTsrForeignKeyDef fk;
        fk.Texts[0] = "FK_Gruppe";
        fk.Texts[1] = "Gruppen";
        fk.Texts[2] = "Nr";
        fk.Texts[3] = "Nr";
        fk.Options[0] = 1;
        fk.Options[1] = 2;
        s.ForeignKeys = {fk};
        BuildTable(Db.Fs(), s,
                   {{Variant(), Variant(1), Variant("Schraube")},
                    {Variant(), Variant(2), Variant("Mutter")},
                    {Variant(), Variant(2), Variant("Mutter doppelt")},
                    {Variant(), Variant(3), Variant("Dübel")}});
        Db.Shut();
        db_.DatabaseName = "KeyDb";
        db_.Location = Db.ContainerPath();
        T.Database = &db_;
        T.TableName = "Artikel";
        T.Open();
    }
    void TearDown() override { db_.Close(); }

    tsrfix::TsrTestDb Db{tsrfix::TsrTestDb::Container};
    TTsrDatabase db_;
    TTsrTable T;
};

TEST_P(TsrRestructureKey, KeysConstraintsAndForeignKeysSurviveARename) {
    ASSERT_EQ(T.IndexDefs().Count(), 1);
    EXPECT_EQ(T.IndexDefs()[0].Name, "sys_Primary");
    EXPECT_TRUE(T.IndexDefs()[0].Options & ixPrimary);
    const auto constraints = T.Constraints;
    const auto foreignKeys = T.ForeignKeyDefs;
    ASSERT_EQ(constraints.size(), 1u);
    ASSERT_EQ(foreignKeys.size(), 1u);

    T.FieldDefsTsr()[1].Name = "Nummer";
    T.AlterTable();
    ASSERT_TRUE(T.Active());
    // The duplicate Nr 2 is left out by the key's unique index.
    EXPECT_EQ(T.RecordCount(), 3);
    std::vector<std::string> names;
    for (T.First(); !T.Eof(); T.Next()) names.push_back(T.FieldByName("Name").AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"Schraube", "Mutter", "Dübel"}));

    ASSERT_EQ(T.IndexDefs().Count(), 1);
    EXPECT_EQ(T.IndexDefs()[0].Fields, "Nummer");
    EXPECT_TRUE(T.IndexDefs()[0].Options & ixPrimary);
    const auto& h = T.Files()->Header();
    ASSERT_EQ(h.CandidateKeys.size(), 1u);
    EXPECT_EQ(h.CandidateKeys[0].Kind, 1);
    EXPECT_NE(std::find(h.Indexes.begin(), h.Indexes.end(), "sys_Primary"), h.Indexes.end());
    ASSERT_EQ(T.Constraints.size(), 1u);
    EXPECT_EQ(T.Constraints[0].Name, constraints[0].Name);
    EXPECT_EQ(T.Constraints[0].Expression, constraints[0].Expression);
    ASSERT_EQ(T.ForeignKeyDefs.size(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(T.ForeignKeyDefs[0].Texts[i], foreignKeys[0].Texts[i]);
    EXPECT_EQ(T.ForeignKeyDefs[0].Options[0], 1);
    EXPECT_EQ(T.ForeignKeyDefs[0].Options[1], 2);

    // The key's index fits the new table: a plain open checks it.
    T.Close();
    T.Open();
    EXPECT_EQ(T.RecordCount(), 3);
}

TEST_P(TsrRestructureKey, AKeyOverAMissingColumnIsRefusedAndTheTableKept) {
    T.IndexDefs()[0].Fields = "Gibtsnicht";
    try {
        T.AlterTable();
        FAIL() << "restructured with a key over a missing column";
    } catch (const ETesseraError& e) {
        EXPECT_EQ(e.ReasonCode, -98);
        EXPECT_NE(std::string(e.what()).find("Altering table Artikel"), std::string::npos);
    }
    ASSERT_TRUE(T.Active());
    EXPECT_EQ(T.RecordCount(), 4);
    EXPECT_EQ(T.IndexDefs()[0].Fields, "Nr");
}

INSTANTIATE_TEST_SUITE_P(Levels, TsrRestructureKey, ::testing::Values(4, 5));

}  // namespace
