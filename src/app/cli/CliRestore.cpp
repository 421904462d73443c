// traxel-cli restore DATABASE [--yes]
//
// Brings back the old database that a conversion kept under DATABASE +
// ".~c1": the converted file moves aside to DATABASE + ".neu" and the
// backup takes the original name. Nothing is deleted or replaced. The
// question "Alte Datenbank wiederherstellen?" is answered Yes only with
// --yes; without it nothing changes.
#include <iostream>

#include "app/cli/CliCommon.h"
#include "app/core/RestoreBackup.h"
#include "platform/UiServices.h"

namespace traxel::cli {

namespace {

int RunRestore(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 1, {"yes"});
    if (args.positional.size() != 1) {
        std::cerr << "Aufruf: traxel-cli restore DATENBANK [--yes]\n";
        return 2;
    }
    HeadlessUiServices ui;
    ui.QuestionAnswer = args.Has("yes") ? mrYes : mrNo;
    ScopedUi scope(ui);
    const TRestoreResult r = RestoreBackup(args.positional[0]);
    std::cout << r.Message << "\n";
    return r.Restored ? 0 : 1;
}

Registrar restoreCommand({"restore", "DATENBANK [--yes]",
                          "alte Datenbank aus der Sicherung DATENBANK.~c1 wiederherstellen (die konvertierte Datei "
                          "wird zu DATENBANK.neu; ohne --yes wird nur gefragt)",
                          RunRestore});

}  // namespace

}  // namespace traxel::cli
