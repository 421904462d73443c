#include "tsr/table/TsrTableOpen.h"

#include "tsr/errors/TsrErrors.h"
#include "tsr/errors/TsrReasons.h"
#include "tsr/errors/TsrResultCodes.h"
#include "tsr/errors/TsrErrors.h"

namespace traxel {

int16_t OpenTableFiles(TTsrTableFiles& files, bool readOnly, bool exclusive, const std::string& password,
                       TTsrLastError& lastError, bool repairMode) {
    try {
        files.Open(readOnly, exclusive, password, repairMode);
        return tsr_result::NoError;
    } catch (const ETsrEngine& e) {
        lastError.SetFromEngine(e);
        if (e.Reason == tsr_reason::InvalidCredentials) return tsr_result::WrongPassword;
        return int16_t(-e.Reason);
    } catch (const EfsCompoundFileError& e) {
        // Damage of the container under this table (a file cut short, a
        // broken chain): the message names the table and the cause.
        lastError.SetLastReason(tsr_reason::PlainText,
                                "Table file \"" + files.Data().FileName() + "\" cannot be read. " + e.Message());
        return tsr_result::CannotOpenTable;
    } catch (const Exception&) {
        // Anything below the engine (a file system refusing) is a file that
        // cannot be opened.
        lastError.SetLastReason(tsr_reason::CannotOpenFile, files.Data().FileName());
        return tsr_result::CannotOpenTable;
    }
}

}  // namespace traxel
