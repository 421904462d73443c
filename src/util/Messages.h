#pragma once
// One way to talk to the user: modal message boxes chosen by a kind letter,
// numbered user-visible texts, and opening addresses with the desktop.
#include <cstdint>
#include <string>

#include "platform/UiServices.h"
#include "platform/Variant.h"

namespace traxel {

// Shows a modal message; every "/n" in the text becomes a line break
// (CR LF). Returns the modal result of the pressed button.
int MsgBox(const std::string& text, TMsgDlgType type, unsigned buttons);

// Shows the value (null as an empty text) with the dialog type of the kind
// letter, compared exactly: "w" warning, "e" error, "i" information, "c" or
// "?" confirmation, "" a dialog without icon, any other information.
// Confirmations offer Yes and No and return true only for Yes; every other
// kind offers OK and returns false.
bool ShowMsg(const Variant& value, const std::string& kind);
// Error dialog with OK.
void ShowError(const Variant& value);
// True when the user answers Yes to a confirmation with Yes and No.
bool AskYes(const std::string& text);

// Numbered user-visible texts. No translation table is loaded, so every
// lookup yields the German default.
std::string LangText(int number, const std::string& defaultText);
// The default text of a number in use (empty for an unknown number).
std::string LangText(int number);

// Numbers of the texts in use.
enum TLangTextNumber : int {
    ltDeleteQuestion = 1131,        // "Löschen?"
    ltNotFound = 1211,              // "Nicht gefunden"
    ltSaved = 1242,                 // "gesichert"
    ltCopied = 1243,                // "Kopiert"
    ltCannotSaveFile = 1342,        // "Datei kann nicht gesichert werden!"
    ltDeleteAllFiltered = 4114,     // "Alle (gefilterte) Datensätze löschen"
    ltPrintRecords = 4122,          // "Datensätze drucken"
    ltSetValuesFiltered = 4211,     // "Werte für alle gefilterte Datensätze setzen?"
    ltPrintLinesQuestion = 4212     // "Zeilen drucken?"
};

// Result of ShellOpen when the desktop took the target (values above 32
// mean success, as the classic shell reports it).
constexpr intptr_t kShellOpenDone = 42;
// Opens a web address, a "mailto:" address, a document or a program with
// the desktop's default program; 0 when refused or for an empty target.
intptr_t ShellOpen(const std::string& target);

}  // namespace traxel
