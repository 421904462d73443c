/*
 * Reads ALTER TABLE and RENAME TABLE statements and carries them out on a target. Parsing only
 * records the action with its columns or names, and touches no table; Execute acts on those
 * members, so it must come after Parse. A table rename goes straight to the target, while a column
 * change edits definitions read into memory and hands them over for the restructuring copy
 * together with the list of source columns.
 */
#include "qdr/sql/TQdrDDLAlterTable.h"

#include "platform/Exception.h"
#include "qdr/errors/EQdrException.h"
#include "qdr/schema/QdrDefConversions.h"
#include "qdr/errors/QdrErrors.h"
#include "qdr/sql/QdrSQLRestructure.h"

namespace traxel {

namespace {

[[noreturn]] void FieldNotFound(const std::string& name) {
    throw EDatabaseError(FormatMessage1(qdrerr::kFieldNotFoundText, name));
}

// Rewrites a field list with one name replaced (letter case ignored); the
// lists keep their "," or ";" separators as ";".
std::string RenameInList(const std::string& list, const std::string& from, const std::string& to) {
    // An absent list stays empty. Otherwise, with b renamed to x, "a,B;c" becomes "a;x;c".
    if (list.empty()) return list;
    std::vector<std::string> names = SplitFieldList(list);
    for (auto& n : names)
        if (SameDefName(n, from)) n = to;
    return JoinFieldList(names);
}

// Compares whole names, so dropping ID leaves an index over IDX alone.
bool ListHolds(const std::string& list, const std::string& name) {
    return FindNameIgnoringCase(SplitFieldList(list), name) >= 0;
}

}  // namespace

void TQdrDDLAlterTable::Parse() {
    // The cursor stands on TABLE.
    Next();
    ParseTableReference(kTableRefCodes, false);
    // No current token exists here, so the error takes its position from the last one read.
    if (!Found()) {
        const TToken& last = lexer_.LastToken();
        throw EQdrException(qdrerr::kAlterActionMissing, {"", last.Line, last.Column});
    }
    if (IsKw(kw::kADD) || IsKw(kw::kMODIFY)) {
        action_ = IsKw(kw::kADD) ? TAction::Add : TAction::Modify;
        Next();
        ParseColumnList();
    } else if (IsKw(kw::kDROP)) {
        action_ = TAction::Drop;
        ParseDropList();
    } else if (IsKw(kw::kRENAME)) {
        // ParseRename checks the statement end itself on both of its paths, hence the return past
        // the shared check below.
        ParseRename();
        return;
    } else {
        // A keyword that is no action and any other token, such as a plain name, raise different
        // errors.
        Fail(Is(TQdrTokenKind::tkKeyword) ? qdrerr::kAlterActionWrong : qdrerr::kAlterActionMissing);
    }
    ExpectStatementEnd();
}

void TQdrDDLAlterTable::ParseDropList() {
    do {
        NextExpect(kNameKinds, qdrerr::kColumnName);
        // DROP COLUMN x: the word COLUMN before a name is no column.
        bool found = false;
        // The token after COLUMN decides: in DROP COLUMN x it is skipped and x is dropped, while
        // in DROP COLUMN, y it is itself a column's name.
        const TToken& peek = lexer_.PeekToken(&found);
        if (IsKw(kw::kCOLUMN) && found && peek.Kind != TQdrTokenKind::tkComma)
            NextExpect(kNameKinds, qdrerr::kColumnName);
        dropped_.push_back(Tok().Text);
        Next();
    } while (Is(TQdrTokenKind::tkComma));
}

void TQdrDDLAlterTable::ParseRename() {
    NextRequired();
    // TO directly after RENAME means the table itself gets the new name; anything else starts a
    // column rename.
    if (IsKw(kw::kTO)) {
        action_ = TAction::RenameTable;
        NextExpect(kTableNameKinds, qdrerr::kTableRefName);
        newName_ = TokenName();
        Next();
        ExpectStatementEnd();
        return;
    }
    action_ = TAction::RenameColumn;
    bool found = false;
    const TToken& peek = lexer_.PeekToken(&found);
    // In RENAME COLUMN a TO b the word is skipped; in RENAME COLUMN TO b the TO that follows shows
    // COLUMN to be the old name.
    if (IsKw(kw::kCOLUMN) && found && !TQdrLexer::IsKeyword(peek, kw::kTO)) NextRequired();
    if (!IsAny(kNameKinds)) Fail(qdrerr::kColumnName);
    oldName_ = Tok().Text;
    Next();
    ParseNewName(qdrerr::kAlterRenameTo, qdrerr::kAlterRenameToEnd);
}

// Expects the cursor just past the old name. The caller supplies both errors, so ALTER TABLE and
// RENAME TABLE report a missing TO in their own words.
void TQdrDDLAlterTable::ParseNewName(const qdrerr::TQdrError& missingTo, const qdrerr::TQdrError& missingToAtEnd) {
    if (!Found()) FailEnd(missingToAtEnd);
    if (!IsKw(kw::kTO)) FailExpected(missingTo, "TO");
    NextExpect(kTableNameKinds, qdrerr::kTableRefName);
    newName_ = TokenName();
    Next();
    ExpectStatementEnd();
}

// Sets the action that makes the inherited Execute take the direct rename, so this statement needs
// no Execute of its own.
void TQdrDDLRenameTable::Parse() {
    // The cursor stands on the table name.
    action_ = TAction::RenameTable;
    ParseTableReference(kTableRefCodes, false);
    ParseNewName(qdrerr::kRenameTableTo, qdrerr::kRenameTableToEnd);
}

void TQdrDDLAlterTable::Execute(TQdrSQLTarget& target) {
    try {
        if (action_ == TAction::RenameTable) {
            target.RenameTable(table_, newName_);
            return;
        }
        ChangeStructure(target);
    } catch (const std::exception& e) {
        // A failure of the copy arrives already wrapped as a restructure error, and its text is
        // nested in this one.
        throw EQdrException(qdrerr::kErrorAlteringTable, {std::string(e.what())});
    }
}

// Keeps sources parallel to fields: entry i names the old column that feeds new field i. Nothing
// is changed on the target before the final copy, so an error in the checks leaves the table as it
// was.
void TQdrDDLAlterTable::ChangeStructure(TQdrSQLTarget& target) {
    TQdrAdvFieldDefs fields;
    TQdrAdvIndexDefs indexes;
    target.ReadTableDefs(table_, fields, indexes);
    std::vector<std::string> oldNames = FieldNamesOf(fields);
    std::vector<std::string> sources = oldNames;  // where each field's values come from

    switch (action_) {
        case TAction::Add:
            for (const auto& column : columns_) {
                // Columns added earlier in the same list count too, so ADD (x ..., x ...) fails on
                // the second x unless that one says IF NOT EXISTS.
                if (fields.IndexOf(column.Name) >= 0) {
                    if (column.IfNotExists) continue;
                    throw EQdrException(qdrerr::kFieldExists, {column.Name});
                }
                fields.Add(column.ToAdvFieldDef());
                // An empty source marks a field that has no old column to take values from.
                sources.emplace_back();
            }
            break;
        case TAction::Drop:
            for (const auto& name : dropped_) {
                int i = fields.IndexOf(name);
                if (i < 0) FieldNotFound(name);
                // Both lists lose the same position: dropping B from A, B, C leaves A, C in each.
                // A name listed twice is not found the second time.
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
                if (!def) throw EQdrException(qdrerr::kModifyFieldNotFound, {column.Name});
                column.ApplyTo(*def);
            }
            break;
        case TAction::RenameColumn: {
            TQdrAdvFieldDef* def = fields.Find(oldName_);
            if (!def) FieldNotFound(oldName_);
            // A change of letter case alone, such as id to ID, finds the column itself and must
            // not count as a clash.
            if (!SameDefName(oldName_, newName_) && fields.IndexOf(newName_) >= 0)
                throw EQdrException(qdrerr::kFieldExists, {newName_});
            // The source entry keeps the old name, which is how the copy still finds the values:
            // renaming Name to Title gives field Title with source Name.
            def->Name = newName_;
            for (auto& index : indexes) {
                index.Fields = RenameInList(index.Fields, oldName_, newName_);
                index.DescFields = RenameInList(index.DescFields, oldName_, newName_);
                index.CaseInsFields = RenameInList(index.CaseInsFields, oldName_, newName_);
            }
            break;
        }
        // Execute handles this action before coming here; the case only completes the switch.
        case TAction::RenameTable: break;
    }
    try {
        RestructureTableByCopy(target, table_, oldNames, fields, indexes, sources);
    } catch (const std::exception& e) {
        throw EQdrException(qdrerr::kRestructureError, {std::string(e.what())});
    }
}

}  // namespace traxel
