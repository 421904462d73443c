#pragma once
// ALTER TABLE table ADD "(" columns ")" | DROP column {"," column} |
// MODIFY "(" columns ")" | RENAME [COLUMN] old TO new | RENAME TO new, and
// RENAME [TABLE] old TO new (the same as ALTER TABLE old RENAME TO new).
// Column changes restructure the table: its records are copied into a table
// of the changed structure, which then takes the old one's place.
#include <string>
#include <vector>

#include "qdr/sql/TQdrDDLTableManipulation.h"

namespace traxel {

class TQdrDDLAlterTable : public TQdrDDLTableManipulation {
public:
    enum class TAction { Add, Drop, Modify, RenameColumn, RenameTable };

    using TQdrDDLTableManipulation::TQdrDDLTableManipulation;
    void Parse() override;
    void Execute(TQdrSQLTarget& target) override;
    std::string ClassName() const override { return "TQdrDDLAlterTable"; }

    TAction Action() const { return action_; }
    const std::vector<std::string>& DroppedColumns() const { return dropped_; }
    const std::string& OldName() const { return oldName_; }
    const std::string& NewName() const { return newName_; }

protected:
    // Reads TO new-name up to the end of the statement.
    void ParseNewName(const qdrerr::TQdrError& missingTo, const qdrerr::TQdrError& missingToAtEnd);

    TAction action_ = TAction::Add;
    std::vector<std::string> dropped_;
    std::string oldName_;  // RENAME COLUMN
    std::string newName_;  // RENAME COLUMN / RENAME TO

private:
    void ParseDropList();
    void ParseRename();
    void ChangeStructure(TQdrSQLTarget& target);
};

class TQdrDDLRenameTable : public TQdrDDLAlterTable {
public:
    using TQdrDDLAlterTable::TQdrDDLAlterTable;
    void Parse() override;
    std::string ClassName() const override { return "TQdrDDLRenameTable"; }
};

}  // namespace traxel
