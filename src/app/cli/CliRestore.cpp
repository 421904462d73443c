// traxel-cli restore DATABASE [--yes]
//
// Brings back the old database that a conversion kept under DATABASE +
// ".~c1": the converted file moves aside to DATABASE + ".neu" and the
// backup takes the original name. Nothing is deleted or replaced. The
// question "Alte Datenbank wiederherstellen?" is asked on standard error and
// answered on standard input, from a terminal or a pipe: "j", "ja", "y" or
// "yes" restores, anything else and the end of the input keep everything as
// it is. --yes answers for scripts without reading anything.
#include <iostream>
#include <string>

#include "app/cli/CliCommon.h"
#include "app/core/RestoreBackup.h"
#include "platform/UiServices.h"

namespace traxel::cli {

namespace {

// Questions go to standard error and take their answer from standard input;
// with --yes they are answered Yes unseen, so a script's log stays free of
// prompts nobody reads.
class AskingUi : public HeadlessUiServices {
public:
    explicit AskingUi(bool answerYes) : answerYes_(answerYes) {}
    int MessageDlg(const std::string& text, TMsgDlgType type, unsigned buttons) override {
        if (!(buttons & (mbYes | mbNo))) return HeadlessUiServices::MessageDlg(text, type, buttons);
        if (answerYes_) return mrYes;
        std::cerr << MsgDlgCaption(type) << ": " << text << " [j/N] " << std::flush;
        std::string answer;
        const bool read = bool(std::getline(std::cin, answer));
        if (!read) std::cerr << "\n";  // end of input: the prompt gets its line end
        return read && IsYesAnswer(answer) ? mrYes : mrNo;
    }

private:
    bool answerYes_;
};

int RunRestore(int argc, char** argv) {
    Args args = ParseArgs(argc, argv, 1, {"yes"});
    if (args.positional.size() != 1) {
        std::cerr << "Aufruf: traxel-cli restore DATENBANK [--yes]\n";
        return 2;
    }
    AskingUi ui(args.Has("yes"));
    ScopedUi scope(ui);
    const TRestoreResult r = RestoreBackup(args.positional[0]);
    std::cout << r.Message << "\n";
    return r.Restored ? 0 : 1;
}

Registrar restoreCommand({"restore", "DATENBANK [--yes]",
                          "alte Datenbank aus der Sicherung DATENBANK.~c1 wiederherstellen (die konvertierte Datei "
                          "wird zu DATENBANK.neu; fragt nach, --yes antwortet für Skripte mit Ja)",
                          RunRestore});

}  // namespace

}  // namespace traxel::cli
