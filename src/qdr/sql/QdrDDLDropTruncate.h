#pragma once
// DROP TABLE [IF EXISTS] table. A missing table is no error, with or
// without IF EXISTS: a schema script starts every table with a DROP TABLE of
// a table the new database does not hold yet.
#include "qdr/sql/TQdrDDLTableManipulation.h"

namespace traxel {

class TQdrDDLDropTable : public TQdrDDLTableManipulation {
public:
    using TQdrDDLTableManipulation::TQdrDDLTableManipulation;
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override;
    std::string ClassName() const override { return "TQdrDDLDropTable"; }
};

// TRUNCATE [TABLE] table: deletes every record; the table must exist.
class TQdrDDLTruncateTable : public TQdrDDLTableManipulation {
public:
    using TQdrDDLTableManipulation::TQdrDDLTableManipulation;
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override;
    std::string ClassName() const override { return "TQdrDDLTruncateTable"; }
};

}  // namespace traxel
