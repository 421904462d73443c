/*
 * Passes what is meant for the user on to Ui(): message boxes and targets to open. ShowMsg,
 * ShowError and AskYes all go through MsgBox, so the "/n" replacement holds for each of them. The
 * numbered texts come from a table in memory and show nothing themselves.
 */
#include "util/Messages.h"

#include "util/TextSearch.h"
#include "util/ValueText.h"

namespace traxel {

namespace {

TMsgDlgType DialogTypeOfKind(const std::string& kind) {
    if (kind.empty()) return TMsgDlgType::mtCustom;
    if (kind == "w") return TMsgDlgType::mtWarning;
    if (kind == "e") return TMsgDlgType::mtError;
    if (kind == "i") return TMsgDlgType::mtInformation;
    if (kind == "c" || kind == "?") return TMsgDlgType::mtConfirmation;
    return TMsgDlgType::mtInformation;
}

struct NumberedText {
    int number;
    const char* text;
};

// LangText(number) scans these rows, so a new number in TLangTextNumber needs a row here too, or
// its text comes back empty.
const NumberedText kLangTexts[] = {
    {ltDeleteQuestion, "Löschen?"},
    {ltNotFound, "Nicht gefunden"},
    {ltSaved, "gesichert"},
    {ltCopied, "Kopiert"},
    {ltCannotSaveFile, "Datei kann nicht gesichert werden!"},
    {ltDeleteAllFiltered, "Alle (gefilterte) Datensätze löschen"},
    {ltPrintRecords, "Datensätze drucken"},
    {ltSetValuesFiltered, "Werte für alle gefilterte Datensätze setzen?"},
    {ltPrintLinesQuestion, "Zeilen drucken?"},
};

}  // namespace

int MsgBox(const std::string& text, TMsgDlgType type, unsigned buttons) {
    return Ui().MessageDlg(ReplaceText(text, "/n", "\r\n"), type, buttons);
}

bool ShowMsg(const Variant& value, const std::string& kind) {
    TMsgDlgType type = DialogTypeOfKind(kind);
    std::string text = VarText(value);
    // The mapped type decides, not the letter, so "c" and "?" both ask Yes or No. A capital "C"
    // matches no letter, falls to information, and gets OK and false.
    if (type == TMsgDlgType::mtConfirmation) return MsgBox(text, type, mbYesNo) == mrYes;
    MsgBox(text, type, mbOK);
    return false;
}

void ShowError(const Variant& value) { MsgBox(VarText(value), TMsgDlgType::mtError, mbOK); }

bool AskYes(const std::string& text) { return MsgBox(text, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes; }

std::string LangText(int /*number*/, const std::string& defaultText) { return defaultText; }

std::string LangText(int number) {
    for (const NumberedText& t : kLangTexts)
        if (t.number == number) return t.text;
    return "";
}

intptr_t ShellOpen(const std::string& target) {
    if (target.empty()) return 0;
    return Ui().ShellOpen(target) ? kShellOpenDone : 0;
}

}  // namespace traxel
