#pragma once
// INSERT INTO [MEMORY] [database "."] table [PASSWORD text]
// ["(" column {"," column} ")"] VALUES "(" value {"," value} ")" {"," "(" ... ")"}.
// Each row is inserted (defaults applied), its values assigned by the column
// list or by position, and posted; a failing row is cancelled and stops the
// statement, the rows posted before it stay.
#include <string>
#include <vector>

#include "qdr/sql/TQdrSQLCommand.h"

namespace traxel {

class TQdrSQLInsert : public TQdrSQLCommand {
public:
    using TQdrSQLCommand::TQdrSQLCommand;
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override;
    std::string ClassName() const override { return "TQdrSQLInsert"; }

    const TQdrSQLTableRef& Table() const { return table_; }
    const std::vector<std::string>& ColumnNames() const { return columns_; }
    const std::vector<std::vector<TQdrSQLValue>>& Rows() const { return rows_; }

private:
    void ParseTable();
    void ParseColumnNames();
    void ParseRows();
    void InsertRow(TQdrSQLRowWriter& writer, const std::vector<TQdrSQLValue>& row) const;

    TQdrSQLTableRef table_;
    std::vector<std::string> columns_;
    std::vector<std::vector<TQdrSQLValue>> rows_;
};

}  // namespace traxel
