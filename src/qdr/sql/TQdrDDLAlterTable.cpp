#include "qdr/sql/TQdrDDLAlterTable.h"

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/sql/SqlErrors.h"
#include "qdr/sql/QdrSQLRestructure.h"

namespace traxel {

namespace {

[[noreturn]] void FieldNotFound(const std::string& name) {
    throw EDatabaseError(FormatMessage1(sqlerr::kFieldNotFoundText, name));
}

// Rewrites a field list with one name replaced (letter case ignored); the
// lists keep their "," or ";" separators as ";".
std::string RenameInList(const std::string& list, const std::string& from, const std::string& to) {
    if (list.empty()) return list;
    std::vector<std::string> names = SplitFieldList(list);
    for (auto& n : names)
        if (SameDefName(n, from)) n = to;
    return JoinFieldList(names);
}

bool ListHolds(const std::string& list, const std::string& name) {
    return FindNameIgnoringCase(SplitFieldList(list), name) >= 0;
}

}  // namespace

void TQdrDDLAlterTable::Parse() {
    // The cursor stands on TABLE.
    Next();
    ParseTableReference(kTableRefCodes, false);
    if (!Found()) {
        const TToken& last = lexer_.LastToken();
        throw EQdrException(sqlerr::kAlterActionText, {"", last.Line, last.Column}, sqlerr::kAlterActionMissing);
    }
    if (IsKw(kw::kADD) || IsKw(kw::kMODIFY)) {
        action_ = IsKw(kw::kADD) ? TAction::Add : TAction::Modify;
        Next();
        ParseColumnList();
    } else if (IsKw(kw::kDROP)) {
        action_ = TAction::Drop;
        ParseDropList();
    } else if (IsKw(kw::kRENAME)) {
        ParseRename();
        return;
    } else {
        Fail(Is(TQdrTokenKind::tkKeyword) ? sqlerr::kAlterActionWrong : sqlerr::kAlterActionMissing,
             sqlerr::kAlterActionText);
    }
    ExpectStatementEnd();
}

void TQdrDDLAlterTable::ParseDropList() {
    do {
        NextExpect(kNameKinds, sqlerr::kColumnName, sqlerr::kFieldNameExpectedText);
        // DROP COLUMN x: the word COLUMN before a name is no column.
        bool found = false;
        const TToken& peek = lexer_.PeekToken(&found);
        if (IsKw(kw::kCOLUMN) && found && peek.Kind != TQdrTokenKind::tkComma)
            NextExpect(kNameKinds, sqlerr::kColumnName, sqlerr::kFieldNameExpectedText);
        dropped_.push_back(Tok().Text);
        Next();
    } while (Is(TQdrTokenKind::tkComma));
}

void TQdrDDLAlterTable::ParseRename() {
    NextExpect(0, 0, "");
    if (IsKw(kw::kTO)) {
        action_ = TAction::RenameTable;
        NextExpect(kTableNameKinds, sqlerr::kTableRefName, sqlerr::kTableNameExpectedText);
        newName_ = TokenName();
        Next();
        ExpectStatementEnd();
        return;
    }
    action_ = TAction::RenameColumn;
    bool found = false;
    const TToken& peek = lexer_.PeekToken(&found);
    if (IsKw(kw::kCOLUMN) && found && !TQdrLexer::IsKeyword(peek, kw::kTO)) NextExpect(0, 0, "");
    if (!IsAny(kNameKinds)) Fail(sqlerr::kColumnName, sqlerr::kFieldNameExpectedText);
    oldName_ = Tok().Text;
    Next();
    ParseNewName(sqlerr::kAlterRenameTo);
}

void TQdrDDLAlterTable::ParseNewName(int32_t missingToCode) {
    if (!Found()) FailEnd(missingToCode);
    if (!IsKw(kw::kTO)) FailExpected(missingToCode, "TO");
    NextExpect(kTableNameKinds, sqlerr::kTableRefName, sqlerr::kTableNameExpectedText);
    newName_ = TokenName();
    Next();
    ExpectStatementEnd();
}

void TQdrDDLRenameTable::Parse() {
    // The cursor stands on the table name.
    action_ = TAction::RenameTable;
    ParseTableReference(kTableRefCodes, false);
    ParseNewName(sqlerr::kRenameTableTo);
}

void TQdrDDLAlterTable::Execute(TQdrSQLTarget& target) {
    try {
        if (action_ == TAction::RenameTable) {
            target.RenameTable(table_, newName_);
            return;
        }
        ChangeStructure(target);
    } catch (const std::exception& e) {
        throw EQdrException(sqlerr::kErrorAlteringTableText, {std::string(e.what())}, sqlerr::kErrorAlteringTable);
    }
}

void TQdrDDLAlterTable::ChangeStructure(TQdrSQLTarget& target) {
    TQdrAdvFieldDefs fields;
    TQdrAdvIndexDefs indexes;
    target.ReadTableDefs(table_, fields, indexes);
    std::vector<std::string> oldNames = FieldNamesOf(fields);
    std::vector<std::string> sources = oldNames;  // where each field's values come from

    switch (action_) {
        case TAction::Add:
            for (const auto& column : columns_) {
                if (fields.IndexOf(column.Name) >= 0) {
                    if (column.IfNotExists) continue;
                    throw EQdrException(sqlerr::kFieldExistsText, {column.Name}, sqlerr::kFieldExists);
                }
                fields.Add(column.ToAdvFieldDef());
                sources.emplace_back();
            }
            break;
        case TAction::Drop:
            for (const auto& name : dropped_) {
                int i = fields.IndexOf(name);
                if (i < 0) FieldNotFound(name);
                fields.Delete(i);
                sources.erase(sources.begin() + i);
                // An index over a dropped column cannot stay.
                for (int k = indexes.Count() - 1; k >= 0; --k)
                    if (ListHolds(indexes[k].Fields, name)) indexes.Delete(k);
            }
            break;
        case TAction::Modify:
            for (const auto& column : columns_) {
                TQdrAdvFieldDef* def = fields.Find(column.Name);
                if (!def) throw EQdrException(sqlerr::kFieldNotFoundText, {column.Name}, sqlerr::kModifyFieldNotFound);
                column.ApplyTo(*def);
            }
            break;
        case TAction::RenameColumn: {
            TQdrAdvFieldDef* def = fields.Find(oldName_);
            if (!def) FieldNotFound(oldName_);
            if (!SameDefName(oldName_, newName_) && fields.IndexOf(newName_) >= 0)
                throw EQdrException(sqlerr::kFieldExistsText, {newName_}, sqlerr::kFieldExists);
            def->Name = newName_;
            for (auto& index : indexes) {
                index.Fields = RenameInList(index.Fields, oldName_, newName_);
                index.DescFields = RenameInList(index.DescFields, oldName_, newName_);
                index.CaseInsFields = RenameInList(index.CaseInsFields, oldName_, newName_);
            }
            break;
        }
        case TAction::RenameTable: break;
    }
    try {
        RestructureTableByCopy(target, table_, oldNames, fields, indexes, sources);
    } catch (const std::exception& e) {
        throw EQdrException(sqlerr::kRestructureErrorText, {std::string(e.what())}, sqlerr::kRestructureError);
    }
}

}  // namespace traxel
