#pragma once
// Every cursor move and state change of the utilities, the toolkit and the
// conversion runs through one routine that takes a command word, so that
// errors are caught, logged and (on request) shown in one place.
#include <string>

namespace traxel {

class TDataSet;

// Runs the command word (compared in lower case) on the dataset. True when
// the command did what it names; false after a caught error, which is then
// in LastDBError, DBErrorFlag and DBLog, and shown when showErrors is set.
// Only errors of the platform's base class Exception are caught.
//   open reopen reopenx cancel refresh refreshx apost first prior next last
//   edit update editadd editnew ins insert add app append new neu post postx
//   del (asks "Datensatz löschen?") del1
bool DataSetCommand(TDataSet* dataSet, const std::string& command, bool showErrors = false);
inline bool DataSetCommand(TDataSet& dataSet, const std::string& command, bool showErrors = false) {
    return DataSetCommand(&dataSet, command, showErrors);
}

// Posts a dataset that is modified or in edit or insert state. On failure it
// cancels when asked and re-raises when asked. Returns whether it posted.
bool PostPending(TDataSet& dataSet, bool cancelOnError, bool raise);

// Deletes every record from the first on; a record that cannot be deleted
// is stepped over. 0 when the dataset is absent or cannot be modified. With
// report set, shows the information count + " gelöscht".
int DeleteAllRecords(TDataSet* dataSet, bool report = false);

}  // namespace traxel
