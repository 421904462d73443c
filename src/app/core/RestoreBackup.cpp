/*
 * Undoes a conversion by two renames, after checking that the backup exists and asking the user.
 * The first frees the database's name and the second gives it to the backup, so their order cannot
 * be swapped. Both go through Rename, which turns a failure into an exception.
 */
#include "app/core/RestoreBackup.h"

#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "platform/UiServices.h"

namespace traxel {

namespace {

void Rename(const std::string& from, const std::string& to) {
    int error = 0;
    if (!RenameNoReplace(from, to, &error))
        throw EInOutError("Umbenennen von '" + from + "' nach '" + to + "' fehlgeschlagen: " + SystemErrorText(error),
                          error);
}

}  // namespace

TRestoreResult RestoreBackup(const std::string& database) {
    TRestoreResult r;
    r.Backup = BackupFileName(database);
    if (!FileExists(r.Backup)) {
        r.Message = "Keine Sicherung gefunden: " + r.Backup;
        return r;
    }
    if (Ui().MessageDlg("Alte Datenbank wiederherstellen?", TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
        r.Message = "Nicht wiederhergestellt";
        return r;
    }
    if (FileExists(database)) {
        // MovedAside doubles as the record of the first rename: while it is empty there was no
        // file to move, so the handler below puts nothing back.
        r.MovedAside = database + kConvertedSuffix;
        Rename(database, r.MovedAside);
    }
    try {
        Rename(r.Backup, database);
    } catch (...) {
        // Put the converted file back so the folder is as it was.
        if (!r.MovedAside.empty()) RenameNoReplace(r.MovedAside, database);
        throw;
    }
    r.Restored = true;
    r.Message = "Alte Datenbank wiederhergestellt: " + database;
    if (!r.MovedAside.empty()) r.Message += " (konvertierte Datei: " + r.MovedAside + ")";
    return r;
}

}  // namespace traxel
