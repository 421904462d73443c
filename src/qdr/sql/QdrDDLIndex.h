/*
 * Declares the statement objects for creating and dropping an index. Each one gathers its table
 * and index while parsing and passes both to the target when executed, so the order is construct,
 * Parse, Execute.
 */
#pragma once
// CREATE [UNIQUE] INDEX name ON table "(" columns ")" and
// DROP INDEX [database "."] table "." index [PASSWORD text].
#include "qdr/sql/TQdrDDLTableManipulation.h"

namespace traxel {

class TQdrDDLCreateIndex : public TQdrDDLTableManipulation {
public:
    using TQdrDDLTableManipulation::TQdrDDLTableManipulation;
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override;
    std::string ClassName() const override { return "TQdrDDLCreateIndex"; }
    // The reference points into this statement object and must not outlive it; before Parse the
    // clause holds its defaults.
    const TQdrSQLIndexClause& Index() const { return index_; }

private:
    TQdrSQLIndexClause index_;
};

class TQdrDDLDropIndex : public TQdrDDLTableManipulation {
public:
    using TQdrDDLTableManipulation::TQdrDDLTableManipulation;
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override;
    std::string ClassName() const override { return "TQdrDDLDropIndex"; }
    const std::string& IndexName() const { return indexName_; }

private:
    std::string indexName_;
};

}  // namespace traxel
