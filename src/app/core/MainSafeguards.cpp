// The main window's safeguards around the conversion: "Prüfen" predicts
// what "Konvertieren" would do without writing anything, and "Alte
// Datenbank wiederherstellen..." goes back to the old database afterwards.
#include "app/core/PreflightCheck.h"
#include "app/core/ProductProfiles.h"
#include "app/core/RestoreBackup.h"
#include "app/core/main1.h"
#include "datautil/DBModState.h"
#include "platform/Exception.h"
#include "platform/OsFile.h"
#include "util/Messages.h"

namespace traxel {

namespace {
constexpr char kChooseProduct[] = "Zuerst Programm wählen!";
constexpr char kCheckHeading[] = "Prüfung: ";
constexpr char kCheckDone[] = "Prüfung beendet";
constexpr char kCheckNeedsAttention[] = "Prüfung beendet, bitte Hinweise im Protokoll beachten";
}  // namespace

void Tmain::btCheckClick() {
    if (!FindProductProfile(ProductCode)) {
        ShowError(Variant(kChooseProduct));
        return;
    }
    const std::string source = lQuelle.Caption;
    if (source == kInitialCaption || !FileExists(source)) return;
    // The dry run reads copies in a private folder; the source folder and
    // the log of an earlier run stay as they are, the report is appended.
    const TPreflightReport report = PreflightCheck(ProductCode, source, lZiel.Caption, "");
    TStrings& log = DBLog();
    log.Add("");
    log.Add(kCheckHeading + source);
    for (const std::string& line : report.Lines()) log.Add(line);
    if (report.Problems.empty() && report.Attention() == 0)
        ShowMsg(Variant(kCheckDone), "i");
    else
        ShowMsg(Variant(kCheckNeedsAttention), "w");
}

void Tmain::RestoreClick() {
    if (!FindProductProfile(ProductCode) || lQuelle.Caption == kInitialCaption) return;
    // The converted database carries the target's name; its backup sits
    // beside it under that name plus the backup suffix.
    TStrings& log = DBLog();
    try {
        const TRestoreResult result = RestoreBackup(lZiel.Caption);
        log.Add(result.Message);
        if (result.Restored) ShowMsg(Variant(result.Message), "i");
    } catch (const EInOutError& e) {
        log.Add(e.what());
        ShowError(Variant(std::string(e.what())));
    }
}

}  // namespace traxel
