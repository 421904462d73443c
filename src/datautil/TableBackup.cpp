/*
 * Saves a table through a client dataset and loads it back, with CopyRecords moving the records in
 * both directions. BackupTable first has CopyFieldDefs give the client dataset the source's
 * structure, then creates it, fills it and, when a file is named, saves it. RestoreTable loads
 * such a file and asks the installed assignment handler for a field map before copying.
 */
#include "datautil/TableBackup.h"

#include <memory>

#include "datautil/DBModState.h"
#include "datautil/TableCopy.h"
#include "platform/TClientDataSet.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"

namespace traxel {

namespace {

// Built on first use, so a handler can be installed even while other static objects are still
// being initialised.
FieldAssignmentHandler& AssignmentHandler() {
    static FieldAssignmentHandler handler;
    return handler;
}

// For an open source the index counts its live fields, otherwise its definitions; CopyFieldDefs
// picks its count by the same test, which keeps the index in range.
TFieldDef DefinitionOf(TDataSet& source, int index) {
    if (source.Active()) {
        const TField& f = source.Fields(index);
        const TFieldDef* def = source.FieldDefs().Find(f.FieldName());
        return TFieldDef(f.FieldName(), f.DataType(), f.Size(), false, def ? def->Precision : f.Precision());
    }
    return source.FieldDefs()[index];
}

// A message that names a file goes to the dialog unchanged: the message
// helpers read "/n" as a line break, which a path may well contain.
void ShowText(const std::string& text, TMsgDlgType type) { Ui().MessageDlg(text, type, mbOK); }

}  // namespace

int CopyFieldDefs(TDataSet& source, TDataSet& target) {
    int made = 0;
    try {
        target.FieldDefs().Clear();
        if (source.ClassName() == target.ClassName()) {
            for (const TFieldDef& d : source.FieldDefs()) {
                TFieldDef& n = target.FieldDefs().Add(d.Name, d.DataType, d.Size, d.Required);
                n.Precision = d.Precision;
                n.ReadOnly = d.ReadOnly;
                ++made;
            }
            return made;
        }
        const int count = source.Active() ? source.FieldCount() : source.FieldDefs().Count();
        const bool tessera = target.ClassName() == "TTsrTable";
        for (int i = 0; i < count; ++i) {
            TFieldDef d = DefinitionOf(source, i);
            // CopyRecords skips auto-increment targets unless CopyAutoInc is set; into a plain
            // integer field the source's numbers are copied.
            TFieldType type = d.DataType == TFieldType::ftAutoInc ? TFieldType::ftInteger : d.DataType;
            TFieldDef& n = target.FieldDefs().Add(d.Name, type, d.Size);
            n.Precision = d.Precision;
            if (tessera && (type == TFieldType::ftCurrency || type == TFieldType::ftBCD)) n.Precision = 2;
            ++made;
        }
    } catch (const Exception&) {
    }
    return made;
}

bool BackupTable(TDataSet& dataSet, TClientDataSet* clientDataSet, const std::string& fileName, bool report) {
    if (!dataSet.Active()) return false;
    std::unique_ptr<TClientDataSet> temporary;
    TClientDataSet* cds = clientDataSet;
    if (!cds) {
        temporary = std::make_unique<TClientDataSet>();
        cds = temporary.get();
    }
    try {
        // Closed before its definitions are replaced; CreateDataSet then builds the empty dataset
        // from the new ones.
        cds->Close();
        CopyFieldDefs(dataSet, *cds);
        cds->CreateDataSet();
        CopyRecords(dataSet, *cds, "", 0, "");
        if (!fileName.empty()) {
            cds->SaveToFile(fileName);
            if (report) ShowText("Backup erstellt: " + fileName, TMsgDlgType::mtInformation);
        }
        return true;
    } catch (const Exception& e) {
        DBLog().Add(e.Message());
        ShowText("Fehler Backup: " + fileName, TMsgDlgType::mtError);
        return false;
    }
}

void SetFieldAssignmentHandler(FieldAssignmentHandler handler) { AssignmentHandler() = std::move(handler); }

int RestoreTable(const std::string& fileName, TDataSet& dataSet) {
    if (fileName.empty() || !FileExists(fileName)) return -1;
    TClientDataSet loaded;
    loaded.LoadFromFile(fileName);
    std::string map;
    // Without a handler the map stays empty, and fields are matched by equal name. Unlike in
    // BackupTable nothing is caught here, so a storage failure in the copy reaches the caller.
    if (AssignmentHandler() && !AssignmentHandler()(loaded, dataSet, map)) return -1;
    int posted = CopyRecords(loaded, dataSet, map, 0, "");
    loaded.Close();
    return posted;
}

}  // namespace traxel
