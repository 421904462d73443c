#pragma once
// CREATE TABLE [IF NOT EXISTS] table "(" item {"," item} ")", where an item
// is a column definition, PRIMARY [KEY] [name] (columns), INDEX [name]
// (columns) or UNIQUE INDEX [name] (columns).
#include "qdr/sql/TQdrDDLTableManipulation.h"

namespace traxel {

class TQdrDDLCreateTable : public TQdrDDLTableManipulation {
public:
    using TQdrDDLTableManipulation::TQdrDDLTableManipulation;
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override;
    std::string ClassName() const override { return "TQdrDDLCreateTable"; }
    bool IfNotExists() const { return ifNotExists_; }

    // The public definitions the statement describes.
    void BuildDefinitions(TQdrAdvFieldDefs& fields, TQdrAdvIndexDefs& indexes) const;

private:
    void ParseItem();
    void ParseTableIndex();
    bool ifNotExists_ = false;
};

}  // namespace traxel
