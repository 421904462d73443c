#pragma once
// A whole table saved into a client-dataset file and loaded back.
#include <functional>
#include <string>

namespace traxel {

class TDataSet;
class TClientDataSet;

// Makes the target's field definitions those of the source: a whole copy
// between datasets of one class; otherwise field by field, with
// auto-increment fields as integers (and two decimals for currency into a
// Tessera table). Returns the number of definitions made.
int CopyFieldDefs(TDataSet& source, TDataSet& target);

// Copies every record of the dataset into the client dataset (a temporary
// one when none is given) and saves it to the file when one is named
// (showing "Backup erstellt: " + file with report). Any error shows
// "Fehler Backup: " + file and gives false.
bool BackupTable(TDataSet& dataSet, TClientDataSet* clientDataSet, const std::string& fileName, bool report = false);

// Lets the user confirm which loaded field goes into which target field;
// map receives the field map (empty: all fields by equal name). False when
// the user cancels. The tools dialog installs its assignment page here.
using FieldAssignmentHandler = std::function<bool(TDataSet& loaded, TDataSet& target, std::string& map)>;
void SetFieldAssignmentHandler(FieldAssignmentHandler handler);

// Loads the file and copies its records into the dataset with the confirmed
// field map. Returns the number of posted records, -1 when the file does
// not exist or the user cancels.
int RestoreTable(const std::string& fileName, TDataSet& dataSet);

}  // namespace traxel
