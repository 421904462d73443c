#pragma once
// Going back to the old database after a conversion: the backup that the
// conversion left under the database's name plus ".~c1" takes the original
// name again. The converted file is moved aside under its name plus ".neu";
// nothing is deleted and no existing file is ever replaced, so both the old
// and the new data stay on disk whatever happens.
#include <string>

#include "app/core/ProductProfiles.h"  // the backup name

namespace traxel {

struct TRestoreResult {
    bool Restored = false;
    std::string Backup;     // BackupFileName(database): database + ".~c1"
    std::string MovedAside; // where the converted file went (empty when there was none)
    std::string Message;    // German text of what happened or why not
};

inline constexpr char kConvertedSuffix[] = ".neu";

// database: the path the converted database has (the old file's original
// name). When database + ".~c1" exists, asks "Alte Datenbank
// wiederherstellen?" (Yes/No, through the installed UI services); on Yes
// renames database to database + ".neu" (when it exists) and the backup to
// database. Without a backup, or on No, nothing changes. Raises EInOutError
// when a rename fails (the ".neu" name already taken, no permission); a
// failure of the second rename puts the converted file back first, so the
// folder is as it was.
TRestoreResult RestoreBackup(const std::string& database);

}  // namespace traxel
